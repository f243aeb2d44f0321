#!/bin/bash
# scripts/cluster-poster and its two job scripts without a cluster: stand-ins
# for every Slurm client (tests/cluster/standins/) come first on PATH and keep
# what they were asked.
#
#   poster_test.sh CASE
#   environment: CLUSTER_POSTER, POSTER_JOBS, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   usage       bad arguments: exit 2, one message, nothing submitted or left
#   targets     a picture path the stitch could not write is refused with the
#               stitcher's own words before anything is submitted
#   paths       folders and outputs that sbatch or cd would misread ('%', '\',
#               a leading dash, a trailing newline, an exported CDPATH)
#   controller  no --strips and a controller that does not answer
#   submission  what reaches sbatch: requeue, whole nodes, GPU requests for
#               the strips only, the count of strips from the partition
#   strip_job   the strip job's device, threads and retries, with a still
#               that records what it was asked
#   wait        --wait through a controller that stops answering, its pauses
#               growing, and the poster's standing
#   resume      --resume picks the strips whose parts are missing or not whole
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
mkdir -p "$TEST_TMP"
work=$(mktemp -d "$TEST_TMP/poster-$CASE.XXXXXX")
trap 'rm -rf "$work"' EXIT
shared=$work/shared
mkdir "$shared"
export STANDIN_DIR=$work/asked
mkdir "$STANDIN_DIR"
PATH=$here/standins:$PATH
export HOLLOW_POLL_SECONDS="0.05 0.1"

# The arguments of sbatch call N, one a line (none holds a newline unless the case says).
sbatch_call() { tr '\0' '\n' <"$STANDIN_DIR/sbatch-$1"; }
submissions() { find "$STANDIN_DIR" -maxdepth 1 -name 'sbatch-*' | wc -l; }

# refused SAYS ARGUMENT...: exit 2, SAYS in the message, nothing submitted or left.
refused() {
  local says=$1
  shift
  "$CLUSTER_POSTER" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  [ "$code" = 2 ] || fail "'$*' ended with $code, expected 2: $(cat "$work/err")"
  grep -qF -- "$says" "$work/err" || fail "'$*' said: $(cat "$work/err")"
  # The message and the hint to --help, no shell error beside them.
  [ "$(wc -l <"$work/err")" = 2 ] || fail "'$*' said more than its message: $(cat "$work/err")"
  [ "$(submissions)" = 0 ] || fail "'$*' submitted a job"
  [ -z "$(ls -A "$shared")" ] || fail "'$*' left files: $(ls -A "$shared")"
}


