#!/bin/bash
# Every command's answers to --help and --version, and the still's listings of
# devices and strips: exit 0 once written; where they cannot be written, the
# reason on stderr and exit 1, as for any output.
#
#   answers.sh HOLLOW HOLLOW_STILL HOLLOW_STITCH HOLLOW_CLUSTER_POSTER
set -u
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
failed=0
for program in "$@"; do
  name=$(basename "$program")
  questions=(--help --version)
  [ "$name" = hollow-still ] && questions+=(--list-devices "--size 16x9 --strips 1" "--size 16x9 --strips 2")
  for question in "${questions[@]}"; do
    # written: the whole answer, nothing on stderr
    out=$(env -u DISPLAY "$program" $question 2>/dev/null) || fail "$name $question ended with $? on a pipe"
    [ -n "$out" ] || fail "$name $question wrote nothing"
    # not written: a device that takes no bytes
    err=$(env -u DISPLAY "$program" $question 2>&1 >/dev/full)
    code=$?
    [ "$code" = 1 ] || fail "$name $question >/dev/full ended with $code, expected 1"
    [ "$err" = "$name: cannot write to standard output: No space left on device" ] ||
      fail "$name $question >/dev/full said: '$err'"
  done
done
[ "$failed" = 0 ] && echo "PASS"
exit "$failed"
