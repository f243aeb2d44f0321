#!/usr/bin/env bash
# Builds, then times the web page in a browser against hollow-still
# at the same size (bench/web_time.js); the table goes to stdout (Markdown),
# progress to stderr. Pass --size WxH, --runs N and --browser NAME as wanted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build >&2
build=$PWD/build
mkdir -p "$build/bench/tmp"
NODE_PATH=$build/tests/web/node_modules HOLLOW_STILL=$build/hollow-still HOLLOW_PAGE=$build/web/hollow.html \
  HOLLOW_BENCH_TMP=$build/bench/tmp exec node bench/web_time.js "$@"