case $CASE in
  usage)
    refused "--folder DIR is needed" --size 320x180
    refused "--size must be WIDTHxHEIGHT" --size 320 --folder "$shared"
    refused "--size must be WIDTHxHEIGHT with two whole numbers from 1 to 65535" --size 65536x10 --folder "$shared"
    refused "--size must be" --size "320x180\$(touch $shared/x)" --folder "$shared"
    refused "--samples must be a whole number from 1 to 16, not '17'" --size 320x180 --samples 17 --folder "$shared"
    refused "--depth must be 8 or 16, not '12'" --size 320x180 --depth 12 --folder "$shared"
    refused "--strips must be a whole number from 1 to the picture's width (320), not '0'" --size 320x180 --strips 0 --folder "$shared"
    refused "--strips must be a whole number from 1 to the picture's width (320), not '321'" --size 320x180 --strips 321 --folder "$shared"
    refused "--strips must be a whole number from 1 to the picture's width (320), not '99999999999999999999'" \
      --size 320x180 --strips 99999999999999999999 --folder "$shared"
    refused "--retries must be a whole number from 0 to 10, not '11'" --size 320x180 --retries 11 --folder "$shared"
    refused "--retries must be a whole number from 0 to 10, not '-1'" --size 320x180 --retries -1 --folder "$shared"
    refused "--folder '$work/nowhere' is not a folder you can write in" --size 320x180 --folder "$work/nowhere"
    refused "unknown argument '--frobnicate'" --size 320x180 --folder "$shared" --frobnicate
    refused "--size needs a value" --size
    refused "--resume takes the poster's settings from its folder" --resume "$shared" --size 320x180
    refused "'$shared' is not a poster's folder" --resume "$shared"
    refused "--resume '$work/nowhere' is not a folder" --resume "$work/nowhere"
    HOLLOW_POLL_SECONDS="1 soon" refused "HOLLOW_POLL_SECONDS must be two numbers of seconds" --size 320x180 --folder "$shared"
    "$CLUSTER_POSTER" --help >"$work/out" || fail "--help failed"
    grep -q "^usage: cluster-poster --size WxH --folder DIR" "$work/out" || fail "--help says: $(cat "$work/out")"
    ;;
  targets)
    mkdir "$work/locked"
    touch "$work/read-only.png"
    chmod 444 "$work/read-only.png"
    refused "--output '$shared' is a folder; give a file name inside it" --size 160x90 --strips 4 --folder "$shared" --output "$shared"
    refused "'$work/read-only.png' is read-only" --size 160x90 --strips 4 --folder "$shared" --output "$work/read-only.png"
    refused "--output '/dev/full' is a device or a FIFO" --size 160x90 --strips 4 --folder "$shared" --output /dev/full
    refused "--output needs a file name" --size 160x90 --strips 4 --folder "$shared" --output ''
    refused "--output '-' names standard output" --size 160x90 --strips 4 --folder "$shared" --output -
    refused "--output '/dev/stdout' names a device or a descriptor" --size 160x90 --strips 4 --folder "$shared" --output /dev/stdout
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
    # '%' doubled for Slurm's patterns; a picture path goes to the stitch as an argument, untouched.
    mkdir "$work/at 100%j"
    "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$work/at 100%j" --output "$work/at 100%j/p\\%a.png" \
      >"$work/out" 2>"$work/err" || fail "a folder with '%': $(cat "$work/err")"
    poster=$(poster_folder)
    [[ $poster == "$work/at 100%j/hollow-poster."* ]] || fail "a folder with '%': the poster's folder is '$poster'"
    sbatch_call 1 | grep -qxF -- "--output=$work/at 100%%j/${poster##*/}/strip-%a.log" ||
      fail "a folder with '%': the strips' log is not passed literally: $(sbatch_call 1)"
    sbatch_call 2 | grep -qxF -- "--output=$work/at 100%%j/${poster##*/}/stitch.log" ||
      fail "a folder with '%': the stitch's log is not passed literally: $(sbatch_call 2)"
    [ "$(sbatch_call 2 | tail -n1)" = "$work/at 100%j/p\\%a.png" ] || fail "the picture's path changed: $(sbatch_call 2)"
    rm -f "$STANDIN_DIR"/sbatch-*
    # A '\' turns every pattern off and is dropped: no log path can hold one.
    mkdir "$shared/back\\slash"
    "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared/back\\slash" >"$work/out" 2>"$work/err"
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
    "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$work/line"$'\n' >"$work/out" 2>"$work/err" ||
      fail "a folder ending in a newline: $(cat "$work/err")"
    mapfile -d '' -t strip_call <"$STANDIN_DIR/sbatch-1"
    n=${#strip_call[@]}
    # ... STRIP STILL FOLDER SIZE SAMPLES DEPTH RETRIES THREADS
    [[ ${strip_call[n - 6]} == "$work/line"$'\n'"/hollow-poster."* ]] || fail "the strips' folder is '${strip_call[n - 6]}'"
    [ -d "${strip_call[n - 6]}" ] || fail "the strips' folder '${strip_call[n - 6]}' was not made"
    ;;
  controller)
    STANDIN_DOWN=1 "$CLUSTER_POSTER" --size 160x90 --folder "$shared" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" = 1 ] || fail "with the controller down: exit $code, expected 1: $(cat "$work/err")"
    grep -qF "cannot ask Slurm how many nodes the partition has (sinfo: error: Unable to contact slurm controller (connect failure)); give --strips" \
      "$work/err" || fail "with the controller down: $(cat "$work/err")"
    [ "$(submissions)" = 0 ] && [ -z "$(ls -A "$shared")" ] || fail "with the controller down: something was submitted or left"
    ;;
  submission)
    # No --strips: one a node of the default partition (the stand-in has 4), one a node of a named one (3).
    "$CLUSTER_POSTER" --size 160x90 --folder "$shared" >"$work/out" 2>"$work/err" || fail "no --strips: $(cat "$work/err")"
    grep -q "^strips: job array 101, 4 tasks, " "$work/out" || fail "no --strips: $(cat "$work/out")"
    sbatch_call 1 | grep -qx -- "--array=0-3" || fail "no --strips: $(sbatch_call 1)"
    # The strips are those of equal cost the still measures, cut at other columns than equal widths.
    "$HOLLOW_STILL" --size 160x90 --strips 4 >"$work/measured" 2>/dev/null || fail "hollow-still --strips failed"
    cmp -s "$work/measured" "$(poster_folder)/strips.txt" ||
      fail "the strips are not the still's measured ones: $(cat "$(poster_folder)/strips.txt")"
    [ "$(cat "$work/measured")" != "$(printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90')" ] ||
      fail "the measured strips are of equal width: the measure shows nothing here"
    # A still that cannot draw on the submitting host: a warning, and strips of equal width.
    printf '#!/bin/sh\necho "hollow-still: no EGL display here" >&2\nexit 1\n' >"$work/blind-still"
    chmod +x "$work/blind-still"
    rm -f "$STANDIN_DIR"/sbatch-*
    HOLLOW_STILL=$work/blind-still "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" >"$work/out" 2>"$work/err" ||
      fail "a still that cannot measure: $(cat "$work/err")"
    grep -qxF "cluster-poster: hollow-still cannot measure the picture's cost here (hollow-still: no EGL display here); the strips are of equal width" "$work/err" ||
      fail "a still that cannot measure said: $(cat "$work/err")"
    [ "$(cat "$(poster_folder)/strips.txt")" = "$(printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90')" ] ||
      fail "a still that cannot measure: $(cat "$(poster_folder)/strips.txt")"
    for call in 1 2; do
      sbatch_call $call | grep -qx -- "--requeue" || fail "call $call does not ask for requeue: $(sbatch_call $call)"
    done
    sbatch_call 1 | grep -qx -- "--exclusive" || fail "a CPU strip does not take its node: $(sbatch_call 1)"
    sbatch_call 2 | grep -qx -- "--dependency=afterany:101" || fail "the stitch does not wait for the strips: $(sbatch_call 2)"
    [ "$(sbatch_call 1 | tail -n1)" = cpus ] || fail "a CPU strip's threads: $(sbatch_call 1)"
    rm -f "$STANDIN_DIR"/sbatch-*
    STANDIN_NODES=3 "$CLUSTER_POSTER" --size 160x90 --strips 1 --folder "$shared" -- -p render >"$work/out" 2>&1 ||
      fail "--strips 1: $(cat "$work/out")"
    grep -q "^strips: job array 101, 1 task, " "$work/out" || fail "one strip is not one task: $(cat "$work/out")"
    rm -f "$STANDIN_DIR"/sbatch-*
    # GPU requests | what the stitch gets of them (none)
    while read -r -a requests; do
      "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" -- --partition=gpu "${requests[@]}" >"$work/out" 2>&1 ||
        fail "${requests[*]}: $(cat "$work/out")"
      for request in "${requests[@]}"; do
        sbatch_call 1 | grep -qxF -- "$request" || fail "${requests[*]}: not passed to the strips: $(sbatch_call 1)"
        sbatch_call 2 | grep -qxF -- "$request" && fail "${requests[*]}: passed to the stitch: $(sbatch_call 2)"
      done
      sbatch_call 2 | grep -qx -- "--partition=gpu" || fail "${requests[*]}: the stitch lost --partition: $(sbatch_call 2)"
      sbatch_call 1 | grep -qx -- "--exclusive" && fail "${requests[*]}: a GPU strip takes the whole node"
      [ "$(sbatch_call 1 | tail -n1)" = gpu ] || fail "${requests[*]}: the strips set the CPU driver's threads"
      rm -f "$STANDIN_DIR"/sbatch-*
    done <<REQUESTS
