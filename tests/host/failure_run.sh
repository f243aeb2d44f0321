#!/bin/bash
# A missing capability: build/hollow must say what is missing on stderr and
# end with code 1 (2 for a wrong setting), instead of a black screen or a
# crash.
#
#   failure_run.sh DISPLAY_KIND EXPECTED [DETAIL [STATUS]]
#   environment: HOLLOW (the program to run), SIZE (WxH, for an Xvfb),
#                OPEN_FILES (if set, the program's limit of open files),
#                ADDRESS_SPACE (if set, its address-space limit in KB, with
#                stacks of 8 MiB)
#
# DISPLAY_KIND: none (DISPLAY unset), unreachable (no server at DISPLAY),
# xvfb, xvfb-no-glx (the server has no GLX), xvfb-16bit (16-bit screen),
# xvfb-iglx (the server also offers indirect GLX).
# The first line of stderr must begin with EXPECTED; DETAIL may be anywhere
# (the layer's reason, the driver's version or log).
source "$(dirname "$0")/../harness/x_session.sh"

KIND=$1
EXPECTED=$2
DETAIL=${3:-}
STATUS=${4:-1}

case "$KIND" in
  none) unset DISPLAY ;;
  unreachable) export DISPLAY=:65530 ;;  # no test server goes that high
  xvfb) start_xvfb "$SIZE" ;;
  xvfb-no-glx) start_xvfb "$SIZE" -extension GLX ;;
  xvfb-16bit) XVFB_DEPTH=16 start_xvfb "$SIZE" ;;
  xvfb-iglx) start_xvfb "$SIZE" +iglx ;;
  *) fail "unknown display kind $KIND" ;;
esac

if [ -n "${OPEN_FILES:-}" ]; then
  # Only the standard three open, whatever the test's own shell holds.
  launch hollow bash -c 'for fd in /proc/self/fd/*; do
      fd=${fd##*/}
      [ "$fd" -gt 2 ] && eval "exec $fd<&-"
    done
    ulimit -n "$1" && exec "$2"' limit "$OPEN_FILES" "$HOLLOW"
elif [ -n "${ADDRESS_SPACE:-}" ]; then
  launch hollow bash -c 'ulimit -s 8192 -v "$1" && exec "$2"' limit "$ADDRESS_SPACE" "$HOLLOW"
else
  launch hollow "$HOLLOW"
fi
wait_exit "$LAUNCHED" 300 hollow
[ "$EXIT_CODE" = "$STATUS" ] || fail "exit code $EXIT_CODE, expected $STATUS"
first=$(head -n 1 "$WORK/hollow.err")
[[ "$first" == "hollow: $EXPECTED"* ]] || fail "stderr begins '$first', expected 'hollow: $EXPECTED'"
if [ -n "$DETAIL" ]; then
  grep -qF -- "$DETAIL" "$WORK/hollow.err" || fail "stderr does not say '$DETAIL'"
fi
exit 0
