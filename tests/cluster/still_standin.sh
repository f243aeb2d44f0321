#!/bin/bash
# hollow-still as a strip's worker runs it, with faults and pauses a case
# asks for; markers in STANDIN_STATE, a folder every node sees. The strip is
# the one whose part it writes (--output=.../part-STRIP.png). Each call
# appends "STRIP HOST RUN" to STANDIN_STATE/calls (RUN 1 at first, 2 after
# its worker was requeued).
#
#   FAIL_STRIPS="S:K ..."  strip S fails its first K tries
#   BARRIER=N              no strip draws before N strips have started (up to
#                          60 s; then it fails), so N run at once
#   HOLD_STRIPS="S ..."    strip S, on its first run, writes its host to
#                          held-S and waits (up to 200 s) for release-S
#   REAL_STILL             the still that draws
set -u
# Outside a task (hollow-cluster-poster checking and measuring on the submitting host), the still itself.
[ -n "${SLURM_ARRAY_TASK_ID:-}" ] || exec "$REAL_STILL" "$@"
strip=''
for argument; do
  case $argument in --output=*/part-*.png) strip=${argument##*/part-} strip=${strip%.png} ;; esac
done
[[ $strip =~ ^[0-9]+$ ]] || { echo "still_standin: no part-STRIP.png among $*" >&2; exit 2; }
run=$((${SLURM_RESTART_COUNT:-0} + 1))
echo "$strip $(hostname) $run" >>"$STANDIN_STATE/calls"
echo "$strip" >>"$STANDIN_STATE/tries-$strip"
for rule in ${FAIL_STRIPS:-}; do
  if [ "${rule%%:*}" = "$strip" ] && [ "$(wc -l <"$STANDIN_STATE/tries-$strip")" -le "${rule#*:}" ]; then
    echo "strip $strip fails on purpose" >&2
    exit 1
  fi
done
if [ -n "${BARRIER:-}" ]; then
  : >"$STANDIN_STATE/started-$strip"
  for _ in $(seq 600); do
    [ "$(find "$STANDIN_STATE" -name 'started-*' | wc -l)" -ge "$BARRIER" ] && break
    sleep 0.1
  done
  [ "$(find "$STANDIN_STATE" -name 'started-*' | wc -l)" -ge "$BARRIER" ] || {
    echo "strip $strip: only $(find "$STANDIN_STATE" -name 'started-*' | wc -l) of $BARRIER strips ran at once" >&2
    exit 1
  }
fi
for held in ${HOLD_STRIPS:-}; do
  if [ "$held" = "$strip" ] && [ "$run" = 1 ]; then
    hostname >"$STANDIN_STATE/held-$strip"
    for _ in $(seq 2000); do
      [ -e "$STANDIN_STATE/release-$strip" ] && break
      sleep 0.1
    done
  fi
done
exec "$REAL_STILL" "$@"
