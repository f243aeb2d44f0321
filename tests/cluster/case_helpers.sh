#!/bin/bash
# What both kinds of cluster-poster case use; sourced by their scripts.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The poster folder a submission printed in $work/out.
poster_folder() { sed -n 's/^poster: \(.*\) (cluster-poster --resume it to draw what is missing)$/\1/p' "$work/out"; }
