#!/bin/bash
# The run set of scripts/packages.txt against what building and showing the
# picture really use. The files the build and the run touch are found where
# they leave their traces (the cache of a fresh configure with the run's
# options, the compilers' dependency files and the link lines of every
# target but the tests', the files hollow-still opens while it draws and
# those the window host opens on an X server), each is resolved to the Debian
# package that installed it, and that package must be in the run set or be
# pulled in by it (or be on every Debian machine). The run set must bring in
# none of the packages only the tests use, and every package in it must be
# used.
#
#   package_split_test.sh      environment: SOURCE_DIR, BUILD_DIR, TEST_TMP
set -u
export HOST_TEST_TMP=$TEST_TMP
source "$SOURCE_DIR/tests/harness/x_session.sh"

# Packages that only the tests use: the batch cluster's daemons, Wine, the
# browser and Node, the X server the host's tests start, the test framework
# and the package checker.
test_only="slurmctld slurmd slurm-client munge wine wine64 chromium nodejs npm xvfb xdotool x11-apps
           strace libgtest-dev glslang-tools lintian"

run_set=$(bash "$SOURCE_DIR/scripts/install-deps" --list run) || fail "install-deps --list run failed"
[ -n "$run_set" ] || fail "the run set is empty"
test_set=$(bash "$SOURCE_DIR/scripts/install-deps" --list test) || fail "install-deps --list test failed"

for package in $run_set; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "$package of the run set is not installed here (bash scripts/install-deps run installs it)"
done

# The installed packages that installing PACKAGES... brings in, them included.
# Where a dependency has alternatives, every installed one counts.
closure() {
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
    --no-breaks --no-replaces --no-enhances "$@" 2>/dev/null | grep -v '^[ <]' | sed 's/:.*//' | sort -u
}
in_list() { grep -qxF "$1" <<<"$2"; }

# --- The run set brings in nothing only the tests use. ---
run_closure=$(closure $run_set)
for package in $test_only $(comm -13 <(sort <<<"$run_set") <(sort <<<"$test_set")); do
  in_list "$package" "$run_closure" && fail "the run set brings in $package, which only the tests use"
done

# --- What the build and the run use. ---
used=$WORK/used-files
: >"$used"
absolute_words() { tr ' \t' '\n\n' | sed 's/[\\:]$//' | grep '^/' ; }

# A fresh configure with the run's options: it must work, and its cache names
# the programs the build runs (compilers, linker, archiver, make, CMake and
# the project's own), as does the Windows host's build. The libraries it
# found are taken from the link lines instead: some are found and never used.
run_tree=$WORK/run-tree
cmake -S "$SOURCE_DIR" -B "$run_tree" -DCMAKE_BUILD_TYPE=Release -DHOLLOW_BUILD_TESTS=OFF >"$WORK/configure.out" 2>&1 ||
  { cat "$WORK/configure.out" >&2; fail "configuring with the run's options failed"; }
programs='^\(CMAKE_[A-Z]*_COMPILER\|CMAKE_COMMAND\|CMAKE_MAKE_PROGRAM\|CMAKE_AR\|CMAKE_RANLIB\|CMAKE_LINKER\|HOLLOW_[A-Z0-9_]*\)'
sed -n "s/$programs:[A-Z]*=\(\/.*\)/\2/p" "$run_tree/CMakeCache.txt" >>"$used"
if grep -qx 'HOLLOW_BUILD_WINDOWS:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  sed -n "s/$programs:[A-Z]*=\(\/.*\)/\2/p" "$BUILD_DIR/windows/CMakeCache.txt" >>"$used"
  grep -q 'mingw32-windres$' "$used" || fail "the programs of the Windows host's build were not found in $BUILD_DIR/windows"
fi

# Every header a target but the tests' was compiled with (the Windows host's
# build included), and every library on their link lines.
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$BUILD_DIR/CMakeCache.txt")
[ "$generator" = "Unix Makefiles" ] || {
  echo "SKIP: the build tree was made by $generator; this test reads the dependency files of Unix Makefiles"
  exit 77
}
find "$BUILD_DIR" -path "$BUILD_DIR/tests" -prune -o \
     \( -name '*.o.d' -o -name '*.obj.d' -o -name compiler_depend.make -o -name depend.make \) -type f -print |
  xargs cat | absolute_words >>"$used"
grep -q '^/usr/include/' "$used" || fail "no compiler dependency files name a system header: is $BUILD_DIR built?"
while read -r link; do
  tree=$BUILD_DIR
  [[ $link == "$BUILD_DIR/windows/"* ]] && tree=$BUILD_DIR/windows
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$tree/CMakeCache.txt")
  absolute_words <"$link" >>"$used"
  for library in $(grep -o -- '-l[A-Za-z0-9_+.-]*' "$link" | cut -c3-); do
    "$compiler" -print-file-name="lib$library.so" -print-file-name="lib$library.a" | grep '^/' >>"$used"
  done