--gpus-per-task=1
--gpus-per-task 1
--gres=gpu:2
--gres gpu:tesla:1
-G 1
--gpus=4
REQUESTS
    # A --gres that is not a GPU goes to every job.
    "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" -- --gres scratch:10 >"$work/out" 2>&1 || fail "--gres scratch"
    sbatch_call 2 | grep -qx -- "scratch:10" || fail "--gres scratch:10 did not reach the stitch: $(sbatch_call 2)"
    [ "$(sbatch_call 1 | tail -n1)" = cpus ] || fail "--gres scratch:10 was taken for a GPU"
    ;;
  strip_job)
    # The still stand-in records its arguments and its driver's thread count;
    # STILL_FAILS_FIRST=K fails its first K calls (with STILL_EXIT), counting in calls.
    cat >"$work/still" <<'STILL'
#!/bin/bash
echo "$* LP_NUM_THREADS=${LP_NUM_THREADS:-unset}" >>"$RECORD/calls"
calls=$(wc -l <"$RECORD/calls")
[ "$calls" -gt "${STILL_FAILS_FIRST:-0}" ] || exit "${STILL_EXIT:-1}"
STILL
    chmod 755 "$work/still"
    printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90\n' >"$shared/strips.txt"
    clean_env=(env -u SLURM_STEP_GPUS -u CUDA_VISIBLE_DEVICES -u SLURM_JOB_GPUS -u SLURM_CPUS_PER_TASK -u SLURM_CPUS_ON_NODE
      -u LP_NUM_THREADS -u SLURM_RESTART_COUNT SLURM_ARRAY_TASK_ID=1 RECORD="$work")
    asked="--size 160x90 --samples 1 --depth 8 --region 40,0,40,90"
    # threads | environment | what the still is asked
    while IFS='|' read -r threads environment expected; do
      rm -f "$work/calls"
      read -r -a assignments <<<"$environment"
      "${clean_env[@]}" "${assignments[@]}" bash "$POSTER_JOBS/strip" "$work/still" "$shared" 160x90 1 8 2 "$threads" \
        2>"$work/err" || fail "$threads $environment: $(cat "$work/err")"
      [ "$(cat "$work/calls")" = "$asked $expected" ] || fail "$threads $environment: the still was asked '$(cat "$work/calls")'"
    done <<TABLE
