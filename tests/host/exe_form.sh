#!/bin/bash
# The form of build/hollow.exe, read with the cross toolchain's objdump: a
# 64-bit GUI program for Windows 6.0 or later, no run-time library (nothing
# imported beyond the four system DLLs, no TLS, no CRT sections), and an
# application manifest (resource type 24, id 1) that asks for the invoker's
# execution level without UI access and declares system DPI awareness.
#
#   exe_form.sh EXE OBJDUMP
set -u
EXE=$1
OBJDUMP=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ -f "$EXE" ] || fail "$EXE does not exist"
headers=$("$OBJDUMP" -p "$EXE") || fail "objdump cannot read $EXE"
sections=$("$OBJDUMP" -h "$EXE") || fail "objdump cannot read the sections of $EXE"

field() { awk -v name="$1" '$1 == name { print $2; exit }' <<<"$headers"; }

grep -q "file format pei-x86-64" <<<"$headers" || fail "not a PE file for x86-64"
[ "$(field Magic)" = 020b ] || fail "optional header magic $(field Magic), expected 020b (PE32+)"
[ "$(field Subsystem)" = 00000002 ] || fail "subsystem $(field Subsystem), expected 2 (Windows GUI)"
[ "$(field MajorSubsystemVersion)" = 6 ] || fail "subsystem major version $(field MajorSubsystemVersion), expected 6"
[ "$(field MinorSubsystemVersion)" = 0 ] || fail "subsystem minor version $(field MinorSubsystemVersion), expected 0"

dlls=$(awk '/DLL Name:/ { print toupper($3) }' <<<"$headers" | sort | tr '\n' ' ')
[ "$dlls" = "GDI32.DLL KERNEL32.DLL OPENGL32.DLL USER32.DLL " ] ||
  fail "imports from: $dlls; expected exactly GDI32 KERNEL32 OPENGL32 USER32"

# A run-time library brings thread-local storage callbacks and its own sections.
tls=$(awk '$1 == "Entry" && $2 == "9" { print $3 $4 }' <<<"$headers")
[ -n "$tls" ] && [ -z "${tls//0/}" ] || fail "the executable has a TLS directory"
for section in .CRT .tls .pdata .xdata .bss .data; do
  awk -v s="$section" '$2 == s { found = 1 } END { exit !found }' <<<"$sections" &&
    fail "the executable has a $section section"
done
grep -q "ExitProcess" <<<"$headers" || fail "ExitProcess is not imported"

# The resource tree: type 24 (0x18) > id 1 > one language > the leaf's address
# and size. The leaf's bytes are found through the .rsrc section's place in
# the file.
tree=$(sed -n '/The .rsrc Resource Directory section/,/Resources start at/p' <<<"$headers")
awk '/Type Table/ { getline; sub(",", "", $4); print $4; exit }' <<<"$tree" | grep -qx "0x000018" || fail "no manifest resource (type 24)"
awk '/Name Table/ { getline; sub(",", "", $4); print $4; exit }' <<<"$tree" | grep -qx "0x000001" || fail "the manifest resource is not id 1"
leaf=$(grep -m1 "Leaf: Addr:" <<<"$tree")
address=$(sed -E 's/.*Addr: (0x[0-9a-f]+),.*/\1/' <<<"$leaf")
size=$(sed -E 's/.*Size: (0x[0-9a-f]+),.*/\1/' <<<"$leaf")
read -r vma fileoffset < <(awk '$2 == ".rsrc" { print "0x" $4, "0x" $6 }' <<<"$sections")
[ -n "${vma:-}" ] || fail "no .rsrc section"
image_base=0x$(field ImageBase)
start=$((fileoffset + address - (vma - image_base)))
manifest=$(dd if="$EXE" bs=1 skip="$start" count=$((size)) status=none | tr -d '\0')
grep -q "<assembly" <<<"$manifest" || fail "the manifest resource is not an assembly manifest: $manifest"
level=$(grep -o '<requestedExecutionLevel[^>]*>' <<<"$manifest")
[ -n "$level" ] || fail "the manifest has no requestedExecutionLevel"
grep -q 'level="asInvoker"' <<<"$level" || fail "execution level is not asInvoker: $level"
grep -q 'uiAccess="false"' <<<"$level" || fail "uiAccess is not false: $level"
# System DPI awareness: the 2005 windowsSettings element inside the asm.v3
# application element. Without it a scaled display reports a smaller, virtual
# screen and stretches the picture.
settings=$(tr -d '\r\n' <<<"$manifest" |
  grep -oE '<application xmlns="urn:schemas-microsoft-com:asm\.v3">[[:space:]]*<windowsSettings>.*</windowsSettings>')
[ -n "$settings" ] || fail "the manifest has no asm.v3 application element with windowsSettings"
grep -qE '<dpiAware xmlns="http://schemas\.microsoft\.com/SMI/2005/WindowsSettings">[[:space:]]*true[[:space:]]*</dpiAware>' \
  <<<"$settings" || fail "the manifest does not declare dpiAware true in the 2005 WindowsSettings namespace: $settings"

echo "hollow.exe: PE32+, Windows GUI 6.0, imports $dlls, manifest asInvoker without UI access and DPI-aware, $(stat -c %s "$EXE") bytes"
