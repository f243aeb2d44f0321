#!/bin/bash
# build/hollow's command line on Linux: --help and --version answer without a
# display; anything else is refused with exit 2 before a window is tried.
#
#   command_line.sh HOLLOW VERSION
set -u
HOLLOW=$1
VERSION=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
out=$(env -u DISPLAY "$HOLLOW" --version) || fail "--version failed"
[ "$out" = "hollow $VERSION" ] || fail "--version says '$out'"
out=$(env -u DISPLAY "$HOLLOW" --help) || fail "--help failed"
grep -q "^usage: hollow$" <<<"$out" || fail "--help says: $out"
grep -q "Exit status: 0 after Escape" <<<"$out" || fail "--help does not list the exit codes: $out"
# argument | what the error names
while IFS='|' read -r arguments named; do
  read -ra words <<<"$arguments"
  err=$(env -u DISPLAY "$HOLLOW" "${words[@]}" 2>&1 >/dev/null)
  code=$?
  [ "$code" = 2 ] || fail "'$arguments' ended with $code, expected 2: $err"
  [ "$err" = "hollow: unknown argument '$named'"$'\n'"Try 'hollow --help'." ] || fail "'$arguments' said: $err"
done <<'CASES'
--fullscreen|--fullscreen
-x|-x
--version --help|--help
CASES
echo "PASS"
