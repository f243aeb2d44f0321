#!/bin/bash
# What the hollow-cluster-poster cases use; sourced by their scripts.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The poster folder a submission printed in $work/out.
poster_folder() { sed -n 's/^poster: \(.*\) (hollow-cluster-poster --resume it to draw what is missing)$/\1/p' "$work/out"; }

# "ID:X,Y,W,H" for each strip ID given, from the poster's strips.txt.
regions_of() {
  local poster=$1 id
  shift
  for id; do echo "$id:$(sed -n "$((id + 1))p" "$poster/strips.txt")"; done
}

# Draws the parts of the strips given into the poster's folder, with the
# real still.
draw_parts() {
  local poster=$1 size=$2 strip
  shift 2
  for strip in $(regions_of "$poster" "$@"); do
    "$REAL_STILL" --size "$size" --region "${strip#*:}" --output "$poster/part-${strip%%:*}.png" 2>/dev/null ||
      fail "hollow-still could not draw strip ${strip%%:*}"
  done
}

# The stand-ins for Slurm's clients (tests/cluster/standins/) first on PATH,
# keeping what they were asked in $STANDIN_DIR; a shared folder in $shared.
# Sets work, shared and the helpers below, and removes $work as the shell ends.
# REAL_STILL is the still; `quick_still` makes the command's a stand-in
# that answers at once (tests/cluster/quick_still.sh).
use_standins() {
  local here=$1 name=$2
  export REAL_STILL=$HOLLOW_STILL
  mkdir -p "$TEST_TMP"
  work=$(mktemp -d "$TEST_TMP/poster-$name.XXXXXX")
  shared=$work/shared
  mkdir "$shared"
  export STANDIN_DIR=$work/asked
  mkdir "$STANDIN_DIR"
  PATH=$here/standins:$PATH
  export HOLLOW_POLL_SECONDS="0.05 0.1"
  trap 'rm -rf "$work"' EXIT
}
quick_still() { export HOLLOW_STILL=$here/quick_still.sh; }

# The arguments of sbatch call N, one a line (none holds a newline unless the case says).
sbatch_call() { tr '\0' '\n' <"$STANDIN_DIR/sbatch-$1"; }
submissions() { find "$STANDIN_DIR" -maxdepth 1 -name 'sbatch-*' | wc -l; }
# The argument after WORD in sbatch call N.
sbatch_value() { sbatch_call "$1" | grep -A1 -xF -- "$2" | tail -n1; }

# poster ARGUMENT...: hollow-cluster-poster, its stdout in $work/out, stderr in $work/err;
# returns its exit status.
poster() {
  "$CLUSTER_POSTER" "$@" >"$work/out" 2>"$work/err"
}

# refused SAYS ARGUMENT...: exit 2, SAYS in the message and the hint to
# --help and nothing more, nothing submitted, nothing new left in $shared.
refused() {
  local says=$1 before
  shift
  before=$(ls -A "$shared")
  poster "$@"
  local code=$?
  [ "$code" = 2 ] || fail "'$*' ended with $code, expected 2: $(cat "$work/err")"
  grep -qF -- "$says" "$work/err" || fail "'$*' said: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" = 2 ] && [ "$(tail -n1 "$work/err")" = "Try 'hollow-cluster-poster --help'." ] ||
    fail "'$*' said more than its message and the hint: $(cat "$work/err")"
  [ "$(submissions)" = 0 ] || fail "'$*' submitted a job"
  [ "$(ls -A "$shared")" = "$before" ] || fail "'$*' left files: $(ls -A "$shared")"
}

# failed SAYS ARGUMENT...: exit 1, SAYS in what it said.
failed() {
  local says=$1
  shift
  poster "$@"
  local code=$?
  [ "$code" = 1 ] || fail "'$*' ended with $code, expected 1: $(cat "$work/err")"
  grep -qF -- "$says" "$work/err" || fail "'$*' said: $(cat "$work/err")"
}
