#!/bin/bash
# bench/stitch's arguments: --help answers at once and does nothing else;
# a wrong argument is refused with its reason and exit 2 before anything is
# built or drawn. The script runs from a copy of the tree's shape whose
# scripts/build only leaves a mark, so that any build shows.
#
#   bench_arguments.sh BENCH_STITCH
set -u
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
failed=0
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/bench" "$tree/scripts" "$tree/build/bench"
cp "$1" "$tree/bench/stitch"
echo 'touch "$(dirname "$0")/../built"' >"$tree/scripts/build"
touch "$tree/not-a-program"

# Nothing built, drawn or made under build/bench.
untouched() { # case
  [ ! -e "$tree/built" ] || fail "$1: built the tree"
  [ -z "$(ls -A "$tree/build/bench")" ] || fail "$1: made $(ls "$tree/build/bench")"
  rm -f "$tree/built"
  rm -rf "${tree:?}"/build/bench/*
}

for question in --help "--quick --help" "--runs 3 --help"; do
  out=$(cd "$tree" && timeout 10 bash bench/stitch $question 2>"$tree/err")
  code=$?
  [ "$code" = 0 ] || fail "$question ended with $code"
  [[ $out == Usage:\ bash\ bench/stitch* ]] || fail "$question wrote '$out'"
  [ ! -s "$tree/err" ] || fail "$question said on stderr: $(cat "$tree/err")"
  untouched "$question"
done

# Each wrong argument and the reason it is refused for.
synopsis='Usage: bash bench/stitch [--quick] [--runs N] [--against HOLLOW-STITCH] [--sizes "WxH:STRIPS ..."]   (try --help)'
cases=(
  "--bogus|no option '--bogus'"
  "--runs|--runs needs a value"
  "--runs 0|--runs must be a whole number from 1 to 9999, not '0'"
  "--runs two|--runs must be a whole number from 1 to 9999, not 'two'"
  "--against|--against needs a value"
  "--against /nowhere/hollow-stitch|--against must be a program that can be run, not '/nowhere/hollow-stitch'"
  "--against not-a-program|--against must be a program that can be run, not '$tree/not-a-program'"
  "--sizes|--sizes needs a value"
  "--sizes 1920x1080|--sizes must be WxH:STRIPS entries, each side from 1 to 65535, not '1920x1080'"
  "--sizes 0x10:2|--sizes must be WxH:STRIPS entries, each side from 1 to 65535, not '0x10:2'"
  "--sizes 65536x10:2|--sizes must be WxH:STRIPS entries, each side from 1 to 65535, not '65536x10:2'"
  "--sizes 8x2:9|--sizes: 9 strips do not fit in 8 columns"
  "--quick extra|no option 'extra'"
)
for entry in "${cases[@]}"; do
  arguments=${entry%%|*} reason=${entry#*|}
  # Run from the tree's root, where a relative --against is looked for.
  err=$(cd "$tree" && timeout 10 bash bench/stitch $arguments 2>&1 >/dev/null)
  code=$?
  [ "$code" = 2 ] || fail "$arguments ended with $code, expected 2"
  [ "$err" = "bench/stitch: $reason"$'\n'"$synopsis" ] || fail "$arguments said: '$err'"
  untouched "$arguments"
done
err=$(cd "$tree" && bash bench/stitch --sizes "" 2>&1 >/dev/null)
[ "$err" = "bench/stitch: --sizes must name a picture at least"$'\n'"$synopsis" ] || fail "--sizes '' said: '$err'"
untouched "--sizes ''"
[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
