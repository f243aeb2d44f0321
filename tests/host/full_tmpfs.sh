# A file system with no byte left, for the shader cache's folder; sourced
# by the host's case scripts after the X session.
#
#   make_full_tmpfs   mounts a 64 KiB tmpfs at $WORK/full and fills it; ends
#                     the test with 77 where it cannot (not root, no mount)
#   unmount_full      unmounts it again, if it is there; the case's end
#                     calls it before the session's clean-up

make_full_tmpfs() {
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: a full tmpfs of the test's own needs root to mount" >&2
    exit 77
  fi
  mkdir "$WORK/full"
  if ! mount -t tmpfs -o size=64k hollow-full-cache "$WORK/full" 2>"$WORK/mount.log"; then
    echo "SKIP: cannot mount a tmpfs here: $(cat "$WORK/mount.log")" >&2
    exit 77
  fi
  cat /dev/zero >"$WORK/full/filling" 2>/dev/null
}

unmount_full() {
  if mountpoint -q "$WORK/full" 2>/dev/null; then umount "$WORK/full"; fi
}
