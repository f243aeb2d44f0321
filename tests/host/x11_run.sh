#!/bin/bash
# End-to-end cases of build/hollow on a private Xvfb: the picture it shows is
# compared pixel for pixel with the still renderer's at the same size, and the
# way it ends is checked.
#
#   x11_run.sh CASE
#   environment: HOLLOW, SCREEN_PROBE, REFERENCE (the still's PNG), SIZE (WxH),
#                PICTURE_SECONDS (how long the picture may take), ARTIFACTS
#
# Cases:
#   escape                Escape once the picture is on the screen: exit 0.
#   escape_held           Escape held down from before the start: the render
#                         pass completes, one frame shows the whole picture,
#                         then exit 0.
#   escape_during_render  Escape pressed and released while the program is
#                         computing (it is stopped at its 10th drawing into
#                         the window, a few rectangles into the render pass,
#                         the key goes by, it resumes): the press is not lost,
#                         the whole picture is shown once, then exit 0.
#   paced                 As escape_held, with the program's sleeps traced
#                         (strace, its first thread only): a swap that shows
#                         the window's own framebuffer waits for the next tick
#                         of a 60 Hz clock, since Xvfb's GLX has no swap
#                         control, and the render pass's 64 swaps wait for
#                         nothing. So exactly two waits, for the swap before
#                         anything is drawn and for the one frame shown, each
#                         until a whole sixtieth of a second.
#   closed_after_picture  Another client destroys the window while the picture
#                         is shown: exit 0, nothing on stderr.
#   asked_to_close        Another client asks the window to close while the
#                         picture is shown (WM_DELETE_WINDOW, as a window
#                         manager's close button sends it): it ends as after
#                         Escape, exit 0, nothing on stderr.
#   connection_killed     Another client ends the program's X connection while
#                         the picture is shown (xdotool windowkill, as xkill
#                         does): exit 1 with one line of the program's own
#                         saying so, nothing of Xlib's.
#   server_ended          The same when the X server itself ends.
#   connection_killed_during_render
#                         The same as connection_killed a few rectangles into
#                         the render pass (stopped as for escape_during_render).
#   closed_during_setup   The same right after the window is mapped (stopped
#                         at the first drawing into it): exit 0.
#   closed_during_render  The same a few rectangles into the render pass
#                         (stopped as for escape_during_render): exit 0.
#   limited               As escape, under an address-space limit of 1 GB
#                         (ulimit -v) with 15 of the driver's threads asked
#                         for (LP_NUM_THREADS), which with a malloc arena
#                         each need about 2.5 GB: all 15 fit with one arena,
#                         nothing is said.
#   limited_fewer_threads As escape, under a limit that leaves room for 1 of
#                         the 4 threads asked for: it runs 1 and says so in
#                         one line.
#   cache_full            As escape, with the shader cache's folder
#                         (MESA_SHADER_CACHE_DIR) on a full tmpfs made by the
#                         test (root only; skipped with 77 otherwise): the
#                         driver runs without the cache, one line says so,
#                         nothing is made on the tmpfs.
source "$(dirname "$0")/../harness/x_session.sh"
source "$(dirname "$0")/full_tmpfs.sh"

CASE=$1
PICTURE_SECONDS=${PICTURE_SECONDS:-1500}
PROBE=$SCREEN_PROBE

start_xvfb "$SIZE"

# How the case starts the program, and the one line it must say (none
# unless given).
RUN=("$HOLLOW")
SAYS=""
# Each limit with stacks of 8 MiB, as the lines below are worked out for.
under_limit() { RUN=(bash -c 'ulimit -s 8192 -v "$1" && exec "$2"' limit "$1" "$HOLLOW"); }
case "$CASE" in
  limited)
    export LP_NUM_THREADS=15
    under_limit 1000000
    ;;
  limited_fewer_threads)
    # The host at 333x187 needs 288 MiB for the driver, 16 bytes a pixel
    # for the screen (973 KiB) and a stack and 32 KiB for Mesa's thread:
    # 304109 KiB; each of the driver's threads two stacks more, 16448 KiB.
    # 330000 KiB leaves room for 25891 KiB: one thread.
    export LP_NUM_THREADS=4
    under_limit 330000
    SAYS="hollow: the address-space limit (ulimit -v 330000 KB) leaves room for 1 of the 4 threads the CPU driver would run: it runs 1, more slowly; raise the limit for more"
    ;;
  cache_full)
    trap 'unmount_full; cleanup' EXIT
    make_full_tmpfs
    export MESA_SHADER_CACHE_DIR=$WORK/full
    SAYS="hollow: the shader cache's folder '$WORK/full/mesa_shader_cache' cannot take a new entry (No space left on device); the driver runs without it"
    ;;
