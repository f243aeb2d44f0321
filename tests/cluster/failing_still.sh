#!/bin/bash
# hollow-still, but failing for the band FAIL_BAND, as a node that breaks would.
if [ "${SLURM_ARRAY_TASK_ID:-}" = "$FAIL_BAND" ]; then
  echo "band $FAIL_BAND fails on purpose" >&2
  exit 1
fi
exec "$REAL_STILL" "$@"
