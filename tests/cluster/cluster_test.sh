#!/bin/bash
# hollow-cluster-poster on a private Slurm cluster of four one-CPU nodes
# (tests/harness/slurm_cluster.sh), started for the case and stopped at its
# end, however it ends. The strips' still is tests/cluster/still_standin.sh
# and the stitch's stitcher tests/cluster/stitch_standin.sh, which draw and
# join with the real ones after the faults and pauses a case asks for.
#
#   cluster_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases (160x90, 1 sample, 4 strips: each strip takes well under a second):
#   poster        the four strips at once, a worker a node, into a folder with a
#                 '%' and a picture path with a '\': byte for byte the file
#                 hollow-still writes on one machine; then 8 strips, which
#                 four workers draw between them
#   failed_strip  strip 1 fails once and strip 2 every time, with --retries 1:
#                 strip 1 is drawn on its second try, strip 2 is tried twice,
#                 then the stitch fails naming its columns
#   node_death    strip 2's node dies while the strip draws: Slurm reruns its
#                 worker on another node although the cluster sets
#                 JobRequeue=0, the rerun draws it again, and the picture is
#                 the one machine's
#   resume        a poster cancelled with two strips drawn, one of them then
#                 cut short: --resume draws exactly the three others, and the
#                 picture is the one machine's
#   dependency    a poster held by a dependency of the user's (on a job held
#                 in turn): the strips wait for it, and the stitch waits for
#                 the strips, not for the user's job
#   states        a stitch held by its user is said to be held and runs once
#                 released; one requeued into SPECIAL_EXIT ends the wait
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the private Slurm cluster needs root (slurmd runs jobs as their users)"
  exit 77
fi
if ! unshare --net true 2>/dev/null; then
  echo "SKIP: the private Slurm cluster needs network namespaces, which this machine does not allow"
  exit 77
fi
mkdir -p "$TEST_TMP"
work=$(mktemp -d "$TEST_TMP/cluster-$CASE.XXXXXX")
chmod 755 "$work"
source "$here/../harness/slurm_cluster.sh"
# A poster still waiting in the background (a case cut short) ends too.
trap '[ -z "${watcher:-}" ] || kill "$watcher" 2>/dev/null; stop_cluster; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
start_cluster "$work/cluster" || fail "the cluster did not start"

# Each step has a deadline well inside CTest's; past it the case shows the
# scheduler's view and fails rather than hang.
step_seconds=150
stuck() {
  cluster_report
  fail "$*"
}
# until SECONDS WHAT COMMAND...: waits for the command to succeed.
until_true() {
  local seconds=$1 what=$2
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  stuck "$what did not happen within $seconds s"
}

size=160x90 strips=4
export REAL_STILL=$HOLLOW_STILL HOLLOW_STILL=$here/still_standin.sh STANDIN_STATE=$work/state
export REAL_STITCH=$HOLLOW_STITCH HOLLOW_STITCH=$here/stitch_standin.sh
export HOLLOW_POLL_SECONDS="0.2 2"
mkdir "$STANDIN_STATE"
"$REAL_STILL" --size $size --output "$work/one-machine.png" 2>/dev/null || fail "hollow-still failed"

# hollow-cluster-poster with a deadline; its output in $work/out and $work/err.
poster() {
  timeout $step_seconds "$CLUSTER_POSTER" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  [ $code != 124 ] || stuck "hollow-cluster-poster $* gave no verdict within $step_seconds s: $(cat "$work/err")"
  return $code
}
# How often the still was called for the strip.
calls_of() { awk -v s="$1" '$1 == s' "$STANDIN_STATE/calls" | wc -l; }
# hollow-cluster-poster in the background with a deadline; its output in
# $work/out and $work/err, its pid in $watcher.
poster_in_background() {
  timeout $step_seconds "$CLUSTER_POSTER" "$@" >"$work/out" 2>"$work/err" &
  watcher=$!
}
# Waits for the background poster; stuck past the deadline.
poster_ended() {
  wait $watcher
  local code=$?
  [ $code != 124 ] || stuck "hollow-cluster-poster gave no verdict within $step_seconds s: $(cat "$work/err")"
  return $code
}
# A job's state and reason as the controller has them.
job_state() { squeue -h -j "$1" -t all -o '%T %r'; }
# The ids the poster printed.
array_id() { sed -n 's/^strips: job array \([0-9]*\),.*/\1/p' "$work/out"; }
stitch_id() { sed -n 's/^stitch: job \([0-9]*\),.*/\1/p' "$work/out"; }

