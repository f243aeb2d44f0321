#!/bin/bash
# What both kinds of cluster-poster case use; sourced by their scripts.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The poster folder a submission printed in $work/out.
poster_folder() { sed -n 's/^poster: \(.*\) (cluster-poster --resume it to draw what is missing)$/\1/p' "$work/out"; }

# "ID:X,Y,W,H" for each strip ID given, from the poster's strips.txt.
regions_of() {
  local poster=$1 id
  shift
  for id; do echo "$id:$(sed -n "$((id + 1))p" "$poster/strips.txt")"; done
}
