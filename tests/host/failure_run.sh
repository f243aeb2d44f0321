#!/bin/bash
# A missing capability: build/hollow must say what is missing on stderr and
# end with code 1, instead of a black screen or a crash.
#
#   failure_run.sh DISPLAY_KIND EXPECTED [DETAIL]
#   environment: HOLLOW (the program to run), SIZE (WxH, for an Xvfb),
#                OPEN_FILES (if set, the program's limit of open files)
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
else
  launch hollow "$HOLLOW"
fi
wait_exit "$LAUNCHED" 300 hollow
[ "$EXIT_CODE" = 1 ] || fail "exit code $EXIT_CODE, expected 1"
first=$(head -n 1 "$WORK/hollow.err")
[[ "$first" == "hollow: $EXPECTED"* ]] || fail "stderr begins '$first', expected 'hollow: $EXPECTED'"
if [ -n "$DETAIL" ]; then
  grep -qF -- "$DETAIL" "$WORK/hollow.err" || fail "stderr does not say '$DETAIL'"
fi
exit 0
