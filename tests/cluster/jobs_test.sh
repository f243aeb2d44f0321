#!/bin/bash
# hollow-cluster-poster's two jobs, run as Slurm would run them but by hand,
# with the Slurm variables a case sets, hostile ones among them.
#
#   jobs_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   strip_job   a worker's region, device, threads and retries, with a
#               still that records what it was asked; Slurm's variables
#               that are not as Slurm writes them; a GPU index that is no
#               EGL device's
#   claims      workers claiming strips: two racing for them (each strip
#               drawn once, each worker's in strips.txt's order), a worker
#               rerun after its node died (its unfinished claims first,
#               nobody else's), a strip that fails while the rest go on
#   stitch_job  the stitch job: no parts, 30,000 parts in a folder with a
#               long name, a picture written over one of its parts
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
use_standins "$here" "$CASE"

# A worker (worker 1 of array 7 unless the settings say) for $shared's
# 160x90 poster; "$@" adds options and settings (as VARIABLE=VALUE before
# them), its still $work/still.
clean_env=(env -u SLURM_ARRAY_TASK_ID -u SLURM_STEP_GPUS -u CUDA_VISIBLE_DEVICES -u SLURM_JOB_GPUS -u SLURM_CPUS_PER_TASK
  -u SLURM_CPUS_ON_NODE -u LP_NUM_THREADS -u SLURM_RESTART_COUNT SLURM_ARRAY_JOB_ID=7 RECORD="$work")
# Only strip 1 of four is left to draw: the others' parts are there, no claim is.
only_strip_1() {
  rm -f "$shared"/claim-* "$shared"/claimant-* "$shared"/part-*
  touch "$shared/part-0.png" "$shared/part-2.png" "$shared/part-3.png"
}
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
      only_strip_1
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
      only_strip_1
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
    # A rerun after its node was lost draws its claimed strip again, counted
    # as retried, and says which run it is.
    rm -f "$work/calls" "$shared/retried-1" "$shared/failed-1"
    only_strip_1
    printf '7_1\n' >"$shared/claimant-7_1" && ln "$shared/claimant-7_1" "$shared/claim-1"
    strip_job SLURM_ARRAY_TASK_ID=1 SLURM_RESTART_COUNT=1 || fail "a requeued strip failed: $(cat "$work/err")"
    [ "$(wc -l <"$work/calls")" = 1 ] || fail "a requeued worker drew $(cat "$work/calls")"
    [ -e "$shared/retried-1" ] || fail "a requeued strip is not counted as retried"
    grep -qx "strip 1: region 40,0,40,90 on .*, try 1 of 3, run 2" "$work/err" || fail "a requeued strip's log: $(cat "$work/err")"
    # Slurm's variables as Slurm never writes them: no command runs, no
    # number is read from them, no strip is claimed (the others' workers or
    # a resume draw them); the worker, where it is known, is named.
    # environment (assignments separated by ';') | says
    while IFS='|' read -r environment says; do
      rm -f "$work/calls" "$work/pwned" "$shared"/failed-* "$shared"/retried-*
      only_strip_1
      IFS=';' read -r -a assignments <<<"$environment"
      strip_job "${assignments[@]}"
      got=$?
      [ "$got" = 1 ] || fail "$environment: the job ended with $got, expected 1: $(cat "$work/err")"
      grep -qF -- "$says" "$work/err" || fail "$environment: the log says: $(cat "$work/err")"
      [ ! -e "$work/calls" ] || fail "$environment: the still was run: $(cat "$work/calls")"
      [ ! -e "$work/pwned" ] || fail "$environment: a command in a Slurm variable ran"
      [ -z "$(ls "$shared" | grep -e failed -e retried -e claim)" ] || fail "$environment: a mark or claim was left: $(ls "$shared")"
    done <<TABLE