gpu|SLURM_STEP_GPUS=3,5 CUDA_VISIBLE_DEVICES=0,1 SLURM_JOB_GPUS=7|--device 3 --output $shared/part-1.png LP_NUM_THREADS=unset
gpu|CUDA_VISIBLE_DEVICES=1 SLURM_JOB_GPUS=6|--device 1 --output $shared/part-1.png LP_NUM_THREADS=unset
gpu|SLURM_JOB_GPUS=2|--device 2 --output $shared/part-1.png LP_NUM_THREADS=unset
gpu|CUDA_VISIBLE_DEVICES=GPU-8e1f0b7a|--output $shared/part-1.png LP_NUM_THREADS=unset
gpu|SLURM_CPUS_PER_TASK=4|--output $shared/part-1.png LP_NUM_THREADS=unset
cpus|SLURM_STEP_GPUS=3 SLURM_CPUS_PER_TASK=6 SLURM_CPUS_ON_NODE=8|--output $shared/part-1.png LP_NUM_THREADS=6
cpus|SLURM_CPUS_ON_NODE=3|--output $shared/part-1.png LP_NUM_THREADS=3
TABLE
    # retries | the still fails its first K calls, with exit | calls | the job's exit | retried-1 | failed-1
    while read -r retries fails code calls job_exit retried failed; do
      rm -f "$work/calls" "$shared/retried-1" "$shared/failed-1"
      "${clean_env[@]}" STILL_FAILS_FIRST="$fails" STILL_EXIT="$code" \
        bash "$POSTER_JOBS/strip" "$work/still" "$shared" 160x90 1 8 "$retries" cpus 2>"$work/err"
      got=$?
      case_name="--retries $retries, $fails failures (exit $code)"
      [ "$got" = "$job_exit" ] || fail "$case_name: the job ended with $got, expected $job_exit: $(cat "$work/err")"
      [ "$(wc -l <"$work/calls")" = "$calls" ] || fail "$case_name: the still ran $(wc -l <"$work/calls") times, expected $calls"
      [ -e "$shared/retried-1" ] && is=yes || is=no
      [ "$is" = "$retried" ] || fail "$case_name: retried-1 is there: $is"
      [ -e "$shared/failed-1" ] && is=yes || is=no
      [ "$is" = "$failed" ] || fail "$case_name: failed-1 is there: $is"
      if [ "$failed" = yes ]; then
        grep -qF "strip 1: hollow-still failed (exit $code) on try $calls of $((retries + 1)); the stitch will name this strip's gap" \
          "$work/err" || fail "$case_name: the log says: $(cat "$work/err")"
      fi
    done <<TABLE
