#!/bin/bash
# hollow-cluster-poster's two jobs, run as Slurm would run them but by hand,
# with the Slurm variables a case sets, hostile ones among them.
#
#   jobs_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   strip_job   the strip job's region, device, threads and retries, with a
#               still that records what it was asked; Slurm's variables
#               that are not as Slurm writes them; a GPU index that is no
#               EGL device's
#   stitch_job  the stitch job: no parts, 30,000 parts in a folder with a
#               long name, a picture written over one of its parts
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
use_standins "$here" "$CASE"

# A strip job for strip 1 of $shared's 160x90 poster; "$@" adds options
# and settings (as VARIABLE=VALUE before them), its still $work/still.
clean_env=(env -u SLURM_ARRAY_TASK_ID -u SLURM_STEP_GPUS -u CUDA_VISIBLE_DEVICES -u SLURM_JOB_GPUS -u SLURM_CPUS_PER_TASK
  -u SLURM_CPUS_ON_NODE -u LP_NUM_THREADS -u SLURM_RESTART_COUNT RECORD="$work")
strip_job() {
  local settings=()
  while [[ ${1:-} == *=* && ${1:-} != -* ]]; do
    settings+=("$1")
    shift
  done
  "${clean_env[@]}" "${settings[@]}" "$CLUSTER_POSTER" --strip-job "$shared" --still "$work/still" --size 160x90 \
    --samples 1 --depth 8 "$@" 2>"$work/err"
}

case $CASE in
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
    asked="--size=160x90 --samples=1 --depth=8 --region=40,0,40,90"
    # --gpu or not | environment | what the still is asked
    while IFS='|' read -r gpu environment expected; do
      rm -f "$work/calls"
      read -r -a assignments <<<"SLURM_ARRAY_TASK_ID=1 $environment"
      options=()
      [ "$gpu" = gpu ] && options=(--gpu)
      strip_job "${assignments[@]}" "${options[@]}" || fail "$gpu $environment: $(cat "$work/err")"
      [ "$(cat "$work/calls")" = "$asked $expected" ] || fail "$gpu $environment: the still was asked '$(cat "$work/calls")'"
    done <<TABLE
