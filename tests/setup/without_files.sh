#!/bin/bash
# Runs a command on this machine as it would be without some of its files:
# in a private mount namespace, each folder that holds one of them is covered
# by an empty tmpfs with a link to each of its other entries. Nothing outside
# the namespace changes, and it ends with the command.
#
#   without_files.sh SCRATCH LIST COMMAND [ARGUMENT...]
#     SCRATCH  an empty folder, covered in the namespace by the views of the
#              folders as they are
#     LIST     the files to hide, one absolute path a line
#
# Needs root, or user namespaces (then the command runs as root in one).
# Exit 125 where no private mount namespace can be made; otherwise the
# command's own exit status.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "Usage: without_files.sh SCRATCH LIST COMMAND [ARGUMENT...]" >&2
  exit 2
fi
if [ -z "${HOLLOW_WITHOUT_FILES:-}" ]; then
  namespace=(unshare --mount --propagation private)
  [ "$(id -u)" = 0 ] || namespace=(unshare --user --map-root-user --mount --propagation private)
  "${namespace[@]}" true 2>/dev/null ||
    { echo "without_files.sh: cannot make a private mount namespace here (${namespace[*]} failed)" >&2; exit 125; }
  HOLLOW_WITHOUT_FILES=1 exec "${namespace[@]}" bash "$0" "$@"
fi
unset HOLLOW_WITHOUT_FILES
scratch=$(readlink -f "$1") list=$2
shift 2

mount -t tmpfs without-files "$scratch"
# Each folder as it really is (its link resolved) with the names to hide in
# it; the shallowest first, so that a deeper one is reached through the
# links of the one above it.
while read -r file; do
  folder=$(readlink -f "$(dirname "$file")")
  printf '%s\t%s\n' "$folder" "$(basename "$file")"
done <"$list" | sort -u >"$scratch/hidden"
cut -f1 "$scratch/hidden" | uniq | awk -F/ '{ print NF "\t" $0 }' | sort -n | cut -f2 >"$scratch/folders"
view=0
while read -r folder; do
  view=$((view + 1))
  mkdir "$scratch/$view" "$scratch/$view.links"
  mount --bind "$folder" "$scratch/$view"
  # The links are made beside it and moved over the folder in one step: the
  # tools run here may need libraries from the folder itself.
  mount -t tmpfs -o mode="$(stat -c %a "$folder")" without-files "$scratch/$view.links"
  awk -F'\t' -v folder="$folder" '$1 == folder { print $2 }' "$scratch/hidden" >"$scratch/$view.names"
  find "$scratch/$view/" -mindepth 1 -maxdepth 1 -printf '%f\n' | grep -vxF -f "$scratch/$view.names" |
    sed "s|^|$scratch/$view/|" | xargs -r -d '\n' ln -s -t "$scratch/$view.links"
  mount --move "$scratch/$view.links" "$folder"
done <"$scratch/folders"
exec "$@"
