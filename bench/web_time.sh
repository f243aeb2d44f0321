#!/usr/bin/env bash
# Builds, then times the web page in a browser against hollow-still at the
# same size (bench/web_time.js, which reads the options); the table goes to
# stdout (Markdown), progress to stderr.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: bash bench/web_time.sh [--size WxH] [--runs N] [--browser NAME]
Builds with the tests (scripts/build: the tests' Node packages), then times
build/web/hollow.html in a browser on the system's GL driver against
build/hollow-still at the same size, whole process, runs alternating; prints a
Markdown table with the machine's load average (one minute) over the runs.
  --size WxH      picture size in pixels (default 480x270)
  --runs N        runs of each (default 3)
  --browser NAME  chromium (headless, the default) or firefox (on a private
                  X server)
  --help          print this and do nothing else
USAGE
}
for argument in "$@"; do
  [ "$argument" = --help ] && { usage; exit 0; }
done
cd "$(dirname "$0")/.."
bash scripts/build >&2
build=$PWD/build
mkdir -p "$build/bench/tmp"
NODE_PATH=$build/tests/web/node_modules HOLLOW_STILL=$build/hollow-still HOLLOW_PAGE=$build/web/hollow.html \
  HOLLOW_BENCH_TMP=$build/bench/tmp exec node bench/web_time.js "$@"
