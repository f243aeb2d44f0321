#!/bin/bash
# hollow-cluster-poster's submissions without a cluster: stand-ins for every
# Slurm client (tests/cluster/standins/) come first on PATH and keep what
# they were asked.
#
#   submit_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   usage       bad arguments: exit 2, one message, nothing submitted or left
#   targets     a picture path the stitch could not write is refused with the
#               stitcher's own words before anything is submitted
#   paths       folders and outputs that sbatch or cd would misread ('%', '\',
#               a leading dash, a trailing newline, an exported CDPATH)
#   controller  a controller that does not answer, or one with job arrays
#               turned off (MaxArraySize 0)
#   submission  what reaches sbatch: requeue, whole nodes, the count of strips
#               (four a node, within the width and the array's size) and of
#               workers (one a node, or one a strip where strips share
#               nodes), the strips' edges and order from the still's measure
#   sbatch      the sbatch options after '--': GPU requests for the strips,
#               a mixed one split, a dependency for the first job only, the
#               poster's own options refused in every spelling sbatch reads
#   answers     sbatch's answers read strictly; a refused stitch and a
#               cancel that fails said as they are
#   still       a still that cannot be run, is another release's, or refuses
#               the request: nothing is submitted
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
use_standins "$here" "$CASE"

case $CASE in
  usage)
    refused "--folder DIR is needed" --size 320x180
    refused "--size WxH is needed" --folder "$shared"
    refused "--size must be WIDTHxHEIGHT" --size 320 --folder "$shared"
    refused "--size must be WIDTHxHEIGHT with two whole numbers from 1 to 65535" --size 65536x10 --folder "$shared"
    refused "--size must be" --size "320x180\$(touch $shared/x)" --folder "$shared"
    refused "--samples must be a whole number from 1 to 16, not '17'" --size 320x180 --samples 17 --folder "$shared"
    refused "--depth must be 8 or 16, not '12'" --size 320x180 --depth 12 --folder "$shared"
    # The strips' count is the still's to judge: its own words.
    refused "--strips must be a whole number from 1 to the picture's width, not '0'" --size 320x180 --strips 0 --folder "$shared"
    refused "--strips 321 is more than the picture's width (320)" --size 320x180 --strips 321 --folder "$shared"
    refused "--strips must be a whole number from 1 to the picture's width, not '99999999999999999999'" \
      --size 320x180 --strips 99999999999999999999 --folder "$shared"
    refused "--retries must be a whole number from 0 to 10, not '11'" --size 320x180 --retries 11 --folder "$shared"
    refused "--retries must be a whole number from 0 to 10, not '-1'" --size 320x180 --retries -1 --folder "$shared"
    refused "--retries must be a whole number from 0 to 10, not '08'" --size 320x180 --retries 08 --folder "$shared"
    refused "--order must be dearest-first or left-to-right, not 'random'" --size 320x180 --order random --folder "$shared"
    refused "--folder '$work/nowhere' is not a folder you can write in" --size 320x180 --folder "$work/nowhere"
    refused "unknown argument '--frobnicate'" --size 320x180 --folder "$shared" --frobnicate
    refused "unknown argument 'stray'" --size 320x180 --folder "$shared" stray
    refused "--size needs a value" --size
    refused "'--re' could be --retries or --resume" --re 2
    refused "--resume takes the poster's settings from its folder" --resume "$shared" --size 320x180
    refused "'$shared' is not a poster's folder" --resume "$shared"
    refused "--resume '$work/nowhere' is not a folder" --resume "$work/nowhere"
    refused "--resume and --strip-job are two different runs; give one" --resume "$shared" --strip-job "$shared"
    refused "--still is for the poster's jobs, which Slurm runs, not for a submission" \
      --size 320x180 --folder "$shared" --still /bin/true
    refused "--strip-job is a job Slurm runs; it takes no --folder" --strip-job "$shared" --still /bin/true \
      --size 320x180 --folder "$shared"
    HOLLOW_POLL_SECONDS="1 soon" refused "HOLLOW_POLL_SECONDS must be two numbers of seconds" --size 320x180 --folder "$shared"
    HOLLOW_POLL_SECONDS="0 1" refused "HOLLOW_POLL_SECONDS must be two numbers of seconds" --size 320x180 --folder "$shared"
    "$CLUSTER_POSTER" --help >"$work/out" || fail "--help failed"
    grep -q "^usage: hollow-cluster-poster --size WxH --folder DIR" "$work/out" || fail "--help says: $(cat "$work/out")"
    [ "$("$CLUSTER_POSTER" --version)" = "hollow-cluster-poster $("$HOLLOW_STILL" --version | cut -d' ' -f2)" ] ||
      fail "--version says: $("$CLUSTER_POSTER" --version)"
    ;;
  targets)
    quick_still
    mkdir "$work/locked"
    touch "$work/read-only.png"
    chmod 444 "$work/read-only.png"
    ln -s /proc/self/fd "$work/descriptors"
    refused "--output '$shared' is a folder; give a file name inside it" --size 160x90 --strips 4 --folder "$shared" --output "$shared"
    refused "'$work/read-only.png' is read-only" --size 160x90 --strips 4 --folder "$shared" --output "$work/read-only.png"
    refused "--output '/dev/full' is a device or a FIFO" --size 160x90 --strips 4 --folder "$shared" --output /dev/full
    refused "--output needs a file name" --size 160x90 --strips 4 --folder "$shared" --output ''
    refused "--output '-' names standard output" --size 160x90 --strips 4 --folder "$shared" --output -
    refused "--output '/dev/stdout' names a device or a descriptor" --size 160x90 --strips 4 --folder "$shared" --output /dev/stdout
    # Decided by where the name leads, not by how it is spelled.
    refused "--output '$work/descriptors/9' names a device or a descriptor" --size 160x90 --strips 4 --folder "$shared" \
      --output "$work/descriptors/9"
    refused "the folder '$work/nowhere' does not exist" --size 160x90 --strips 4 --folder "$shared" --output "$work/nowhere/p.png"
    refused "--output '$shared/p.png/' ends in a slash" --size 160x90 --strips 4 --folder "$shared" --output "$shared/p.png/"
    # A folder that grants write permission to nobody: read-only for root and
    # for any other user alike.
    users=(own)
    if [ "$(id -u)" = 0 ]; then
      chmod 755 "$work"
      chown nobody "$work/locked" "$shared" "$STANDIN_DIR"
      users+=(nobody)
    fi
    chmod 555 "$work/locked"
    for user in "${users[@]}"; do
      as_user=()
      [ "$user" = nobody ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      "${as_user[@]}" env PATH="$PATH" "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" \
        --output "$work/locked/p.png" >"$work/out" 2>"$work/err"
      code=$?
      [ "$code" = 2 ] || fail "a 0555 folder ($user): exit $code, expected 2: $(cat "$work/err")"
      grep -qF "cannot write '$work/locked/p.png': the folder '$work/locked' is read-only" "$work/err" ||
        fail "a 0555 folder ($user): $(cat "$work/err")"
      [ "$(submissions)" = 0 ] && [ -z "$(ls -A "$shared")" ] || fail "a 0555 folder ($user): something was submitted or left"
    done
    ;;
  paths)
    quick_still
    # '%' doubled for Slurm's patterns; a picture path goes to the stitch as an argument, untouched.
    mkdir "$work/at 100%j"
    poster --size 160x90 --strips 4 --folder "$work/at 100%j" --output "$work/at 100%j/p\\%a.png" ||
      fail "a folder with '%': $(cat "$work/err")"
    poster=$(poster_folder)
    [[ $poster == "$work/at 100%j/hollow-poster."* ]] || fail "a folder with '%': the poster's folder is '$poster'"
    sbatch_call 1 | grep -qxF -- "--output=$work/at 100%%j/${poster##*/}/worker-%a.log" ||
      fail "a folder with '%': the strips' log is not passed literally: $(sbatch_call 1)"
    sbatch_call 2 | grep -qxF -- "--output=$work/at 100%%j/${poster##*/}/stitch.log" ||
      fail "a folder with '%': the stitch's log is not passed literally: $(sbatch_call 2)"
    [ "$(sbatch_call 2 | tail -n1)" = "$work/at 100%j/p\\%a.png" ] || fail "the picture's path changed: $(sbatch_call 2)"
    [ "$(sbatch_value 1 --strip-job)" = "$poster" ] && [ "$(sbatch_value 2 --stitch-job)" = "$poster" ] ||
      fail "the jobs' folder is not passed literally: $(sbatch_call 1)"
    rm -f "$STANDIN_DIR"/sbatch-*
    # A '\' turns every pattern off and is dropped: no log path can hold one.
    mkdir "$shared/back\\slash"
    poster --size 160x90 --strips 4 --folder "$shared/back\\slash"
    [ $? = 2 ] || fail "a folder with '\\' was not refused: $(cat "$work/err")"
    grep -qF "Slurm cannot write a log under '$shared/back\\slash', which holds a '\\'" "$work/err" || fail "a '\\': $(cat "$work/err")"
    [ "$(submissions)" = 0 ] && [ -z "$(ls -A "$shared/back\\slash")" ] || fail "a '\\': something was submitted or left"
    # A folder named -P, given relative to where it is, with a CDPATH that has one too.
    mkdir -p "$work/real/-P" "$work/decoy/-P"
    (cd "$work/real" && CDPATH=$work/decoy "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder -P) >"$work/out" 2>"$work/err" ||
      fail "--folder -P: $(cat "$work/err")"
    [[ $(poster_folder) == "$work/real/-P/hollow-poster."* ]] || fail "--folder -P went to '$(poster_folder)'"
    [ -z "$(ls -A "$work/decoy/-P")" ] || fail "--folder -P wrote into the CDPATH's folder"
    grep -qx "picture: $work/real/-P/picture.png" "$work/out" || fail "--folder -P: $(cat "$work/out")"
    rm -f "$STANDIN_DIR"/sbatch-*
    # A name that ends in a newline keeps it.
    mkdir "$work/line"$'\n'
    poster --size 160x90 --strips 4 --folder "$work/line"$'\n' || fail "a folder ending in a newline: $(cat "$work/err")"
    mapfile -d '' -t strip_call <"$STANDIN_DIR/sbatch-1"
    for ((i = 0; i < ${#strip_call[@]}; i++)); do [ "${strip_call[i]}" != --strip-job ] || folder=${strip_call[i + 1]}; done
    [[ $folder == "$work/line"$'\n'"/hollow-poster."* ]] || fail "the strips' folder is '$folder'"
    [ -d "$folder" ] || fail "the strips' folder '$folder' was not made"
    ;;
  controller)
    STANDIN_DOWN=1 failed "cannot ask Slurm how many nodes the partition has (sinfo: error: Unable to contact slurm controller (connect failure)); give --strips" \
      --size 160x90 --folder "$shared"
    STANDIN_DOWN=1 failed "cannot ask Slurm how many tasks a job array may hold (slurm_load_ctl_conf error: Unable to contact slurm controller (connect failure))" \
      --size 160x90 --strips 4 --folder "$shared"
    failed "cannot tell how many nodes the partition has (sinfo names no node of the nowhere partition); give --strips" \
      --size 160x90 --folder "$shared" -- --partition=nowhere
    [ "$(submissions)" = 0 ] && [ -z "$(ls -A "$shared")" ] || fail "with the controller down: something was submitted or left"
    # MaxArraySize 0 turns job arrays off: no worker can be submitted, so
    # nothing is, with or without --strips.
    for strips in "" --strips=4; do
      STANDIN_ARRAY_SIZE=0 failed "job arrays are turned off on this cluster (MaxArraySize = 0 in scontrol show config)" \
        --size 160x90 $strips --folder "$shared"
      [ "$(submissions)" = 0 ] && [ -z "$(ls -A "$shared")" ] ||
        fail "MaxArraySize 0 ${strips:-(no --strips)}: something was submitted or left: $(ls -A "$shared")"
    done
    ;;
  submission)
    # No --strips: four a node of the default partition (the stand-in's has 4),
    # of a named one (gpu, 2 nodes), within the picture's width and the array;
    # a worker a node, or a strip where strips ask for their CPUs or a GPU
    # (and so may share a node), within the strips and the array.
    # nodes | --size | MaxArraySize | sbatch options | strips | --array | what it says
    while IFS='|' read -r nodes size array given strips expected says; do
      rm -f "$STANDIN_DIR"/sbatch-*
      read -r -a options <<<"$given"
      case_name="no --strips ($nodes nodes, $size, MaxArraySize $array, $given)"
      STANDIN_NODES=$nodes STANDIN_ARRAY_SIZE=$array poster --size "$size" --folder "$shared" -- "${options[@]}" ||
        fail "$case_name: $(cat "$work/err")"
      [ "$(wc -l <"$(poster_folder)/strips.txt")" = "$strips" ] || fail "$case_name: strips $(cat "$(poster_folder)/strips.txt")"
      sbatch_call 1 | grep -qx -- "--array=$expected" || fail "$case_name: $(sbatch_call 1)"
      grep -q "^strips: job array 101, $says, logs " "$work/out" || fail "$case_name: $(cat "$work/out")"
    done <<TABLE
4|160x90|1001||16|0-3|4 workers for 16 strips
3|160x90|1001||12|0-2|3 workers for 12 strips
4|160x90|1001|-p gpu|8|0-1|2 workers for 8 strips
4|160x90|1001|--partition=main,gpu|24|0-5|6 workers for 24 strips
4|10x8|1001||10|0-3|4 workers for 10 strips
4|160x90|6||6|0-3|4 workers for 6 strips
4|160x90|3||3|0-2|3 workers for 3 strips
4|160x90|1001|--gpus-per-task=1|16|0-15|16 workers for 16 strips
4|160x90|1001|--cpus-per-task=2|16|0-15|16 workers for 16 strips
4|160x90|6|--gres=gpu:1|6|0-5|6 workers for 6 strips
TABLE
    # --strips past MaxArraySize: the array holds the workers, not the strips.
    # nodes | MaxArraySize | --strips | --array
    while read -r nodes array strips expected; do
      rm -f "$STANDIN_DIR"/sbatch-*
      STANDIN_NODES=$nodes STANDIN_ARRAY_SIZE=$array poster --size 160x90 --strips "$strips" --folder "$shared" ||
        fail "--strips $strips, $nodes nodes, MaxArraySize $array: $(cat "$work/err")"
      sbatch_call 1 | grep -qx -- "--array=$expected" || fail "--strips $strips, MaxArraySize $array: $(sbatch_call 1)"
    done <<TABLE
4 6 7 0-3
8 6 7 0-5
8 1001 7 0-6
TABLE
    # The strips are those the still measures, in the order of their cost,
    # the dearest first: each line of the array's strips.txt is one the
    # still lists, and their costs fall.
    "$HOLLOW_STILL" --size 160x90 --strips 8 --costs >"$work/measured" 2>/dev/null || fail "hollow-still --strips --costs failed"
    poster --size 160x90 --strips 8 --folder "$shared" || fail "--strips 8: $(cat "$work/err")"
    poster=$(poster_folder)
    sort -t' ' -k2,2nr -s "$work/measured" | cut -d' ' -f1 >"$work/dearest-first"
    cmp -s "$work/dearest-first" "$poster/strips.txt" ||
      fail "the strips are not the still's, dearest first: $(cat "$poster/strips.txt") against $(cat "$work/measured")"
    cmp -s <(cut -d' ' -f1 "$work/measured") "$work/dearest-first" && fail "the measure's order is already by cost: this shows nothing"
    grep -q "^strips: job array [0-9]*, 4 workers for 8 strips, logs $poster/worker-\*.log$" "$work/out" || fail "--strips 8: $(cat "$work/out")"
    rm -f "$STANDIN_DIR"/sbatch-*
    poster --size 160x90 --strips 8 --order left-to-right --folder "$shared" || fail "--order left-to-right: $(cat "$work/err")"
    cmp -s <(cut -d' ' -f1 "$work/measured") "$(poster_folder)/strips.txt" ||
      fail "--order left-to-right: $(cat "$(poster_folder)/strips.txt")"
    # A still that cannot draw on the submitting host: a warning, and strips of equal width.
    cat >"$work/blind-still" <<STILL
#!/bin/sh
case "\$1" in --version) exec "$HOLLOW_STILL" --version ;; esac
echo "hollow-still: no EGL display here" >&2
exit 1
STILL
    chmod +x "$work/blind-still"
    rm -f "$STANDIN_DIR"/sbatch-*
    HOLLOW_STILL=$work/blind-still poster --size 160x90 --strips 4 --folder "$shared" || fail "a still that cannot measure: $(cat "$work/err")"
    grep -qxF "hollow-cluster-poster: hollow-still cannot measure the picture's cost here (hollow-still: no EGL display here); the strips are of equal width" "$work/err" ||
      fail "a still that cannot measure said: $(cat "$work/err")"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "a still that cannot measure said more than once: $(cat "$work/err")"
    [ "$(cat "$(poster_folder)/strips.txt")" = "$(printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90')" ] ||
      fail "a still that cannot measure: $(cat "$(poster_folder)/strips.txt")"
    for call in 1 2; do
      sbatch_call $call | grep -qx -- "--requeue" || fail "call $call does not ask for requeue: $(sbatch_call $call)"
      sbatch_call $call | grep -qx -- "--open-mode=append" || fail "call $call: $(sbatch_call $call)"
    done
    sbatch_call 1 | grep -qx -- "--exclusive" || fail "a CPU strip does not take its node: $(sbatch_call 1)"
    sbatch_call 2 | grep -qx -- "--dependency=afterany:101" || fail "the stitch does not wait for the strips: $(sbatch_call 2)"
    sbatch_call 1 | grep -qx -- "--gpu" && fail "a CPU strip draws on a GPU: $(sbatch_call 1)"
    [ "$(sbatch_value 1 --still)" = "$work/blind-still" ] || fail "the strips' still: $(sbatch_call 1)"
    [ "$(sbatch_value 2 --stitch)" = "$HOLLOW_STITCH" ] || fail "the stitch's stitcher: $(sbatch_call 2)"
    rm -f "$STANDIN_DIR"/sbatch-*
    poster --size 160x90 --strips 1 --folder "$shared" -- -p main || fail "--strips 1: $(cat "$work/err")"
    grep -q "^strips: job array 101, 1 worker for 1 strip, " "$work/out" || fail "one strip is not one worker: $(cat "$work/out")"
    sbatch_call 1 | grep -qx -- "--array=0-0" || fail "one strip's array: $(sbatch_call 1)"
    ;;
  sbatch)
    quick_still
    # sbatch options | what the strips get | what the stitch gets (| between words), or - for none
    while IFS='|' read -r given strips stitch; do
      rm -f "$STANDIN_DIR"/sbatch-*
      read -r -a options <<<"$given"
      poster --size 160x90 --strips 4 --folder "$shared" -- --partition=main "${options[@]}" || fail "$given: $(cat "$work/err")"
      for expected in $strips; do
        sbatch_call 1 | grep -qxF -- "$expected" || fail "$given: the strips lack '$expected': $(sbatch_call 1)"
      done
      for option in "${options[@]}"; do
        [[ " $stitch " == *" $option "* ]] || ! sbatch_call 2 | grep -qxF -- "$option" ||
          fail "$given: '$option' reached the stitch: $(sbatch_call 2)"
      done
      [ "$stitch" = - ] || for expected in $stitch; do
        sbatch_call 2 | grep -qxF -- "$expected" || fail "$given: the stitch lacks '$expected': $(sbatch_call 2)"
      done
      sbatch_call 2 | grep -qx -- "--partition=main" || fail "$given: the stitch lost --partition: $(sbatch_call 2)"
      sbatch_call 2 | grep -qx -- "--dependency=afterany:101" || fail "$given: the stitch's wait: $(sbatch_call 2)"
      [ "$(sbatch_call 2 | grep -c -- '^--dependency\|^-d')" = 1 ] || fail "$given: the stitch has two dependencies: $(sbatch_call 2)"
    done <<'TABLE'
