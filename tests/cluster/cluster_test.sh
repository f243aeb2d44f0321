#!/bin/bash
# scripts/cluster-poster on a private single-node Slurm cluster started for the
# case and stopped at its end, however it ends.
#
#   cluster_test.sh CASE
#   environment: CLUSTER_POSTER, HOLLOW_STILL, HOLLOW_STITCH, TEST_TMP
#
# Cases:
#   poster       320x180 at 2x2 samples in 4 strips: the picture is byte for
#                byte the one hollow-still writes on one machine.
#   failed_strip 160x90 at 2x2 samples in 4 strips, strip 2 failing: no
#                picture, the stitch job fails naming the missing columns.
#   usage        bad arguments, refused with exit 2 before anything is
#                submitted (no cluster needed).
set -u
CASE=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$TEST_TMP"
work=$(mktemp -d "$TEST_TMP/cluster-$CASE.XXXXXX")
mkdir "$work/shared"

if [ "$CASE" = usage ]; then
  # arguments | what the one line says
  while IFS='|' read -r arguments says; do
    read -ra words <<<"$arguments"
    "$CLUSTER_POSTER" "${words[@]}" >"$work/out" 2>"$work/err"
    code=$?
    [ "$code" = 2 ] || fail "'$arguments' ended with $code, expected 2: $(cat "$work/err")"
    grep -qF -- "$says" "$work/err" || fail "'$arguments' said: $(cat "$work/err")"
    [ -z "$(ls -A "$work/shared")" ] || fail "'$arguments' left files: $(ls -A "$work/shared")"
  done <<CASES
--size 320x180|--folder DIR is needed
--size 320 --folder $work/shared|--size must be WIDTHxHEIGHT
--size 65536x10 --folder $work/shared|--size must be WIDTHxHEIGHT with two whole numbers from 1 to 65535
--size 320x180\$(touch${work}/shared/x) --folder $work/shared|--size must be
--size 320x180 --samples 17 --folder $work/shared|--samples must be a whole number from 1 to 16, not '17'
--size 320x180 --depth 12 --folder $work/shared|--depth must be 8 or 16, not '12'
--size 320x180 --strips 0 --folder $work/shared|--strips must be a whole number from 1 to the picture's width (320)
--size 320x180 --strips 321 --folder $work/shared|--strips must be
--size 320x180 --folder $work/nowhere|--folder '$work/nowhere' is not a folder you can write in
--size 320x180 --folder $work/shared --output $work/nowhere/p.png|the folder of --output '$work/nowhere/p.png' does not exist
--size 320x180 --folder $work/shared --frobnicate|unknown argument '--frobnicate'
--size|--size needs a value
CASES
  "$CLUSTER_POSTER" --help >"$work/out" || fail "--help failed"
  grep -q "^usage: cluster-poster --size WxH --folder DIR" "$work/out" || fail "--help says: $(cat "$work/out")"
  rm -rf "$work"
  echo "PASS: usage"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the private Slurm cluster needs root (slurmd runs jobs as their users)"
  exit 77
fi
source "$here/slurm_cluster.sh"
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP
start_cluster "$work/cluster" || fail "the cluster did not start"
# A stuck job ends the case well before CTest would kill it, daemons and all.
wait_seconds=600

case $CASE in
  poster)
    timeout $wait_seconds "$CLUSTER_POSTER" --size 320x180 --samples 2 --strips 4 --folder "$work/shared" --wait \
      >"$work/submit.out" 2>"$work/submit.err" || fail "cluster-poster failed (124: no picture within $wait_seconds s): $(cat "$work/submit.err")"
    grep -q "^strips: job array [0-9]*, 4 tasks" "$work/submit.out" || fail "no job array named: $(cat "$work/submit.out")"
    grep -q "^stitch: job [0-9]*" "$work/submit.out" || fail "no stitch job named: $(cat "$work/submit.out")"
    grep -qx "picture: $work/shared/picture.png" "$work/submit.out" || fail "the picture's place is not named"
    "$HOLLOW_STILL" --size 320x180 --samples 2 --output "$work/one-machine.png" 2>/dev/null || fail "hollow-still failed"
    cmp "$work/shared/picture.png" "$work/one-machine.png" || fail "the cluster's picture is not the one machine's"
    ls "$work"/shared/hollow-poster.*/part-*.png >/dev/null 2>&1 && fail "the parts were not removed after stitching"
    ;;
  failed_strip)
    FAIL_STRIP=2 REAL_STILL=$HOLLOW_STILL HOLLOW_STILL=$here/failing_still.sh \
      timeout $wait_seconds "$CLUSTER_POSTER" --size 160x90 --samples 2 --strips 4 --folder "$work/shared" --wait \
      >"$work/submit.out" 2>"$work/submit.err"
    code=$?
    [ "$code" = 1 ] || fail "cluster-poster ended with $code, expected 1: $(cat "$work/submit.err")"
    # Strip 2 of 4 holds the columns 80 to 119 of 160.
    grep -q "missing 80,0,40,90\." "$work/submit.err" || fail "the missing strip is not named: $(cat "$work/submit.err")"
    grep -q "JobState=FAILED" "$work/submit.err" || fail "the stitch job did not fail: $(cat "$work/submit.err")"
    [ -z "$(ls -A "$work/shared" | grep -v '^hollow-poster\.')" ] || fail "something stands beside the jobs' folder: $(ls -A "$work/shared")"
    ;;
  *) fail "no case $CASE" ;;
esac
stop_cluster
rm -rf "$work"
echo "PASS: $CASE"
