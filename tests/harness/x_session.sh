# A private X session, sourced by the host's end-to-end tests and by
# bench/present-cpu: a private X server, the processes a script starts and
# their clean-up, and waiting with a deadline.
#
# Nothing here measures time: the deadlines only keep a broken program from
# hanging the suite, and are generous because the picture takes the CPU
# driver a long time.
set -u

# Inside the build tree when the test says where (HOST_TEST_TMP), so that
# what a killed test leaves behind goes with the build.
mkdir -p "${HOST_TEST_TMP:-${TMPDIR:-/tmp}}"
WORK=$(mktemp -d "${HOST_TEST_TMP:-${TMPDIR:-/tmp}}/hollow-host-test.XXXXXX")
STARTED=()

note() { echo "$*" >&2; }

fail() {
  echo "FAIL: $*" >&2
  local file
  for file in "$WORK"/*.err; do
    [ -s "$file" ] && { echo "--- $(basename "$file"):" >&2; head -c 4000 "$file" >&2; }
  done
  exit 1
}

# Everything a test started ends with it, stopped processes included.
cleanup() {
  local pid
  for pid in "${STARTED[@]}"; do
    kill -CONT "$pid" 2>/dev/null
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${STARTED[@]}"; do
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
  done
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

started() { STARTED+=("$1"); }

# Starts a private Xvfb with a screen of WxH (24-bit, or XVFB_DEPTH) and
# exports its DISPLAY; further arguments go to Xvfb.
# The server picks a free display number itself, so tests can run side by side.
start_xvfb() {
  local size=$1
  shift
  : >"$WORK/display"
  Xvfb -displayfd 3 -screen 0 "${size}x${XVFB_DEPTH:-24}" -nolisten tcp -noreset "$@" 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  started "$XVFB_PID"
  for _ in $(seq 300); do
    [ "$(wc -l <"$WORK/display")" -ge 1 ] && break
    kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
  done
  local number
  number=$(head -n 1 "$WORK/display")
  [ -n "$number" ] || fail "Xvfb gave no display number"
  export DISPLAY=":$number"
}

# Starts a program in the background with its output in $WORK/NAME.out and
# NAME.err; sets LAUNCHED to its pid. With STOPPED=1 it waits stopped before
# it begins, so that a watcher can be set up with its pid.
launch() {
  local name=$1
  shift
  if [ "${STOPPED:-0}" = 1 ]; then
    (kill -STOP "$BASHPID" && exec "$@") >"$WORK/$name.out" 2>"$WORK/$name.err" &
  else
    "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  fi
  LAUNCHED=$!
  started "$LAUNCHED"
}

# Runs a command in the background and waits for it, so that a signal to the
# test ends it at once (bash runs its traps only between commands).
waiting() {
  "$@" &
  local pid=$!
  started "$pid"
  wait "$pid"
}

# Waits up to SECONDS for process PID to end; sets EXIT_CODE. Fails on timeout.
wait_exit() {
  local pid=$1 seconds=$2 what=${3:-the program}
  local deadline=$((SECONDS + seconds))
  while kill -0 "$pid" 2>/dev/null; do
    # A stopped process is never going to end by itself.
    [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = T ] && fail "$what is stopped"
    [ "$SECONDS" -ge "$deadline" ] && fail "$what did not end within $seconds s"
    sleep 0.1
  done
  wait "$pid"
  EXIT_CODE=$?
}

# Waits up to SECONDS for a line starting with WORD in FILE.
wait_line() {
  local file=$1 word=$2 seconds=$3 pid=${4:-}
  local deadline=$((SECONDS + seconds))
  until grep -q "^$word" "$file" 2>/dev/null; do
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && return 1
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# Keeps a copy of a failing screenshot beside the test's build files.
artifact() {
  if [ -n "${ARTIFACTS:-}" ] && [ -f "$1" ]; then
    mkdir -p "$ARTIFACTS"
    cp "$1" "$ARTIFACTS/$2"
    note "saved $ARTIFACTS/$2"
  fi
}