--gpus-per-task=1|--gpus-per-task=1 --gpu|-
--gpus-per-task 1|--gpus-per-task 1 --gpu|-
--gres=gpu:2|--gres=gpu:2 --gpu|-
--gres gpu:tesla:1|--gres gpu:tesla:1 --gpu|-
-G 1|-G 1 --gpu|-
-G1|-G1 --gpu|-
--gpus=4|--gpus=4 --gpu|-
--tres-per-task=gres/gpu:1|--tres-per-task=gres/gpu:1 --gpu|-
--gres=shard:1|--gres=shard:1 --gpu|-
--gres=mps:50|--gres=mps:50 --gpu|-
--gres=craynetwork:1,gpu:1|--gres=craynetwork:1,gpu:1 --gpu|--gres=craynetwork:1
--gres scratch:10|--gres scratch:10 --exclusive|--gres scratch:10
--cpus-per-task=4|--cpus-per-task=4|--cpus-per-task=4
-c4|-c4|-c4
--dependency=afterok:55|--dependency=afterok:55 --exclusive|-
--depend=afterok:55|--depend=afterok:55|-
-d afterok:55|-d afterok:55|-
-t 10 -Q|-t 10 -Q|-t 10 -Q
TABLE
    # GPU strips take no whole node, and no dependency the user gave holds
    # the stitch: it waits for the strips alone.
    for given in "--gres=mps:50" "--tres-per-task=gres/gpu:1" "--cpus-per-task=2"; do
      rm -f "$STANDIN_DIR"/sbatch-*
      poster --size 160x90 --strips 4 --folder "$shared" -- "$given" || fail "$given: $(cat "$work/err")"
      sbatch_call 1 | grep -qx -- "--exclusive" && fail "$given: the strips take whole nodes: $(sbatch_call 1)"
    done
    # The options the poster sets itself, in every spelling sbatch reads.
    rm -f "$STANDIN_DIR"/sbatch-*
    while IFS='|' read -r given says; do
      read -r -a options <<<"$given"
      refused "$says" --size 160x90 --strips 4 --folder "$shared" -- "${options[@]}"
    done <<'TABLE'