case $CASE in
  poster)
    shared="$work/posters 100%"
    mkdir "$shared"
    picture="$shared/print\\%a.png"
    BARRIER=$strips poster --size $size --strips $strips --folder "$shared" --output "$picture" --wait ||
      stuck "hollow-cluster-poster failed: $(cat "$work/err")"
    cmp "$picture" "$work/one-machine.png" || fail "the cluster's picture is not the one machine's"
    grep -qx "strips: 4 of 4 drawn, 0 retried, 0 failed; stitch done" "$work/err" || fail "--wait said: $(cat "$work/err")"
    poster=$(poster_folder)
    hosts=$(cat "$poster"/worker-*.log | sed -n 's/^strip [0-3]: region .* on \(n[1-4]\), try 1 of 3$/\1/p' | sort -u | wc -l)
    [ "$hosts" = 4 ] || fail "the strips did not run on four nodes: $(cat "$poster"/strip-*.log)"
    ls "$poster"/part-*.png >/dev/null 2>&1 && fail "the parts were not removed after stitching"
    # Twice as many strips as nodes: four workers, which draw them all
    # between them, each claiming its next strip itself.
    mkdir "$work/twice"
    poster --size $size --strips 8 --folder "$work/twice" --wait || stuck "8 strips: $(cat "$work/err")"
    cmp "$work/twice/picture.png" "$work/one-machine.png" || fail "8 strips: the picture is not the one machine's"
    grep -q "^strips: job array [0-9]*, 4 workers for 8 strips, " "$work/out" || fail "8 strips: $(cat "$work/out")"
    [ "$(squeue -h -j "$(array_id)" -t all -o %i | sort -u | wc -l)" = 4 ] ||
      fail "8 strips: the array is not four tasks: $(squeue -h -j "$(array_id)" -t all -o %i)"
    poster=$(poster_folder)
    drawn=$(sed -n 's/^worker [0-9]*_[0-3] on n[1-4]: \([0-9]*\) strips drawn, 0 failed; none is left to claim$/\1/p' \
      "$poster"/worker-*.log | paste -sd+ | bc)
    [ "$drawn" = 8 ] || fail "8 strips: the workers say they drew $drawn: $(cat "$poster"/worker-*.log)"
    ;;
  failed_strip)
    shared=$work/shared
    mkdir "$shared"
    FAIL_STRIPS="1:1 2:99" poster --size $size --strips $strips --retries 1 --folder "$shared" --wait
    code=$?
    [ "$code" = 1 ] || fail "hollow-cluster-poster ended with $code, expected 1: $(cat "$work/err")"
    # Strip 2 of 4 holds the third region of the poster's strips.
    missing=$(regions_of "$(poster_folder)" 2)
    grep -qF "missing ${missing#*:}." "$work/err" || fail "the missing strip ${missing#*:} is not named: $(cat "$work/err")"
    grep -q "JobState=FAILED" "$work/err" || fail "the stitch job did not fail: $(cat "$work/err")"
    grep -qx "strips: 3 of 4 drawn, 2 retried, 1 failed; stitch failed" "$work/err" || fail "--wait said: $(cat "$work/err")"
    for expected in 0:1 1:2 2:2 3:1; do
      [ "$(calls_of "${expected%:*}")" = "${expected#*:}" ] ||
        fail "strip ${expected%:*} was tried $(calls_of "${expected%:*}") times, expected ${expected#*:}"
    done
    [ ! -e "$shared/picture.png" ] || fail "a picture was written with a gap"
    [ -z "$(ls -A "$shared" | grep -v '^hollow-poster\.')" ] || fail "something stands beside the jobs' folder: $(ls -A "$shared")"
    ;;
  node_death)
    shared=$work/shared
    mkdir "$shared"
    HOLD_STRIPS=2 poster_in_background --size $size --strips $strips --folder "$shared" --wait
    until_true 60 "strip 2's start" test -s "$STANDIN_STATE/held-2"
    node=$(cat "$STANDIN_STATE/held-2")
    started=$(date +%s.%N)
    kill_node "$node"
    poster_ended || stuck "hollow-cluster-poster failed after $node died: $(cat "$work/err")"
    echo "the poster was complete $(echo "$(date +%s.%N) - $started" | bc) s after $node died"
    cmp "$shared/picture.png" "$work/one-machine.png" || fail "the picture after a node's death is not the one machine's"
    # Strip 2's first run on the dead node, its second elsewhere.
    awk '$1 == 2 { print $2, $3 }' "$STANDIN_STATE/calls" >"$work/runs"
    [ "$(wc -l <"$work/runs")" = 2 ] && [ "$(sed -n 1p "$work/runs")" = "$node 1" ] &&
      [ "$(sed -n 2p "$work/runs" | cut -d' ' -f2)" = 2 ] && [ "$(sed -n 2p "$work/runs" | cut -d' ' -f1)" != "$node" ] ||
      fail "strip 2 did not run again on another node: $(cat "$work/runs")"
    grep -qx "strips: 4 of 4 drawn, 1 retried, 0 failed; stitch done" "$work/err" || fail "--wait said: $(cat "$work/err")"
    ;;
  resume)
    shared=$work/shared
    mkdir "$shared"
    HOLD_STRIPS="2 3" poster --size $size --strips $strips --folder "$shared" || fail "hollow-cluster-poster failed: $(cat "$work/err")"
    poster=$(poster_folder)
    array=$(array_id)
    join=$(stitch_id)
    until_true 60 "strips 0 and 1 drawn, 2 and 3 started" test -e "$poster/part-0.png" -a -e "$poster/part-1.png" \
      -a -e "$STANDIN_STATE/held-2" -a -e "$STANDIN_STATE/held-3"
    scancel "$array" "$join" || fail "scancel failed"
    queue_empty() { [ -z "$(squeue -h -o %i)" ]; }
    until_true 60 "the cancelled jobs' end" queue_empty
    [ ! -e "$shared/picture.png" ] || fail "a cancelled poster has a picture"
    # Half a part is not a part.
    truncate -s 1000 "$poster/part-1.png"
    : >"$STANDIN_STATE/calls"
    poster --resume "$poster" --wait || stuck "--resume failed: $(cat "$work/err")"
    grep -q "^strips: job array [0-9]*, 3 workers for 3 of 4 strips (1-3), " "$work/out" || fail "--resume submitted: $(cat "$work/out")"
    [ "$(sort -n "$STANDIN_STATE/calls" | cut -d' ' -f1 | tr '\n' ' ')" = "1 2 3 " ] ||
      fail "--resume drew other strips than 1, 2 and 3: $(cat "$STANDIN_STATE/calls")"
    cmp "$shared/picture.png" "$work/one-machine.png" || fail "the resumed picture is not the one machine's"
    ;;
  dependency)
    shared=$work/shared
    mkdir "$shared"
    # The user's job the poster waits for, held until the case releases it.
    gate=$(sbatch --parsable --hold --job-name=gate --output=/dev/null --wrap=true) || fail "the gate job was refused"
    HOLD_STRIPS=0 poster_in_background --size $size --strips $strips --folder "$shared" --wait -- --dependency=afterok:$gate
    until_true 60 "the submission" grep -q "^stitch: job " "$work/out"
    array=$(array_id) join=$(stitch_id)
    scontrol show job "$join" | grep -q "Dependency=afterany:${array}_\*" ||
      fail "the stitch does not wait for the strips: $(scontrol show job "$join")"
    scontrol show job "$join" | grep -q "afterok:$gate" && fail "the stitch waits for the user's job: $(scontrol show job "$join")"
    # The reason is None until the scheduler's first pass over the array.
    strips_wait() { job_state "$array" | grep -q "^PENDING Dependency"; }
    until_true 30 "the strips' wait for the user's job" strips_wait
    scontrol release "$gate" || fail "the gate could not be released"
    # Strip 0 holds until released; the others are drawn meanwhile, and the
    # stitch, whose wait is for every strip, stays pending.
    until_true 90 "strips 1 to 3 drawn and strip 0 started" test -e "$STANDIN_STATE/held-0" -a \
      -e "$(poster_folder)/part-1.png" -a -e "$(poster_folder)/part-2.png" -a -e "$(poster_folder)/part-3.png"
    sleep 3
    job_state "$join" | grep -q "^PENDING" || fail "the stitch did not wait for strip 0: $(job_state "$join")"
    : >"$STANDIN_STATE/release-0"
    poster_ended || stuck "hollow-cluster-poster failed after its dependency: $(cat "$work/err")"
    cmp "$shared/picture.png" "$work/one-machine.png" || fail "the picture after a dependency is not the one machine's"
    ;;
  states)
    shared=$work/shared
    mkdir "$shared"
    # Held by its user while strip 0 draws: said to be held, and run once released.
    HOLD_STRIPS=0 poster_in_background --size $size --strips $strips --folder "$shared" --wait
    until_true 60 "strip 0's start" test -e "$STANDIN_STATE/held-0"
    join=$(stitch_id)
    # A user's hold (root's plain hold would be an administrator's).
    scontrol uhold "$join" || fail "the stitch could not be held"
    until_true 30 "the hold said" grep -q "; stitch held (JobHeldUser); it runs once released (scontrol release $join)$" "$work/err"
    : >"$STANDIN_STATE/release-0"
    until_true 60 "strip 0 drawn" test -e "$(poster_folder)/part-0.png"
    sleep 3
    job_state "$join" | grep -q "^PENDING JobHeldUser" || fail "the held stitch ran: $(job_state "$join")"
    scontrol release "$join" || fail "the stitch could not be released"
    poster_ended || stuck "hollow-cluster-poster failed after a hold: $(cat "$work/err")"
    cmp "$shared/picture.png" "$work/one-machine.png" || fail "the picture after a hold is not the one machine's"
    # Requeued into SPECIAL_EXIT while it joins: the wait ends, saying so.
    rm -rf "$shared" "$STANDIN_STATE"/*
    mkdir "$shared"
    HOLD_STITCH=1 poster_in_background --size $size --strips $strips --folder "$shared" --wait
    until_true 60 "the stitch's start" test -e "$STANDIN_STATE/held-stitch"
    join=$(stitch_id)
    scontrol requeuehold State=SpecialExit "$join" || fail "the stitch could not be requeued into SPECIAL_EXIT"
    poster_ended
    code=$?
    [ $code = 1 ] || fail "after SPECIAL_EXIT: exit $code, expected 1: $(cat "$work/err")"
    grep -qxF "hollow-cluster-poster: the picture was not made (JobState=SPECIAL_EXIT); the stitch job said:" "$work/err" ||
      fail "after SPECIAL_EXIT: $(cat "$work/err")"
    grep -q "; stitch special_exit$" "$work/err" || fail "after SPECIAL_EXIT: $(cat "$work/err")"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