2 0 1 1 0 no no
2 2 1 3 0 yes no
2 5 1 3 1 yes yes
0 1 1 1 1 no yes
2 5 2 1 1 no yes
TABLE
    # A rerun after its node was lost counts as retried.
    rm -f "$work/calls" "$shared/retried-1"
    "${clean_env[@]}" SLURM_RESTART_COUNT=1 bash "$POSTER_JOBS/strip" "$work/still" "$shared" 160x90 1 8 2 cpus 2>/dev/null ||
      fail "a requeued strip failed"
    [ -e "$shared/retried-1" ] || fail "a requeued strip is not counted as retried"
    # No part at all: the stitch job names the whole picture.
    bash "$POSTER_JOBS/stitch" "$HOLLOW_STITCH" "$shared" 160x90 "$work/p.png" 2>"$work/err"
    [ $? = 1 ] || fail "a stitch without parts did not fail"
    grep -qF "no strip was drawn: missing 0,0,160,90" "$work/err" || fail "a stitch without parts: $(cat "$work/err")"
    [ ! -e "$work/p.png" ] && [ ! -e "$shared/stitched" ] || fail "a stitch without parts left a picture or its mark"
    ;;
  wait)
    # The controller answers, stops answering twice, then the stitch runs and
    # completes; each pause is half as long again as the last, up to the longest.
    printf '%s\n' PENDING down down RUNNING RUNNING COMPLETED >"$STANDIN_DIR/answers"
    HOLLOW_POLL_SECONDS="0.2 0.5" "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" --wait \
      >"$work/out" 2>"$work/err" || fail "--wait: $(cat "$work/err")"
    [ "$(wc -l <"$STANDIN_DIR/asked")" = 6 ] || fail "--wait asked $(wc -l <"$STANDIN_DIR/asked") times, expected 6"
    # Pauses 0.2, 0.3, 0.45, 0.5, 0.5 s, at least.
    awk 'NR > 1 { print $1 - last } { last = $1 }' "$STANDIN_DIR/asked" >"$work/pauses"
    paste "$work/pauses" - <<<$'0.2\n0.3\n0.45\n0.5\n0.5' | awk '$1 < $2 - 0.01 { bad = 1 } END { exit bad }' ||
      fail "--wait did not pause as long as it should: $(tr '\n' ' ' <"$work/pauses")"
    cat >"$work/said" <<SAID
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch pending
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch unknown: the controller does not answer (slurm_load_jobs error: Unable to contact slurm controller (connect failure)); asking again
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch running
strips: 4 of 4 drawn, 0 retried, 0 failed; stitch done
SAID
    diff "$work/said" "$work/err" >&2 || fail "--wait said other lines"
    # A stitch that fails, with two strips drawn and two retried: exit 1, naming its state.
    rm -f "$STANDIN_DIR"/* "$shared/picture.png"
    "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" >"$work/out" 2>&1 || fail "a submission: $(cat "$work/out")"
    poster=$(poster_folder)
    for strip in $(regions_of "$poster" 0 2); do
      "$HOLLOW_STILL" --size 160x90 --region "${strip#*:}" --output "$poster/part-${strip%%:*}.png" 2>/dev/null ||
        fail "hollow-still failed"
    done
    touch "$poster/retried-1" "$poster/retried-3" "$poster/failed-1"
    printf '%s\n' FAILED >"$STANDIN_DIR/answers"
    "$CLUSTER_POSTER" --resume "$poster" --wait >"$work/out" 2>"$work/err"
    [ $? = 1 ] || fail "a failed stitch: --wait did not end with 1: $(cat "$work/err")"
    # Strip 1 is submitted again, so its failure is no longer counted.
    grep -qxF "strips: 2 of 4 drawn, 2 retried, 0 failed; stitch failed" "$work/err" || fail "a failed stitch: $(cat "$work/err")"
    grep -qF "cluster-poster: the picture was not made (JobState=FAILED)" "$work/err" || fail "a failed stitch: $(cat "$work/err")"
    [ ! -e "$shared/picture.png" ] || fail "a failed stitch left a picture"
    ;;
  resume)
    "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" --output "$work/p.png" -- --partition=main \
      >"$work/out" 2>&1 || fail "the first submission: $(cat "$work/out")"
    poster=$(poster_folder)
    # Strips 0 and 3 drawn whole, strip 1 cut short, strip 2 missing and failed.
    for strip in $(regions_of "$poster" 0 1 3); do
      "$HOLLOW_STILL" --size 160x90 --region "${strip#*:}" --output "$poster/part-${strip%%:*}.png" 2>/dev/null ||
        fail "hollow-still failed"
    done
    truncate -s 300 "$poster/part-1.png"
    touch "$poster/failed-2"
    rm -f "$STANDIN_DIR"/sbatch-*
    "$CLUSTER_POSTER" --resume "$poster" >"$work/out" 2>&1 || fail "--resume: $(cat "$work/out")"
    grep -qF "strips: job array 101, 2 tasks of 4 (1,2), logs $poster/strip-*.log" "$work/out" || fail "--resume: $(cat "$work/out")"
    sbatch_call 1 | grep -qx -- "--array=1,2" || fail "--resume submitted: $(sbatch_call 1)"
    sbatch_call 1 | grep -qx -- "--partition=main" || fail "--resume lost the sbatch options: $(sbatch_call 1)"
    sbatch_call 2 | grep -qx -- "--dependency=afterany:101" || fail "--resume's stitch: $(sbatch_call 2)"
    [ "$(sbatch_call 2 | tail -n1)" = "$work/p.png" ] || fail "--resume's stitch writes elsewhere: $(sbatch_call 2)"
    [ ! -e "$poster/part-1.png" ] && [ ! -e "$poster/failed-2" ] || fail "--resume kept a broken part or an old failure"
    # Everything drawn: only the stitch.
    for strip in $(regions_of "$poster" 1 2); do
      "$HOLLOW_STILL" --size 160x90 --region "${strip#*:}" --output "$poster/part-${strip%%:*}.png" 2>/dev/null
    done
    rm -f "$STANDIN_DIR"/sbatch-*
    "$CLUSTER_POSTER" --resume "$poster" >"$work/out" 2>&1 || fail "--resume with every strip drawn: $(cat "$work/out")"
    grep -qx "strips: all 4 drawn already" "$work/out" || fail "--resume with every strip drawn: $(cat "$work/out")"
    [ "$(submissions)" = 1 ] && ! sbatch_call 1 | grep -q -- "--dependency" || fail "--resume submitted more than a stitch"
    # A poster stitched already (its parts removed) is not drawn again.
    rm -f "$STANDIN_DIR"/sbatch-* "$poster"/part-*.png
    : >"$poster/stitched"
    "$CLUSTER_POSTER" --resume "$poster" >"$work/out" 2>&1 || fail "--resume of a stitched poster: $(cat "$work/out")"
    grep -qxF "poster: $poster was stitched into $work/p.png already; nothing to draw" "$work/out" ||
      fail "--resume of a stitched poster: $(cat "$work/out")"
    [ "$(submissions)" = 0 ] || fail "--resume of a stitched poster submitted jobs"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