esac

expect_clean_exit() {
  [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"
  if [ -z "$SAYS" ]; then
    [ ! -s "$WORK/hollow.err" ] || fail "hollow wrote to stderr"
  else
    local lines
    lines=$(wc -l <"$WORK/hollow.err")
    [ "$lines" = 1 ] || fail "$lines lines on stderr, expected one"
    [[ "$(cat "$WORK/hollow.err")" == "$SAYS"* ]] || fail "stderr does not begin '$SAYS'"
  fi
}

# Exit 1, and stderr is the one line that says the display connection is gone.
expect_lost_connection() {
  [ "$EXIT_CODE" = 1 ] || fail "exit code $EXIT_CODE, expected 1"
  local lines
  lines=$(wc -l <"$WORK/hollow.err")
  [ "$lines" = 1 ] || fail "$lines lines on stderr, expected one"
  grep -q "^hollow: lost the connection to the X display \"$DISPLAY\"" "$WORK/hollow.err" ||
    fail "stderr does not say that the connection to $DISPLAY was lost"
}

# Runs the screen probe with ARGS while the program PID runs: the probe's
# status, its output in $WORK/probe.out. Fails at once where the program
# ends first (a crash in the driver, say), rather than when the probe's
# wait runs out.
probe_while_running() {
  local pid=$1 state probe
  shift
  "$PROBE" "$@" >"$WORK/probe.out" &
  probe=$!
  started "$probe"
  while kill -0 "$probe" 2>/dev/null; do
    state=$(ps -o stat= -p "$pid" 2>/dev/null)
    if [ -z "$state" ] || [ "${state:0:1}" = Z ]; then
      kill "$probe" 2>/dev/null
      wait "$pid"
      fail "hollow ended with status $? before the screen showed the picture"
    fi
    sleep 0.1
  done
  wait "$probe"
}

# Follows the window off screen from its mapping to its end; sets FOLLOWER.
start_follower() {
  "$PROBE" follow "$REFERENCE" $((PICTURE_SECONDS + 120)) --save "$WORK/last-frame.png" "$@" \
    >"$WORK/follow.out" 2>"$WORK/follow.err" &
  FOLLOWER=$!
  started "$FOLLOWER"
  wait_line "$WORK/follow.out" ready 60 "$FOLLOWER" || fail "the window follower did not start"
}

# The picture reached the window (or the follower ended without it).
wait_shown() {
  wait_line "$WORK/follow.out" shown "$PICTURE_SECONDS" "$FOLLOWER" || true
}

check_last_frame() {
  wait_exit "$FOLLOWER" 60 "the window follower"
  if [ "$EXIT_CODE" != 0 ]; then
    artifact "$WORK/last-frame.png" "$(basename "$0" .sh)-$CASE-$SIZE-last-frame.png"
    fail "the last frame before the exit is not the whole picture (follower exit $EXIT_CODE)"
  fi
}

case "$CASE" in
  escape | closed_after_picture | asked_to_close | connection_killed | server_ended | limited | \
    limited_fewer_threads | cache_full)
    launch hollow "${RUN[@]}"
    pid=$LAUNCHED
    probe_while_running "$pid" wait-window 300 --override-redirect ||
      fail "no override-redirect window covers the screen"
    window=$(cat "$WORK/probe.out")
    if ! probe_while_running "$pid" compare "$REFERENCE" --final "$PICTURE_SECONDS" --save "$WORK/screen.png"; then
      artifact "$WORK/screen.png" "x11-$CASE-$SIZE-screen.png"
      fail "the screen never showed the still renderer's picture"
    fi
    # Shown continuously, not once.
    waiting "$PROBE" wait-drawings 3 120 || fail "the picture is not being redrawn"
    kill -0 "$pid" 2>/dev/null || fail "hollow ended by itself"
    case "$CASE" in
      escape | limited | limited_fewer_threads | cache_full)
        "$PROBE" cursor-hidden >/dev/null || fail "the cursor is visible over the window"
        "$PROBE" compare "$REFERENCE" || fail "the picture did not stay on the screen"
        xdotool key Escape
        ;;
      closed_after_picture) "$PROBE" destroy-window "$window" ;;
      asked_to_close) "$PROBE" close-window "$window" ;;
      connection_killed) xdotool windowkill "$window" ;;
      server_ended) kill -TERM "$XVFB_PID" ;;
    esac
    wait_exit "$pid" 120 hollow
    case "$CASE" in
      connection_killed | server_ended) expect_lost_connection ;;
      *) expect_clean_exit ;;
    esac
    if [ "$CASE" = cache_full ]; then
      left=$(ls -A "$WORK/full")
      [ "$left" = filling ] || fail "the full tmpfs holds '$left' besides the filling"
    fi
    ;;

  escape_held | paced)
    # paced: the same run under strace, which records the main thread's clock waits.
    tracer=()
    [ "$CASE" = escape_held ] || tracer=(strace -qq -e trace=clock_nanosleep -e signal=none -o "$WORK/sleeps")
    start_follower
    xdotool keydown Escape
    launch hollow "${tracer[@]}" "$HOLLOW"
    wait_shown
    wait_exit "$LAUNCHED" 120 hollow
    xdotool keyup Escape
    expect_clean_exit
    check_last_frame
    if [ "$CASE" = paced ]; then
      waits=$(grep -c '^clock_nanosleep(' "$WORK/sleeps")
      [ "$waits" = 2 ] || { cat "$WORK/sleeps" >&2; fail "$waits waits, expected 2: the swap before drawing and the one frame"; }
      # An absolute wait on the monotonic clock until a tick, k/60 s, to within
      # a microsecond either side: 60 times it lies within 60 us of a whole second.
      off_tick=$(awk '/^clock_nanosleep\(/ {
          if ($0 !~ /^clock_nanosleep\(CLOCK_MONOTONIC, TIMER_ABSTIME, \{tv_sec=[0-9]+, tv_nsec=[0-9]+\}/) { print; next }
          match($0, /tv_nsec=[0-9]+/); nsec = substr($0, RSTART + 8, RLENGTH - 8)
          off = (nsec * 60) % 1000000000; if (off >= 60000 && off <= 1000000000 - 60000) print }' "$WORK/sleeps")
      [ -z "$off_tick" ] || fail "a wait not until a tick of the 60 Hz monotonic clock: $off_tick"
    fi
    ;;

  escape_during_render | closed_during_setup | closed_during_render | connection_killed_during_render)
    STOPPED=1 launch hollow "$HOLLOW"
    pid=$LAUNCHED
    case "$CASE" in
      escape_during_render) start_follower --stop "$pid" --stop-at 10 ;;
      closed_during_setup) start_follower --stop "$pid" --stop-at 1 --no-final-check ;;
      *) start_follower --stop "$pid" --stop-at 10 --no-final-check ;;
    esac
    kill -CONT "$pid"
    wait_line "$WORK/follow.out" stopped 300 "$FOLLOWER" || fail "hollow was not caught before the picture was shown"
    window=$(awk '/^stopped/ {print $2}' "$WORK/follow.out")
    case "$CASE" in
      escape_during_render) xdotool key Escape ;;
      connection_killed_during_render) xdotool windowkill "$window" ;;
      *) "$PROBE" destroy-window "$window" ;;
    esac
    kill -CONT "$pid"
    case "$CASE" in
      escape_during_render)
        wait_shown
        wait_exit "$pid" 120 hollow
        expect_clean_exit
        check_last_frame
        ;;
      connection_killed_during_render)
        wait_exit "$pid" "$PICTURE_SECONDS" hollow
        expect_lost_connection
        ;;
      *)
        wait_exit "$pid" "$PICTURE_SECONDS" hollow
        expect_clean_exit
        ;;
    esac
    ;;

  *)
    fail "unknown case $CASE"
    ;;
esac
exit 0