gpu|SLURM_STEP_GPUS=3,5 CUDA_VISIBLE_DEVICES=0,1 SLURM_JOB_GPUS=7|--device=assigned --output=$shared/part-1.png LP_NUM_THREADS=unset
gpu|SLURM_STEP_GPUS=0|--device=assigned --output=$shared/part-1.png LP_NUM_THREADS=unset
gpu|CUDA_VISIBLE_DEVICES=GPU-8e1f0b7a|--device=assigned --output=$shared/part-1.png LP_NUM_THREADS=unset
gpu|SLURM_CPUS_PER_TASK=4|--device=assigned --output=$shared/part-1.png LP_NUM_THREADS=unset
cpus|SLURM_STEP_GPUS=3 SLURM_CPUS_PER_TASK=6 SLURM_CPUS_ON_NODE=8|--output=$shared/part-1.png LP_NUM_THREADS=6
cpus|SLURM_CPUS_ON_NODE=3|--output=$shared/part-1.png LP_NUM_THREADS=3
cpus|LP_NUM_THREADS=9|--output=$shared/part-1.png LP_NUM_THREADS=unset
TABLE
    # retries | the still fails its first K calls, with exit | calls | the job's exit | retried-1 | failed-1
    while read -r retries fails code calls job_exit retried failed; do
      rm -f "$work/calls" "$shared/retried-1" "$shared/failed-1"
      STILL_FAILS_FIRST=$fails STILL_EXIT=$code strip_job SLURM_ARRAY_TASK_ID=1 --retries "$retries"
      got=$?
      case_name="--retries $retries, $fails failures (exit $code)"
      [ "$got" = "$job_exit" ] || fail "$case_name: the job ended with $got, expected $job_exit: $(cat "$work/err")"
      [ "$(wc -l <"$work/calls")" = "$calls" ] || fail "$case_name: the still ran $(wc -l <"$work/calls") times, expected $calls"
      [ -e "$shared/retried-1" ] && is=yes || is=no
      [ "$is" = "$retried" ] || fail "$case_name: retried-1 is there: $is"
      [ -e "$shared/failed-1" ] && is=yes || is=no
      [ "$is" = "$failed" ] || fail "$case_name: failed-1 is there: $is"
      grep -qxF "strip 1: region 40,0,40,90 on $(hostname), try 1 of $((retries + 1))" "$work/err" ||
        fail "$case_name: the log says: $(cat "$work/err")"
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
    # A rerun after its node was lost counts as retried, and says which run it is.
    rm -f "$work/calls" "$shared/retried-1"
    strip_job SLURM_ARRAY_TASK_ID=1 SLURM_RESTART_COUNT=1 || fail "a requeued strip failed: $(cat "$work/err")"
    [ -e "$shared/retried-1" ] || fail "a requeued strip is not counted as retried"
    grep -qx "strip 1: region 40,0,40,90 on .*, try 1 of 3, run 2" "$work/err" || fail "a requeued strip's log: $(cat "$work/err")"
    # Slurm's variables as Slurm never writes them: no command runs, no
    # number is read from them; the strip, where it is known, is marked failed.
    # environment (assignments separated by ';') | says | the failed mark
    while IFS='|' read -r environment says mark; do
      rm -f "$work/calls" "$work/pwned" "$shared"/failed-* "$shared"/retried-*
      IFS=';' read -r -a assignments <<<"$environment"
      strip_job "${assignments[@]}"
      got=$?
      [ "$got" = 1 ] || fail "$environment: the job ended with $got, expected 1: $(cat "$work/err")"
      grep -qF -- "$says" "$work/err" || fail "$environment: the log says: $(cat "$work/err")"
      [ ! -e "$work/calls" ] || fail "$environment: the still was run: $(cat "$work/calls")"
      [ ! -e "$work/pwned" ] || fail "$environment: a command in a Slurm variable ran"
      if [ "$mark" = - ]; then
        [ -z "$(ls "$shared" | grep -e failed -e retried)" ] || fail "$environment: a mark was left: $(ls "$shared")"
      else
        [ -e "$shared/$mark" ] || fail "$environment: no $mark: $(ls "$shared")"
      fi
    done <<TABLE
