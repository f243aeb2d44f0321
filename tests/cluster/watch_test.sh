#!/bin/bash
# hollow-cluster-poster --wait against a stand-in squeue whose answers a
# case lists (tests/cluster/standins/squeue).
#
#   watch_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   wait    through a controller that stops answering, its pauses growing,
#           and the poster's standing; a stitch that fails
#   states  Slurm's documented states: held ones said to be held, the wait
#           ending for every state that ends a job (SPECIAL_EXIT and REVOKED
#           among them), a state Slurm does not document asked again
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case_helpers.sh"
use_standins "$here" "$CASE"
quick_still

# Waits for a new poster whose stitch job answers as listed; its exit status.
waited() {
  rm -f "$STANDIN_DIR"/* "$shared/picture.png"
  printf '%s\n' "$@" >"$STANDIN_DIR/answers"
  timeout 60 "$CLUSTER_POSTER" --size 160x90 --strips 4 --folder "$shared" --wait >"$work/out" 2>"$work/err"
}

case $CASE in
  wait)
    # The controller answers, stops answering twice, then the stitch runs and
    # completes; each pause is half as long again as the last, up to the longest.
    HOLLOW_POLL_SECONDS="0.2 0.5" waited "PENDING Dependency" down down "RUNNING None" "RUNNING None" "COMPLETED None" ||
      fail "--wait: $(cat "$work/err")"
    [ "$(wc -l <"$STANDIN_DIR/asked")" = 6 ] || fail "--wait asked $(wc -l <"$STANDIN_DIR/asked") times, expected 6"
    [ "$(cut -d' ' -f2 "$STANDIN_DIR/asked" | sort -u)" = 102 ] || fail "--wait asked of other jobs than the stitch: $(cat "$STANDIN_DIR/asked")"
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
    poster --size 160x90 --strips 4 --folder "$shared" || fail "a submission: $(cat "$work/err")"
    poster=$(poster_folder)
    draw_parts "$poster" 160x90 0 2
    touch "$poster/retried-1" "$poster/retried-3" "$poster/failed-1"
    echo "the stitch's own words" >"$poster/stitch.log"
    printf '%s\n' "FAILED NonZeroExitCode" >"$STANDIN_DIR/answers"
    poster --resume "$poster" --wait
    [ $? = 1 ] || fail "a failed stitch: --wait did not end with 1: $(cat "$work/err")"
    # Strip 1 is submitted again, so its failure is no longer counted.
    grep -qxF "strips: 2 of 4 drawn, 2 retried, 0 failed; stitch failed" "$work/err" || fail "a failed stitch: $(cat "$work/err")"
    grep -qxF "hollow-cluster-poster: the picture was not made (JobState=FAILED); the stitch job said:" "$work/err" ||
      fail "a failed stitch: $(cat "$work/err")"
    [ "$(tail -n1 "$work/err")" = "the stitch's own words" ] || fail "the stitch's log was not shown: $(cat "$work/err")"
    [ ! -e "$shared/picture.png" ] || fail "a failed stitch left a picture"
    ;;
  states)
    # Held: by its user while it waits for the strips, then released.
    waited "PENDING JobHeldUser" "PENDING JobHeldUser" "PENDING Dependency" "REQUEUE_HOLD None" "RUNNING None" "COMPLETED None" ||
      fail "a held stitch: $(cat "$work/err")"
    cat >"$work/said" <<SAID
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch held (JobHeldUser); it runs once released (scontrol release 102)
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch pending
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch held (REQUEUE_HOLD); it runs once released (scontrol release 102)
strips: 0 of 4 drawn, 0 retried, 0 failed; stitch running
strips: 4 of 4 drawn, 0 retried, 0 failed; stitch done
SAID
    diff "$work/said" "$work/err" >&2 || fail "a held stitch: --wait said other lines"
    # A state Slurm does not document is said as it is and asked again.
    waited "PENDING None" "LAUNCH_FAILED None" "COMPLETED None" || fail "an undocumented state: $(cat "$work/err")"
    grep -qx "strips: 0 of 4 drawn, 0 retried, 0 failed; stitch launch_failed" "$work/err" || fail "an undocumented state: $(cat "$work/err")"
    # Every state that ends a job ends the wait at once: 1, the state named.
    for state in BOOT_FAIL CANCELLED DEADLINE FAILED NODE_FAIL OUT_OF_MEMORY PREEMPTED SPECIAL_EXIT TIMEOUT; do
      waited "$state None"
      code=$?
      [ $code = 1 ] || fail "$state: --wait ended with $code, expected 1: $(cat "$work/err")"
      [ "$(wc -l <"$STANDIN_DIR/asked")" = 1 ] || fail "$state: --wait asked again"
      grep -qxF "hollow-cluster-poster: the picture was not made (JobState=$state); the stitch job said:" "$work/err" ||
        fail "$state: $(cat "$work/err")"
      [ $state != SPECIAL_EXIT ] ||
        grep -qxF "hollow-cluster-poster: the stitch job is held after a special exit: release it (scontrol release 102) or --resume the poster" \
          "$work/err" || fail "SPECIAL_EXIT: $(cat "$work/err")"
    done
    # A sibling that started on another cluster of the federation: here it ended.
    waited "REVOKED None"
    [ $? = 1 ] && [ "$(wc -l <"$STANDIN_DIR/asked")" = 1 ] || fail "REVOKED: $(cat "$work/err")"
    grep -qF "the stitch job left this cluster (JobState=REVOKED): another cluster of the federation runs it, and the picture appears at '$shared/picture.png' once it has" \
      "$work/err" || fail "REVOKED: $(cat "$work/err")"
    # Forgotten by the controller: the folder tells.
    waited gone
    [ $? = 1 ] && grep -qF "the picture was not made: the controller no longer knows the stitch job 102" "$work/err" ||
      fail "a forgotten stitch: $(cat "$work/err")"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
