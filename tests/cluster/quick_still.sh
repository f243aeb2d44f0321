#!/bin/bash
# A still that answers the submission's questions at once, for the cases
# about what reaches Slurm rather than what the still measures: its
# --version is the real still's (REAL_STILL), a --check passes, and
# --strips N --costs lists N strips of equal width, each costing its width.
# Anything else goes to the real still.
size='' strips='' check=false
for argument; do
  case $argument in
    --size=*) size=${argument#--size=} ;;
    --strips=*) strips=${argument#--strips=} ;;
    --check) check=true ;;
  esac
done
$check && exit 0
if [ -n "$strips" ]; then
  width=${size%x*} height=${size#*x}
  for ((k = 0; k < strips; k++)); do
    left=$((k * width / strips)) right=$(((k + 1) * width / strips))
    echo "$left,0,$((right - left)),$height $((right - left))"
  done
  exit 0
fi
exec "$REAL_STILL" "$@"