SLURM_ARRAY_TASK_ID=BASH_VERSINFO[\$(touch $work/pwned)0]|SLURM_ARRAY_TASK_ID is 'BASH_VERSINFO[\$(touch $work/pwned)0]', not an array task's id as Slurm sets it|-
SLURM_ARRAY_TASK_ID=08|SLURM_ARRAY_TASK_ID is '08', not an array task's id as Slurm sets it|-
SLURM_ARRAY_TASK_ID=-1|SLURM_ARRAY_TASK_ID is '-1', not|-
|SLURM_ARRAY_TASK_ID is not set: --strip-job runs as a task of the strips' job array|-
SLURM_ARRAY_TASK_ID=4|strip 4: $shared/strips.txt names no region for it; the stitch will name this strip's gap|failed-4
SLURM_ARRAY_TASK_ID=1;SLURM_RESTART_COUNT=BASH_VERSINFO[\$(touch $work/pwned)0]|strip 1: SLURM_RESTART_COUNT is 'BASH_VERSINFO|failed-1
SLURM_ARRAY_TASK_ID=1;SLURM_CPUS_PER_TASK=4x|strip 1: SLURM_CPUS_PER_TASK is '4x', not a count of CPUs as Slurm sets it|failed-1
SLURM_ARRAY_TASK_ID=1;SLURM_CPUS_ON_NODE=0|strip 1: SLURM_CPUS_ON_NODE is '0', not a count of CPUs|failed-1
TABLE
    # A strips.txt that is not as the poster wrote it fails the strip, named.
    printf '0,0,40,90\r\n40,0,120,90\r\n' >"$shared/strips.txt"
    strip_job SLURM_ARRAY_TASK_ID=1
    [ $? = 1 ] && [ -e "$shared/failed-1" ] || fail "a broken strips.txt: $(cat "$work/err")"
    grep -qF "strip 1: '$shared/strips.txt' is not as hollow-cluster-poster writes it: line 1 is '0,0,40,90\x0D'" "$work/err" ||
      fail "a broken strips.txt: $(cat "$work/err")"
    # A GPU index that is no EGL device's (here the one device is Mesa's
    # software renderer): drawn on the device EGL offers, the log saying which.
    printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90\n' >"$shared/strips.txt"
    rm -f "$shared"/failed-*
    "${clean_env[@]}" SLURM_ARRAY_TASK_ID=2 SLURM_STEP_GPUS=3 CUDA_VISIBLE_DEVICES=3 "$CLUSTER_POSTER" --strip-job "$shared" \
      --still "$HOLLOW_STILL" --size 160x90 --gpu 2>"$work/err" || fail "a GPU index of no device: $(cat "$work/err")"
    [ -s "$shared/part-2.png" ] && [ ! -e "$shared/failed-2" ] || fail "a GPU index of no device drew no part: $(cat "$work/err")"
    grep -qF "hollow-still: renderer llvmpipe" "$work/err" && grep -qF "EGL device 0 (the first that starts: none is CUDA device 0" "$work/err" ||
      fail "the log does not say which device it drew on: $(cat "$work/err")"
    "$HOLLOW_STILL" --size 160x90 --region 80,0,40,90 --output "$work/part-2.png" 2>/dev/null
    cmp -s "$work/part-2.png" "$shared/part-2.png" || fail "the part drawn on the assigned device differs from the still's own"
    ;;
  stitch_job)
    # No part at all: the stitch job names the whole picture.
    printf '0,0,80,90\n80,0,80,90\n' >"$shared/strips.txt"
    "$CLUSTER_POSTER" --stitch-job "$shared" --stitch "$HOLLOW_STITCH" --size 160x90 --output "$work/p.png" 2>"$work/err"
    [ $? = 1 ] || fail "a stitch without parts did not fail"
    grep -qF "no strip was drawn: missing 0,0,160,90 (see $shared/strip-*.log)" "$work/err" || fail "a stitch without parts: $(cat "$work/err")"
    [ ! -e "$work/p.png" ] && [ ! -e "$shared/stitched" ] || fail "a stitch without parts left a picture or its mark"
    # A picture whose path is one of its own parts is written there and kept;
    # the other parts go.
    draw_parts "$shared" 160x90 0 1
    "$CLUSTER_POSTER" --stitch-job "$shared" --stitch "$HOLLOW_STITCH" --size 160x90 --output "$shared/part-0.png" \
      2>"$work/err" || fail "a picture over a part: $(cat "$work/err")"
    "$HOLLOW_STILL" --size 160x90 --output "$work/one-machine.png" 2>/dev/null
    cmp -s "$shared/part-0.png" "$work/one-machine.png" || fail "the picture over a part is not the one machine's, or is gone"
    [ -e "$shared/stitched" ] && [ ! -e "$shared/part-1.png" ] || fail "a picture over a part: $(ls "$shared")"
    # 30,000 parts in a folder of a 200-character name: the list goes to the
    # stitcher on its standard input, whatever its length.
    long=$work/$(printf 'f%.0s' $(seq 150))
    mkdir "$long"
    seq 0 29999 | awk '{ print $1 ",0,1,1" }' >"$long/strips.txt"
    (cd "$long" && seq 0 29999 | sed 's/.*/part-&.png/' | xargs touch)
    cat >"$work/stitch" <<'STITCH'
#!/bin/bash
printf '%s\n' "$@" >"$RECORD/stitch-arguments"
tr '\0' '\n' >"$RECORD/stitch-list"
: >"${1#--output=}"
STITCH
    chmod 755 "$work/stitch"
    RECORD=$work "$CLUSTER_POSTER" --stitch-job "$long" --stitch "$work/stitch" --size 30000x1 --output "$work/wide.png" \
      2>"$work/err" || fail "30,000 parts: $(cat "$work/err")"
    [ "$(cat "$work/stitch-arguments")" = "$(printf -- '--output=%s\n--parts-from=-' "$work/wide.png")" ] ||
      fail "30,000 parts: the stitcher was asked $(head -c 300 "$work/stitch-arguments")"
    seq 0 29999 | sed "s|.*|$long/part-&.png|" | cmp -s - "$work/stitch-list" || fail "30,000 parts: the list is not the parts'"
    [ -e "$long/stitched" ] && [ -z "$(find "$long" -name 'part-*')" ] || fail "30,000 parts: not marked stitched, or parts left"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