SLURM_ARRAY_TASK_ID=BASH_VERSINFO[\$(touch $work/pwned)0]|SLURM_ARRAY_TASK_ID is 'BASH_VERSINFO[\$(touch $work/pwned)0]', not an array task's id as Slurm sets it
SLURM_ARRAY_TASK_ID=08|SLURM_ARRAY_TASK_ID is '08', not an array task's id as Slurm sets it
SLURM_ARRAY_TASK_ID=-1|SLURM_ARRAY_TASK_ID is '-1', not
|SLURM_ARRAY_TASK_ID is not set: --strip-job runs as a worker of the strips' job array
SLURM_ARRAY_TASK_ID=1;SLURM_ARRAY_JOB_ID=|SLURM_ARRAY_JOB_ID is not set: --strip-job runs as a worker of the strips' job array
SLURM_ARRAY_TASK_ID=1;SLURM_ARRAY_JOB_ID=0x7|SLURM_ARRAY_JOB_ID is '0x7', not an array's job id as Slurm sets it
SLURM_ARRAY_TASK_ID=1;SLURM_ARRAY_JOB_ID=../7|SLURM_ARRAY_JOB_ID is '../7', not an array's job id
SLURM_ARRAY_TASK_ID=1;SLURM_RESTART_COUNT=BASH_VERSINFO[\$(touch $work/pwned)0]|worker 7_1: SLURM_RESTART_COUNT is 'BASH_VERSINFO
SLURM_ARRAY_TASK_ID=1;SLURM_CPUS_PER_TASK=4x|worker 7_1: SLURM_CPUS_PER_TASK is '4x', not a count of CPUs as Slurm sets it; it draws no strip
SLURM_ARRAY_TASK_ID=1;SLURM_CPUS_ON_NODE=0|worker 7_1: SLURM_CPUS_ON_NODE is '0', not a count of CPUs
TABLE
    # A strips.txt that is not as the poster wrote it: the worker says so and claims nothing.
    printf '0,0,40,90\r\n40,0,120,90\r\n' >"$shared/strips.txt"
    rm -f "$shared"/part-*
    strip_job SLURM_ARRAY_TASK_ID=1
    [ $? = 1 ] && [ -z "$(ls "$shared" | grep -e claim -e failed)" ] || fail "a broken strips.txt: $(cat "$work/err"): $(ls "$shared")"
    grep -qF "worker 7_1: '$shared/strips.txt' is not as hollow-cluster-poster writes it: line 1 is '0,0,40,90\x0D'" "$work/err" ||
      fail "a broken strips.txt: $(cat "$work/err")"
    # A GPU index that is no EGL device's (here the one device is Mesa's
    # software renderer): drawn on the device EGL offers, the log saying which.
    printf '0,0,40,90\n40,0,40,90\n80,0,40,90\n120,0,40,90\n' >"$shared/strips.txt"
    rm -f "$shared"/failed-* "$shared"/claim-* "$shared"/claimant-*
    touch "$shared/part-0.png" "$shared/part-1.png" "$shared/part-3.png"
    "${clean_env[@]}" SLURM_ARRAY_TASK_ID=2 SLURM_STEP_GPUS=3 CUDA_VISIBLE_DEVICES=3 "$CLUSTER_POSTER" --strip-job "$shared" \
      --still "$HOLLOW_STILL" --size 160x90 --gpu 2>"$work/err" || fail "a GPU index of no device: $(cat "$work/err")"
    [ -s "$shared/part-2.png" ] && [ ! -e "$shared/failed-2" ] || fail "a GPU index of no device drew no part: $(cat "$work/err")"
    grep -qF "hollow-still: renderer llvmpipe" "$work/err" && grep -qF "EGL device 0 (the first that starts: none is CUDA device 0" "$work/err" ||
      fail "the log does not say which device it drew on: $(cat "$work/err")"
    "$HOLLOW_STILL" --size 160x90 --region 80,0,40,90 --output "$work/part-2.png" 2>/dev/null
    cmp -s "$work/part-2.png" "$shared/part-2.png" || fail "the part drawn on the assigned device differs from the still's own"
    ;;
  claims)
    # A still that records "WORKER REGION" for each call and makes its part
    # (an empty file) after PAUSE seconds; FAIL_REGION always fails; with
    # BARRIER=N a worker's first strip waits (up to 10 s) until N workers have
    # started one, so that all of them race for the rest.
    cat >"$work/still" <<'STILL'