--array=0-99|sbatch's --array is not taken after --: the poster makes the strips' job array itself
--arr 0-99|sbatch's --array is not taken after --
-a 0-99|sbatch's --array is not taken after --
-a0-99|sbatch's --array is not taken after --
--output=/tmp/x.log|sbatch's --output is not taken after --: the poster keeps its jobs' logs in its folder
-o /tmp/x.log|sbatch's --output is not taken after --
-Qo/tmp/x.log|sbatch's --output is not taken after --
--error=/tmp/x.log|sbatch's --error is not taken after --
-e /tmp/x.log|sbatch's --error is not taken after --
--open-mode=truncate|sbatch's --open-mode is not taken after --
--requeue|sbatch's --requeue is not taken after --: the poster asks Slurm to requeue its jobs
--no-requeue|sbatch's --no-requeue is not taken after --
--parsable|sbatch's --parsable is not taken after --
--wrap=hostname|sbatch's --wrap is not taken after --
--test-only|sbatch's --test-only is not taken after --
--test|sbatch's --test-only is not taken after --
-W|sbatch's --wait is not taken after --: hollow-cluster-poster --wait waits for the picture
-vW|sbatch's --wait is not taken after --
--version|sbatch's --version is not taken after --: it makes sbatch answer a question
-V|sbatch's --version is not taken after --
--usage|sbatch's --usage is not taken after --
--o=x|sbatch's '--o' could be --open-mode, --output, --overcommit or --oversubscribe
--partition|--partition needs a value
--requeue=yes|--requeue takes no value, not 'yes'
job.sh|'job.sh' after -- is not an sbatch option, and sbatch would take it for the job's script
-p main extra|'extra' after -- is not an sbatch option
TABLE
    ;;
  answers)
    quick_still
    # sbatch's answer is a job id, or an id and a cluster: anything else is
    # no submission to build on, and nothing more is submitted.
    while IFS='|' read -r answer shown; do
      rm -f "$STANDIN_DIR"/sbatch-*
      STANDIN_SBATCH_ANSWER=$answer failed "sbatch answered '$shown' for the strips' job array, not a job id" \
        --size 160x90 --strips 4 --folder "$shared"
      [ "$(submissions)" = 1 ] || fail "after the answer '$shown' more was submitted"
      [ -z "$(grep -v '^hollow-cluster-poster: ' "$work/err")" ] || fail "'$shown': $(cat "$work/err")"
    done <<'TABLE'
