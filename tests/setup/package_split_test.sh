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
# A machine with more packages than the two sets has files the run opens
# only because they are there (a configuration folder read whole, a library
# loaded where present). Those are told from files the run needs by drawing
# again, still and window host, with them hidden (without_files.sh): the run
# must end well with the same picture and open no other such file. Hiding a
# file the run does need, Mesa's EGL driver, must change that, or the
# hiding proves nothing.
#
#   package_split_test.sh      environment: SOURCE_DIR, BUILD_DIR, TEST_TMP, SCREEN_PROBE
set -u
export HOST_TEST_TMP=$TEST_TMP
source "$SOURCE_DIR/tests/harness/x_session.sh"

# Packages that only the tests use: the batch cluster's daemons, Wine, the
# browser and Node, the X server the host's tests start, the test framework
# and the package checker.
test_only="slurmctld slurmd slurm-client munge wine wine64 chromium nodejs npm xvfb xdotool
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

# --- What the build uses. ---
used=$WORK/build-used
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
opened() { sed -n 's/^[0-9]* *\(openat\|open\|execve\)(\([A-Z_]*, \)\{0,1\}"\([^"]*\)".* = [0-9].*/\3/p' "$@"; }
traced=(strace -f -qq -e trace=open,openat,execve -e signal=none)
size=64x36
# Draws the still as NAME.png, traced in NAME.trace; a command before it
# (without_files.sh) may run it. Sets EXIT_CODE.
draw_still() {
  local name=$1
  shift
  (cd "$WORK" && "$@" "${traced[@]}" -o "$WORK/$name.trace" "$BUILD_DIR/hollow-still" --size $size --output "$name.png") \
    >/dev/null 2>"$WORK/$name.err"
  EXIT_CODE=$?
}
# The window host on the private screen, Escape held from before it starts:
# it draws the picture once, shows it, and ends; traced in NAME.trace, and
# followed from another client, which compares the frame shown with the
# still's picture. Sets EXIT_CODE (the host's) and SHOWN (the follower's, 0
# when the frame was the still's picture).
show_host() {
  local name=$1
  shift
  "$SCREEN_PROBE" follow "$WORK/still.png" 600 >"$WORK/$name-follow.out" 2>"$WORK/$name-follow.err" &
  local follower=$!
  started "$follower"
  wait_line "$WORK/$name-follow.out" ready 60 "$follower" || fail "the window follower did not start"
  xdotool keydown Escape
  launch "$name" "$@" "${traced[@]}" -o "$WORK/$name.trace" "$BUILD_DIR/hollow"
  wait_exit "$LAUNCHED" 600 hollow
  local host=$EXIT_CODE
  xdotool keyup Escape
  wait_exit "$follower" 60 "the window follower"
  SHOWN=$EXIT_CODE
  EXIT_CODE=$host
}

draw_still still
[ "$EXIT_CODE" = 0 ] || fail "hollow-still did not draw under strace"
grep -q 'libEGL_mesa' "$WORK/still.trace" || fail "hollow-still did not load Mesa's EGL driver: was the trace read right?"
start_xvfb $size
show_host host
[ "$EXIT_CODE" = 0 ] || fail "the window host exited $EXIT_CODE under strace"
[ "$SHOWN" = 0 ] || fail "the window host did not show the still's picture under strace"
grep -q 'libGLX_mesa' "$WORK/host.trace" || fail "the window host did not load Mesa's GLX driver"

