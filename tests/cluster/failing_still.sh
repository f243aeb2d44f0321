#!/bin/bash
# hollow-still, but failing for the strip FAIL_STRIP, as a node that breaks would.
if [ "${SLURM_ARRAY_TASK_ID:-}" = "$FAIL_STRIP" ]; then
  echo "strip $FAIL_STRIP fails on purpose" >&2
  exit 1
fi
exec "$REAL_STILL" "$@"
