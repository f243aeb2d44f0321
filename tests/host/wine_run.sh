#!/bin/bash
# build/hollow.exe under Wine on a private Xvfb. Wine's WGL draws through the
# X server's GLX, that is through the same Mesa as the still renderer, so the
# picture must match the still's pixel for pixel: no tolerance.
#
#   wine_run.sh CASE
#   environment: HOLLOW_EXE, SCREEN_PROBE, REFERENCE, SIZE, WINEPREFIX (made by
#                wine_prefix.sh), PICTURE_SECONDS, ARTIFACTS
#
# Cases:
#   escape            the picture, then Escape: exit 0.
#   closed            the picture, then the window is closed through the
#                     system (WM_DELETE_WINDOW, as a window manager's close
#                     button sends it): exit 0.
#   gl_too_old        the driver reports OpenGL 3.1: a message box titled
#                     "hollow" says so and waits for the user; once it is
#                     closed, exit 1.
#   no_version        the same with an indirect GLX context, whose version
#                     string is empty: the box says the driver gave none.
#   forward_compatible
#                     a 3.2 core-profile, forward-compatible driver: a box
#                     titled "hollow" with a reason, then exit 1, rather than a
#                     black screen. Which step refuses is Wine's affair: Wine
#                     8's own pixel-format listing fails on such a driver
#                     before the program sees a context.
#   limited           the picture, then Escape, under an address-space limit
#                     of 3 GB (ulimit -v) for Wine and the program, with the
#                     settings the manual page gives for it (LP_NUM_THREADS=2,
#                     MALLOC_ARENA_MAX=1): the program cannot see the limit,
#                     the settings reach the driver from the environment.
#   cache_full        the picture, then Escape, with the shader cache's
#                     folder on a full tmpfs made by the test (root only;
#                     skipped with 77 otherwise) and the cache turned off in
#                     the environment, as the manual page says to.
# A box's text is read from Wine's trace of it (the msgbox channel).
source "$(dirname "$0")/../harness/x_session.sh"
source "$(dirname "$0")/full_tmpfs.sh"

CASE=$1
PICTURE_SECONDS=${PICTURE_SECONDS:-1500}
PROBE=$SCREEN_PROBE
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix at $WINEPREFIX"

# The prefix's server is this test's alone while it runs (the tests take
# turns); it ends with the test.
end_wine() { wineserver -k 2>/dev/null; unmount_full; cleanup; }
trap end_wine EXIT

# A message box titled "hollow" appears, with TEXT (if given) at the start of
# its words, and the program waits for it; once it is closed, exit 1.
expect_message_box() {
  local pid=$1 text=${2:-} box=""
  for _ in $(seq 3000); do
    box=$(xdotool search --name '^hollow$' 2>/dev/null | head -n 1)
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$box" ] || fail "no message box titled hollow appeared"
  kill -0 "$pid" 2>/dev/null || fail "hollow.exe did not wait for the message box"
  # The trace may follow the window by a moment.
  wait_line "$WORK/hollow.err" '[0-9a-f]*:trace:msgbox:MSGBOX_OnInit ' 30 "$pid" || fail "the message box has no text"
  local said
  said=$(sed -n 's/^[0-9a-f]*:trace:msgbox:MSGBOX_OnInit L"\(.*\)"$/\1/p' "$WORK/hollow.err")
  [[ "$said" == "$text"* ]] || fail "the message box says '$said', expected '$text'"
  "$PROBE" close-window "$box"
  wait_exit "$pid" 120 hollow.exe
  [ "$EXIT_CODE" = 1 ] || fail "exit code $EXIT_CODE, expected 1"
}

if [ "$CASE" = no_version ]; then
  start_xvfb "$SIZE" +iglx
else
  start_xvfb "$SIZE"
fi

RUN=(wine "$HOLLOW_EXE")
case "$CASE" in
  limited)
    # Wine's own processes, started by this first one, take the limit too:
    # about 2.5 GB each; the program 2.1 GB with 2 threads and one arena.
    export LP_NUM_THREADS=2 MALLOC_ARENA_MAX=1
    RUN=(bash -c 'ulimit -v 3000000 && exec wine "$0"' "$HOLLOW_EXE")
    ;;
  cache_full)
    make_full_tmpfs
    export MESA_SHADER_CACHE_DIR=$WORK/full MESA_SHADER_CACHE_DISABLE=true
    ;;
esac

case "$CASE" in
  escape | closed | limited | cache_full)
    launch hollow "${RUN[@]}"
    pid=$LAUNCHED
    window=$(waiting "$PROBE" wait-window 300) ||
      fail "no window covers the screen"
    if ! waiting "$PROBE" compare "$REFERENCE" --final "$PICTURE_SECONDS" --save "$WORK/screen.png"; then
      artifact "$WORK/screen.png" "wine-$CASE-$SIZE-screen.png"
      fail "the screen never showed the still renderer's picture"
    fi
    # Shown continuously, not once.
    waiting "$PROBE" wait-drawings 3 120 || fail "the picture is not being redrawn"
    kill -0 "$pid" 2>/dev/null || fail "hollow.exe ended by itself"
    if [ "$CASE" != closed ]; then
      # No cursor check here: Wine shows no cursor over the static window
      # whether or not the program hides it, so the check could not fail.
      xdotool key Escape
    else
      "$PROBE" close-window "$window"
    fi
    wait_exit "$pid" 120 hollow.exe
    [ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE, expected 0"
    ;;

  gl_too_old)
    MESA_GL_VERSION_OVERRIDE=3.1 WINEDEBUG=-all,+msgbox launch hollow wine "$HOLLOW_EXE"
    expect_message_box "$LAUNCHED" "OpenGL 3.2 or later is needed; the driver offers 3.1"
    ;;

  no_version)
    LIBGL_ALWAYS_INDIRECT=1 WINEDEBUG=-all,+msgbox launch hollow wine "$HOLLOW_EXE"
    expect_message_box "$LAUNCHED" "OpenGL 3.2 or later is needed; the driver gave no version"
    ;;

  forward_compatible)
    MESA_GL_VERSION_OVERRIDE=3.2FC WINEDEBUG=-all,+msgbox launch hollow wine "$HOLLOW_EXE"
    expect_message_box "$LAUNCHED"
    ;;

  *)
    fail "unknown case $CASE"
    ;;
esac
exit 0