# --- Each used file's package. ---
# Inside the trees of the project or of this test, files are the project's own.
not_ours() { grep -v -e "^$SOURCE_DIR/" -e "^$BUILD_DIR/" -e "^$TEST_TMP/"; }
run_opened() { opened "$@" | not_ours | sort -u; }
# The regular files of the machine among the paths read. A link (a library's
# development name, a program's alternative) counts as well as the file it
# leads to.
machine_files() {
  local regular
  regular=$(mktemp "$WORK/regular.XXXXXX")
  sort -u | not_ours | while read -r file; do
    [ -f "$file" ] && echo "$file"
  done >"$regular"
  { cat "$regular"; xargs -r -d '\n' readlink -f <"$regular"; } | sort -u
}
# PACKAGES<tab>FILE for each file of the list FILES that a package installed.
dpkg_owners() {
  xargs -r -d '\n' dpkg-query -S <"$1" 2>/dev/null | grep -v '^diversion' | sed 's/: \//\t\//; s/:[a-z0-9]*\(,\|\t\)/\1/g'
}
# dpkg knows a file by the path its package gave, which on a merged /usr may
# be the other form of it: /lib for /usr/lib, or /usr/lib for /lib (bin and
# sbin alike).
other_form() { sed -n 's,^/usr/\(lib\|bin\|sbin\)/,/\1/,p; t; s,^/\(lib\|bin\|sbin\)/,/usr/\1/,p'; }
owners_of() {
  local files=$1 packages file
  dpkg_owners "$files" >"$files.owners"
  comm -23 "$files" <(cut -f2 "$files.owners" | sort -u) | other_form >"$files.other"
  if [ -s "$files.other" ]; then
    dpkg_owners "$files.other" | while IFS=$'\t' read -r packages file; do
      printf '%s\t%s\n' "$packages" "$(other_form <<<"$file")"
    done >>"$files.owners"
  fi
  cat "$files.owners"
}
# Every Debian machine has its essential and required packages.
everywhere=$(closure $(dpkg-query -W -f='${Essential} ${Priority} ${Package}\n' | awk '$1 == "yes" || $2 == "required" { print $3 }'))
# The files of the list FILES that the run set, what it pulls in and every
# Debian machine do not bring, one "FILE (from PACKAGES)" a line; a file of
# no package counts where a fresh machine has none, in /usr/local or /opt.
foreign() {
  local files=$1
  {
    owners_of "$files" | awk -F'\t' '
      NR == FNR { brought[$1] = 1; next }
      { n = split($1, packages, / *, */); for (i = 1; i <= n; i++) if (packages[i] in brought) next
        print $2 " (from " $1 ")" }' <(printf '%s\n' "$run_closure" "$everywhere") -
    comm -23 "$files" <(cut -f2 "$files.owners" | sort -u) | grep -e '^/usr/local/' -e '^/opt/' | sed 's/$/ (from no Debian package)/'
  } | sort
}
machine_files <"$used" >"$WORK/build-files"
run_opened "$WORK/still.trace" "$WORK/host.trace" >"$WORK/opened"
machine_files <"$WORK/opened" >"$WORK/run-files"
foreign "$WORK/build-files" >"$WORK/build-foreign"
[ ! -s "$WORK/build-foreign" ] || fail "the build uses files from packages the run set does not bring in:
$(cat "$WORK/build-foreign")"
foreign "$WORK/run-files" >"$WORK/run-foreign"

# --- Files the run opens only because they are there. ---
# Hidden, and the still's picture must change: hiding works here.
hiding=0
grep -m 1 -o '"[^"]*/libEGL_mesa\.so[^"]*"' "$WORK/still.trace" | tr -d '"' >"$WORK/needed"
mkdir "$WORK/scratch-control"
draw_still without-egl-driver bash "$SOURCE_DIR/tests/setup/without_files.sh" "$WORK/scratch-control" "$WORK/needed"
if [ "$EXIT_CODE" = 125 ]; then
  note "$(cat "$WORK/without-egl-driver.err")"
elif [ "$EXIT_CODE" = 0 ] && cmp -s "$WORK/still.png" "$WORK/without-egl-driver.png"; then
  fail "hollow-still drew the same picture with $(cat "$WORK/needed") hidden: hiding files does not work here"
else
  hiding=1