#!/bin/bash
for argument; do
  case $argument in --region=*) region=${argument#--region=} ;; --output=*) output=${argument#--output=} ;; esac
done
echo "$SLURM_ARRAY_TASK_ID $region" >>"$RECORD/calls"
[ "$region" != "${FAIL_REGION:-}" ] || exit 1
if [ -n "${BARRIER:-}" ] && [ ! -e "$RECORD/started-$SLURM_ARRAY_TASK_ID" ]; then
  : >"$RECORD/started-$SLURM_ARRAY_TASK_ID"
  for _ in $(seq 200); do [ "$(ls "$RECORD" | grep -c '^started-')" -ge "$BARRIER" ] && break; sleep 0.05; done
fi
sleep "${PAUSE:-0}"
: >"$output"
STILL
    chmod 755 "$work/still"
    # $1 strips of 10 columns, from the left, as strips.txt.
    strips_of() { for ((k = 0; k < $1; k++)); do echo "$((k * 10)),0,10,90"; done; }
    fresh() { # N: a poster of N strips, 10N x 90
      rm -rf "$shared" "$work"/calls "$work"/started-*
      mkdir "$shared"
      strips_of "$1" >"$shared/strips.txt"
      size=$(($1 * 10))x90
    }
    worker() { # TASK [VARIABLE=VALUE...]: worker TASK of array 7, its log in $work/log-TASK
      local task=$1
      shift
      "${clean_env[@]}" SLURM_ARRAY_TASK_ID="$task" "$@" "$CLUSTER_POSTER" --strip-job "$shared" --still "$work/still" \
        --size "$size" --retries 1 2>"$work/log-$task"
    }
    # Two workers racing for 16 strips: each strip drawn once, by the worker
    # its claim names, both drawing; each takes its strips in strips.txt's order.
    fresh 16
    BARRIER=2 PAUSE=0.05 worker 0 &
    first=$!
    BARRIER=2 PAUSE=0.05 worker 1 || fail "worker 1 failed: $(cat "$work/log-1")"
    wait $first || fail "worker 0 failed: $(cat "$work/log-0")"
    [ "$(cut -d' ' -f2 "$work/calls" | sort)" = "$(strips_of 16 | sort)" ] || fail "two workers drew $(cat "$work/calls")"
    for task in 0 1; do
      mine=$(awk -v t=$task '$1 == t { print $2 }' "$work/calls")
      [ -n "$mine" ] || fail "worker $task drew nothing: $(cat "$work/calls")"
      [ "$mine" = "$(grep -xF "$mine" "$shared/strips.txt")" ] || fail "worker $task took its strips out of order: $mine"
      for region in $mine; do
        line=$(grep -nxF "$region" "$shared/strips.txt" | cut -d: -f1)
        [ "$(cat "$shared/claim-$((line - 1))")" = "7_$task" ] || fail "strip $((line - 1)) is drawn by 7_$task, claimed by $(cat "$shared/claim-$((line - 1))")"
      done
      grep -qx "worker 7_$task on $(hostname): $(echo "$mine" | wc -l) strips drawn, 0 failed; none is left to claim" "$work/log-$task" ||
        fail "worker $task's log: $(cat "$work/log-$task")"
    done
    [ -z "$(ls "$shared" | grep -e retried -e failed)" ] || fail "the race left marks: $(ls "$shared")"
    # A worker rerun after its node died: strip 0 it had drawn, 1 is another
    # worker's, 2 it had claimed (drawn again, retried, before anything new),
    # 3 it had given up on; then 4, which nobody had claimed.
    fresh 5
    printf '7_1\n' >"$shared/claimant-7_1" && printf '7_0\n' >"$shared/claimant-7_0"
    for k in 0 2 3; do ln "$shared/claimant-7_1" "$shared/claim-$k"; done
    ln "$shared/claimant-7_0" "$shared/claim-1"
    touch "$shared/part-0.png" "$shared/failed-3"
    worker 1 SLURM_RESTART_COUNT=1 || fail "the rerun worker failed: $(cat "$work/log-1")"
    [ "$(cut -d' ' -f2 "$work/calls" | paste -sd' ')" = "20,0,10,90 40,0,10,90" ] || fail "the rerun worker drew $(cat "$work/calls"): $(cat "$work/log-1")"
    [ -e "$shared/retried-2" ] && [ ! -e "$shared/retried-4" ] && [ ! -e "$shared/retried-0" ] || fail "the rerun's marks: $(ls "$shared")"
    [ "$(cat "$shared/claim-4")" = 7_1 ] || fail "strip 4 is not claimed by the rerun worker"
    grep -qx "strip 2: region 20,0,10,90 on .*, try 1 of 2, run 2" "$work/log-1" || fail "the rerun's log: $(cat "$work/log-1")"
    # A strip that fails while the others go on: tried twice, marked failed,
    # the worker drawing the rest and ending with a failure.
    fresh 4
    FAIL_REGION=10,0,10,90 worker 0
    [ $? = 1 ] || fail "a worker with a failed strip ended well: $(cat "$work/log-0")"
    [ "$(cut -d' ' -f2 "$work/calls" | paste -sd' ')" = "0,0,10,90 10,0,10,90 10,0,10,90 20,0,10,90 30,0,10,90" ] ||
      fail "with strip 1 failing, the worker drew $(cat "$work/calls")"
    [ -e "$shared/failed-1" ] && [ -e "$shared/retried-1" ] && [ "$(ls "$shared" | grep -c '^part-')" = 3 ] ||
      fail "with strip 1 failing: $(ls "$shared")"
    grep -qx "worker 7_0 on $(hostname): 3 strips drawn, 1 failed; none is left to claim" "$work/log-0" ||
      fail "the log with a failed strip: $(cat "$work/log-0")"
    ;;
  stitch_job)
    # No part at all: the stitch job names the whole picture.
    printf '0,0,80,90\n80,0,80,90\n' >"$shared/strips.txt"
    "$CLUSTER_POSTER" --stitch-job "$shared" --stitch "$HOLLOW_STITCH" --size 160x90 --output "$work/p.png" 2>"$work/err"
    [ $? = 1 ] || fail "a stitch without parts did not fail"
    grep -qF "no strip was drawn: missing 0,0,160,90 (see $shared/worker-*.log)" "$work/err" || fail "a stitch without parts: $(cat "$work/err")"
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