done < <(find "$BUILD_DIR" -path "$BUILD_DIR/tests" -prune -o \( -name link.txt -o -name linkLibs.rsp \) -type f -print)

# The files the commands open while they draw: the GL driver with them.
opened() { sed -n 's/^[0-9]* *\(openat\|open\|execve\)(\([A-Z_]*, \)\{0,1\}"\([^"]*\)".* = [0-9].*/\3/p' "$1"; }
(cd "$WORK" && strace -f -qq -e trace=open,openat,execve -e signal=none -o "$WORK/still.trace" \
   "$BUILD_DIR/hollow-still" --size 16x9 --output still.png) 2>"$WORK/still.err" ||
  fail "hollow-still did not draw under strace"
opened "$WORK/still.trace" >>"$used"
grep -q 'libEGL_mesa' "$WORK/still.trace" || fail "hollow-still did not load Mesa's EGL driver: was the trace read right?"
# The window host on a small private screen, Escape held from before it
# starts: it draws the picture once, shows it, and ends.
start_xvfb 64x36
xdotool keydown Escape
launch hollow strace -f -qq -e trace=open,openat,execve -e signal=none -o "$WORK/host.trace" "$BUILD_DIR/hollow"
wait_exit "$LAUNCHED" 600 hollow
xdotool keyup Escape
[ "$EXIT_CODE" = 0 ] || fail "the window host exited $EXIT_CODE under strace"
# libX11 loads libXcursor (and libXrender, which it needs) when it makes a
# cursor, if they are there, and does without them otherwise.
opened "$WORK/host.trace" | grep -v -e '/libXcursor\.so' -e '/libXrender\.so' >>"$used"
grep -q 'libGLX_mesa' "$WORK/host.trace" || fail "the window host did not load Mesa's GLX driver"

# --- Each used file's package. ---
# Inside the trees of the project or of this test, files are the project's own.
# A link (a library's development name, a program's alternative) counts as
# well as the file it leads to.
sort -u "$used" | grep -v -e "^$SOURCE_DIR/" -e "^$BUILD_DIR/" -e "^$TEST_TMP/" | while read -r file; do
  [ -f "$file" ] && { echo "$file"; readlink -f "$file"; }
done | sort -u >"$WORK/files"
# dpkg knows a file by the path its package gave, which on a merged /usr may
# be the /lib, /bin or /sbin form of it.
owners() {
  dpkg-query -S "$@" 2>/dev/null | grep -v '^diversion' | sed 's/: \//\t\//; s/:[a-z0-9]*\(,\|\t\)/\1/g'
}
owners $(cat "$WORK/files") >"$WORK/owners"
cut -f2 "$WORK/owners" | sort -u >"$WORK/owned"
comm -23 "$WORK/files" "$WORK/owned" | sed -n 's,^/usr/\(lib\|bin\|sbin\)/,/\1/,p' >"$WORK/unmerged"
if [ -s "$WORK/unmerged" ]; then
  owners $(cat "$WORK/unmerged") | sed 's,\t/,\t/usr/,' >>"$WORK/owners"
fi
cut -f2 "$WORK/owners" | sort -u >"$WORK/owned"
# A fresh machine has nothing in /usr/local or /opt.
local_files=$(comm -23 "$WORK/files" "$WORK/owned" | grep -e '^/usr/local/' -e '^/opt/')
[ -z "$local_files" ] || fail "the build or the run uses files that no Debian package installs:
$local_files"

# Every Debian machine has its essential and required packages.
everywhere=$(closure $(dpkg-query -W -f='${Essential} ${Priority} ${Package}\n' | awk '$1 == "yes" || $2 == "required" { print $3 }'))
missing=$(while IFS=$'\t' read -r packages file; do
  found=0
  for package in ${packages//,/ }; do
    in_list "$package" "$run_closure" && found=1
    in_list "$package" "$everywhere" && found=1
  done
  [ "$found" = 1 ] || echo "$file (from $packages)"
done <"$WORK/owners")
[ -z "$missing" ] || fail "the build or the run uses files from packages the run set does not bring in:
$missing"

# --- Every package of the run set is needed: the build or the run uses its
# files, or without it the set would not bring in a package they use. ---
used_packages=$(cut -f1 "$WORK/owners" | tr ',' '\n' | tr -d ' ' | sort -u)
for package in $run_set; do
  in_list "$package" "$used_packages" && continue
  lost=$(comm -23 <(echo "$run_closure") <(closure $(grep -vxF "$package" <<<"$run_set")))
  [ -n "$(comm -12 <(echo "$lost") <(echo "$used_packages"))" ] ||
    fail "the run set holds $package, which it does not need: the build and the run use nothing that only it brings in"
done
echo "PASS: the run set brings in what the build and the run use ($(wc -l <"$WORK/files") files), and nothing only the tests use"