fi
# The paths of the list PATHS that are, or lead to, files of the list FOREIGN.
leading_to() {
  local paths=$1 foreign=$2 path
  sed 's/ (from .*//' "$foreign" >"$foreign.files"
  while read -r path; do
    grep -qxF -e "$path" -e "$(readlink -f "$path")" "$foreign.files" && echo "$path"
  done <"$paths"
}
if [ -s "$WORK/run-foreign" ]; then
  [ "$hiding" = 1 ] || fail "the run opens files from packages the run set does not bring in, and they cannot be hidden here to tell whether it needs them:
$(cat "$WORK/run-foreign")"
  # Without them the run may reach others of the kind (a fallback), or the
  # same through another path: those are hidden too, in a further round.
  for round in 1 2 3; do
    { leading_to "$WORK/opened" "$WORK/run-foreign"; cat "$WORK/run-foreign.files"; } | sort -u >"$WORK/hidden"
    mkdir "$WORK/scratch-still-$round" "$WORK/scratch-host-$round"
    draw_still "still-$round" bash "$SOURCE_DIR/tests/setup/without_files.sh" "$WORK/scratch-still-$round" "$WORK/hidden"
    [ "$EXIT_CODE" = 0 ] && cmp -s "$WORK/still.png" "$WORK/still-$round.png" ||
      fail "the run needs files from packages the run set does not bring in: without them hollow-still $(
        [ "$EXIT_CODE" = 0 ] && echo "drew another picture" || echo "failed (exit $EXIT_CODE)"):
$(cat "$WORK/run-foreign")"
    show_host "host-$round" bash "$SOURCE_DIR/tests/setup/without_files.sh" "$WORK/scratch-host-$round" "$WORK/hidden"
    [ "$EXIT_CODE" = 0 ] && [ "$SHOWN" = 0 ] ||
      fail "the run needs files from packages the run set does not bring in: without them the window host $(
        [ "$EXIT_CODE" = 0 ] && echo "did not show the still's picture" || echo "exited $EXIT_CODE"):
$(cat "$WORK/run-foreign")"
    run_opened "$WORK/still-$round.trace" "$WORK/host-$round.trace" >"$WORK/opened-$round"
    leaked=$(comm -12 "$WORK/opened-$round" "$WORK/hidden")
    [ -z "$leaked" ] || fail "files hidden from the run were opened all the same: hiding them does not work here:
$leaked"
    machine_files <"$WORK/opened-$round" >"$WORK/run-files-$round"
    foreign "$WORK/run-files-$round" | sort -u - "$WORK/run-foreign" >"$WORK/run-foreign.all"
    mv "$WORK/run-foreign.all" "$WORK/run-foreign"
    reached=$(leading_to "$WORK/opened-$round" "$WORK/run-foreign")
    [ -n "$reached" ] || break
    [ "$round" != 3 ] || fail "without the files before them, the run still reaches others from packages the run set does not bring in:
$reached"
    sort -u "$WORK/opened-$round" "$WORK/opened" -o "$WORK/opened"
  done
  note "opened only because they are there (the run draws the same picture without them):
$(cat "$WORK/run-foreign")"
fi

# --- Every package of the run set is needed: the build or the run uses its
# files, or without it the set would not bring in a package they use. ---
used_packages=$(cat "$WORK/build-files.owners" "$WORK/run-files.owners" | cut -f1 | tr ',' '\n' | tr -d ' ' | sort -u)
for package in $run_set; do
  in_list "$package" "$used_packages" && continue
  lost=$(comm -23 <(echo "$run_closure") <(closure $(grep -vxF "$package" <<<"$run_set")))
  [ -n "$(comm -12 <(echo "$lost") <(echo "$used_packages"))" ] ||
    fail "the run set holds $package, which it does not need: the build and the run use nothing that only it brings in"
done
echo "PASS: the run set brings in what the build and the run use ($(cat "$WORK/build-files" "$WORK/run-files" | sort -u | wc -l) files), and nothing only the tests use"
