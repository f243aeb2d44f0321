#!/bin/bash
# hollow-stitch as the stitch job runs it, held where a case asks; markers
# in STANDIN_STATE, a folder every node sees.
#
#   HOLD_STITCH=1  on its first run the stitch writes its host to
#                  held-stitch and waits (up to 200 s) for release-stitch
#   REAL_STITCH    the stitcher that joins
set -u
# The checks the submission makes on the submitting host: the stitcher itself.
case ${1:-} in --check | --version | --verify) exec "$REAL_STITCH" "$@" ;; esac
if [ -n "${HOLD_STITCH:-}" ] && [ ! -e "$STANDIN_STATE/held-stitch" ]; then
  hostname >"$STANDIN_STATE/held-stitch"
  for _ in $(seq 2000); do
    [ -e "$STANDIN_STATE/release-stitch" ] && break
    sleep 0.1
  done
fi
exec "$REAL_STITCH" "$@"