slurm 22.05.8\n|slurm 22.05.8
|
101|101
0101\n|0101
101\n102\n|101
101;\n|101;
-5\n|-5
99999999999\n|99999999999
TABLE
    rm -f "$STANDIN_DIR"/sbatch-*
    STANDIN_SBATCH_ANSWER='207;alpine\n' poster --size 160x90 --strips 4 --folder "$shared" || fail "an id and a cluster: $(cat "$work/err")"
    grep -q "^strips: job array 207, 4 workers for 4 strips" "$work/out" || fail "an id and a cluster: $(cat "$work/out")"
    sbatch_call 2 | grep -qx -- "--dependency=afterany:207" || fail "an id and a cluster: $(sbatch_call 2)"
    # The strips' array refused: nothing submitted, nothing left.
    rm -rf "$STANDIN_DIR"/sbatch-* "$shared"/*
    STANDIN_SBATCH_REFUSE=1 failed "sbatch refused the strips' job array" --size 160x90 --strips 4 --folder "$shared"
    grep -qF "sbatch: error: Batch job submission failed" "$work/err" || fail "sbatch's own words were lost: $(cat "$work/err")"
    [ -z "$(ls -A "$shared")" ] || fail "a refused poster left its folder: $(ls -A "$shared")"
    # The stitch refused: the strips' array is cancelled, and said to be only once it is.
    rm -f "$STANDIN_DIR"/*
    STANDIN_SBATCH_REFUSE=2 failed "sbatch refused the stitch job; the strips' array 101 was cancelled" \
      --size 160x90 --strips 4 --folder "$shared"
    [ "$(cat "$STANDIN_DIR/scancel")" = 101 ] || fail "the array was not cancelled: $(cat "$STANDIN_DIR/scancel")"
    rm -f "$STANDIN_DIR"/*
    STANDIN_SBATCH_REFUSE=2 STANDIN_SCANCEL_FAILS=1 failed "sbatch refused the stitch job, and the strips' array 101 could not be cancelled (scancel: error: Kill job error on job id 101: Access/permission denied): cancel it yourself (scancel 101)" \
      --size 160x90 --strips 4 --folder "$shared"
    grep -q "was cancelled" "$work/err" && fail "a failed cancel is said to have cancelled: $(cat "$work/err")"
    ;;
  still)
    # A still the nodes could not run, or of another release, or that refuses
    # the request: nothing is submitted, nothing left.
    cat >"$work/old-still" <<'STILL'
#!/bin/sh
echo "hollow-still 0.9.0"
STILL
    chmod +x "$work/old-still"
    while IFS='|' read -r still code says; do
      HOLLOW_STILL=$still poster --size 64x32 --strips 2 --folder "$shared"
      got=$?
      [ "$got" = "$code" ] || fail "HOLLOW_STILL=$still: exit $got, expected $code: $(cat "$work/err")"
      grep -qF -- "$says" "$work/err" || fail "HOLLOW_STILL=$still said: $(cat "$work/err")"
      [ "$(submissions)" = 0 ] && [ -z "$(ls -A "$shared")" ] || fail "HOLLOW_STILL=$still: something was submitted or left"
    done <<TABLE
/nonexistent/hollow-still|1|cannot run hollow-still '/nonexistent/hollow-still': No such file or directory
$work|1|cannot run hollow-still '$work': Permission denied
/bin/false|1|'/bin/false' is not a hollow-still whose parts join with this release's: to --version it answers 'exit 1'
$work/old-still|1|is not a hollow-still whose parts join with this release's: to --version it answers 'hollow-still 0.9.0'
no-such-still-anywhere|1|cannot find no-such-still-anywhere: set HOLLOW_STILL or put it on PATH
TABLE
    HOLLOW_STITCH=/nonexistent/hollow-stitch failed "cannot run hollow-stitch '/nonexistent/hollow-stitch'" \
      --size 64x32 --strips 2 --folder "$shared"
    # A setting every strip's still would refuse: refused here, in its words.
    HOLLOW_SLICE_SAMPLES=lots refused "HOLLOW_SLICE_SAMPLES must be" --size 64x32 --strips 2 --folder "$shared"
    LP_NUM_THREADS=0x10 refused "LP_NUM_THREADS must be" --size 64x32 --strips 2 --folder "$shared"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
