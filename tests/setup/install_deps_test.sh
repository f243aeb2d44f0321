#!/bin/bash
# scripts/install-deps, build, run and test on pretend machines: stand-ins for
# apt-get, dpkg, dpkg-query, systemctl, update-rc.d, invoke-rc.d, id, cmake
# and ctest come first on PATH and write down what they were asked, and the
# rest of PATH is a folder of links to the machine's ordinary tools, less its
# package and service tools, sudo and su. The policy-rc.d, systemd's run
# folder and install-deps' state are looked for under a folder of the test's
# (HOLLOW_SYSTEM_ROOT). Nothing is installed and no service is touched.
#
#   install_deps_test.sh       environment: SOURCE_DIR, TEST_TMP
#
# Each case is a machine (what is installed, whether systemd runs, whether it
# has a policy-rc.d of its own, what an earlier run left) and the exact calls
# the scripts must make.
set -u
mkdir -p "$TEST_TMP"
work=$(mktemp -d "$TEST_TMP/install-deps.XXXXXX")
# A stand-in apt-get that waits goes on when its machine's folder is gone.
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
real_policy=/usr/sbin/policy-rc.d
real_policy_before=$(stat -c '%i %s %Y %a' "$real_policy" 2>/dev/null || echo absent)

# The machine's ordinary tools, by link.
tools=$work/tools
mkdir "$tools"
for dir in /usr/bin /bin /usr/sbin /sbin; do
  find "$dir/" -maxdepth 1 \( -type f -o -type l \) \
    ! -name 'apt*' ! -name 'dpkg*' ! -name 'deb-systemd-*' ! -name systemctl ! -name update-rc.d \
    ! -name invoke-rc.d ! -name policy-rc.d ! -name sudo ! -name su ! -name cmake ! -name ctest \
    -exec ln -s -t "$tools" {} + 2>/dev/null
done

# A small list in the project's form; the batch packages ship services.
fixture_list() {
  cat <<'LIST'
# Packages in two sets.
[run]
compiler
# The driver.
gl-driver

[test]
batch-daemon
batch-auth
browser
LIST
}
fixture_packages="compiler gl-driver batch-daemon batch-auth browser"
# What each package installs, as dpkg -L lists it.
files_of() {
  case $1 in
    batch-daemon) printf '%s\n' /usr/sbin/batch-daemon /lib/systemd/system/batch-daemon.service /etc/init.d/batch-daemon ;;
    # A unit under /usr/lib and a template unit, no init script.
    batch-auth) printf '%s\n' /usr/sbin/batch-auth /usr/lib/systemd/system/batch-auth.service /usr/lib/systemd/system/batch-auth@.service ;;
    # The Debian batch cluster's packages.
    slurmctld | slurmd | munge) printf '%s\n' "/usr/sbin/$1" "/lib/systemd/system/$1.service" "/etc/init.d/$1" ;;
    *) echo "/usr/bin/$1" ;;
  esac
}

# The project's scripts a machine holds, each at its place in the tree.
machine_scripts="scripts/install-deps scripts/build scripts/run scripts/test scripts/release
                 scripts/remake-reference scripts/remake-web-screenshot
                 bench/run bench/progress bench/present-cpu bench/web_time.sh
                 bench/strips bench/cost-map bench/balance bench/posters"

# A fresh machine in $machine: stand-ins, an empty package database, and the
# project's scripts with the small list.
#   installed   one line a package: NAME|PROVIDES|STATUS (installed if none)
#   calls       what the stand-ins were asked, in order
# The stand-in apt-get installs the packages it is given (the first
# APT_INSTALLS of them), then with APT_WAITS waits until the file go-on is
# there, then with APT_FAILS fails as apt-get does (100). Where it runs it
# asks the policy-rc.d about starting batch-daemon, as a postinst would.
make_machine() {
  machine=$work/$1
  mkdir -p "$machine/bin" "$machine/root/usr/sbin" "$machine/scripts" "$machine/bench" "$machine/build"
  : >"$machine/installed"
  : >"$machine/calls"
  local script tool
  for script in $machine_scripts; do cp "$SOURCE_DIR/$script" "$machine/$script"; done
  fixture_list >"$machine/scripts/packages.txt"
  for tool in apt-get dpkg dpkg-query systemctl update-rc.d invoke-rc.d id cmake ctest cpack npm node Xvfb; do
    cat >"$machine/bin/$tool" <<STANDIN
#!/bin/bash
machine='$machine'
$(declare -f files_of)
STANDIN
  done
  cat >>"$machine/bin/apt-get" <<'STANDIN'
echo "apt-get $*" >>"$machine/calls"
[ "$1" = install ] || exit 0
echo "$$ $PPID" >"$machine/apt-ids"
# What invoke-rc.d would hear when a package's postinst starts its service.
policy=$HOLLOW_SYSTEM_ROOT/usr/sbin/policy-rc.d
if [ -x "$policy" ]; then
  "$policy" batch-daemon start >/dev/null 2>&1
  echo "policy-rc.d batch-daemon start: $?" >>"$machine/calls"
else
  echo "no policy-rc.d" >>"$machine/calls"
fi
count=0
for package in "$@"; do
  case $package in -*|install) continue ;; esac
  [ "$count" -lt "${APT_INSTALLS:-99}" ] || break
  echo "$package||" >>"$machine/installed"
  count=$((count + 1))
done
if [ -n "${APT_WAITS:-}" ]; then
  : >"$machine/in-apt"
  until [ -e "$machine/go-on" ] || [ ! -d "$machine" ]; do sleep 0.05; done
fi
[ -z "${APT_FAILS:-}" ] || exit 100
STANDIN
  cat >>"$machine/bin/dpkg-query" <<'STANDIN'
# -W -f=FORMAT [PACKAGE]: the status of one package, or every package's provides.
[ -z "${DPKG_BROKEN:-}" ] || { echo "dpkg-query: error: parsing file '/var/lib/dpkg/status'" >&2; exit 2; }
case $2 in
  *Provides*) awk -F'|' '$3 == "" || $3 == "install ok installed" { print "ii |" $2 }' "$machine/installed" ;;
  *) line=$(grep "^$3|" "$machine/installed" | tail -n 1)
     [ -n "$line" ] || exit 1
     status=${line#*|*|}
     printf '%s' "${status:-install ok installed}" ;;
esac
STANDIN
  cat >>"$machine/bin/dpkg" <<'STANDIN'
[ "$1" = -L ] && grep -q "^$2|" "$machine/installed" && files_of "$2"
STANDIN
  cat >>"$machine/bin/id" <<'STANDIN'
echo "${PRETEND_UID:-0}"
STANDIN
  for tool in systemctl update-rc.d invoke-rc.d cmake ctest cpack npm node Xvfb; do
    echo "echo \"$tool \$*\" >>\"\$machine/calls\"" >>"$machine/bin/$tool"
  done
  for tool in hollow hollow-still; do
    printf '#!/bin/bash\necho "build/%s${*:+ $*}" >>%q\n' "$tool" "$machine/calls" >"$machine/build/$tool"
  done
  chmod +x "$machine/bin/"* "$machine/build/"*
}
installed_before() { echo "$1|${2:-}|${3:-}" >>"$machine/installed"; }
systemd_runs() { mkdir -p "$machine/root/run/systemd/system"; }
sudo_installed() { printf '#!/bin/bash\necho "sudo $*" >>%q\n' "$machine/calls" >"$machine/bin/sudo"; chmod +x "$machine/bin/sudo"; }
state_of() { cat "$machine/root/var/lib/hollow/install-deps/$1" 2>/dev/null; }

# Runs a script of the machine's (scripts/install-deps unless SCRIPT names
# another path in it) with ARGUMENTS; sets status and keeps stdout and stderr
# in $machine/out and err.
on_machine() {
  PATH="$machine/bin:$tools" HOLLOW_SYSTEM_ROOT="$machine/root" \
    bash "$machine/${SCRIPT:-scripts/install-deps}" "$@" >"$machine/out" 2>"$machine/err" </dev/null
  status=$?
}
install_deps() { SCRIPT=scripts/install-deps on_machine "$@"; }
# The same in the background in a process group of its own (as a command at
# a terminal), until its apt-get is under way; sets started.
install_deps_until_apt() {
  rm -f "$machine/in-apt" "$machine/go-on"
  set -m
  PATH="$machine/bin:$tools" HOLLOW_SYSTEM_ROOT="$machine/root" APT_WAITS=1 \
    bash "$machine/scripts/install-deps" "$@" >"$machine/out" 2>"$machine/err" </dev/null &
  started=$!
  set +m
  local _
  for _ in $(seq 200); do [ -e "$machine/in-apt" ] && return 0; sleep 0.05; done
  case_fail "install-deps did not reach apt-get"
}
# Waits for process PID, not a child of the test's, to end (a zombie has).
wait_gone() {
  local _
  for _ in $(seq 200); do
    ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z' || return 0
    sleep 0.05
  done
  case_fail "process $1 did not end"
}
# Lets the waiting apt-get go on, and waits for it to end.
apt_goes_on() {
  : >"$machine/go-on"
  wait_gone "$(cut -d' ' -f1 "$machine/apt-ids")"
}

case_fail() {
  echo "FAIL: $case: $*" >&2
  [ -s "$machine/err" ] && { echo "--- the script said:" >&2; cat "$machine/err" >&2; }
  failures=$((failures + 1))
}
expect_status() { [ "$status" = "$1" ] || case_fail "exit status $status, expected $1"; }
expect_calls() {
  local expected
  expected=$(cat)
  [ "$(cat "$machine/calls")" = "$expected" ] ||
    case_fail "the calls differ from the expected ones:
$(diff <(echo "$expected") "$machine/calls")"
}
expect_no_policy_left() {
  [ ! -e "$machine/root/usr/sbin/policy-rc.d" ] || case_fail "a policy-rc.d was left behind: $(cat "$machine/root/usr/sbin/policy-rc.d")"
}
expect_said() { grep -qF -- "$1" "$machine/err" || case_fail "stderr does not say '$1'"; }
expect_not_said() { ! grep -qF -- "$1" "$machine/err" || case_fail "stderr says '$1'"; }
expect_state() {
  [ "$(state_of "$1" | tr '\n' ' ')" = "$2" ] || case_fail "$1 holds '$(state_of "$1" | tr '\n' ' ')', expected '$2'"
}
# What the policy-rc.d there answers a service start now, from outside any run.
policy_answer() { "$machine/root/usr/sbin/policy-rc.d" batch-daemon start >/dev/null 2>&1; echo $?; }

install_line="apt-get install -y -q --no-install-recommends"
# What installing the whole test set on a fresh machine asks apt-get.
test_set_install="apt-get update -q
$install_line $fixture_packages"
# Its services, left off under systemd.
test_set_left_off="systemctl disable --now batch-daemon.service
systemctl disable --now batch-auth.service"

# --- the cases ---
case=fresh_systemd
make_machine $case
systemd_runs
install_deps test
expect_status 0
expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 101
$test_set_left_off
CALLS
expect_no_policy_left
expect_state brought-in "$fixture_packages "
expect_state pending ""

case=fresh_without_systemd
make_machine $case
install_deps test
expect_status 0
expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 101
update-rc.d batch-daemon disable
invoke-rc.d batch-daemon stop
systemctl disable batch-auth.service
CALLS
expect_no_policy_left

# The machine's own policy lets services start: it stays as it was, and the
# daemons that started are stopped and disabled afterwards. A link is the
# machine's own too, a dangling one included: never written through.
for own in file link dangling_link; do
  case=own_policy_kept_$own
  make_machine $case
  systemd_runs
  admin=$machine/root/etc/admin-policy
  mkdir -p "$machine/root/etc"
  printf '#!/bin/sh\n# the administrator'"'"'s\nexit 0\n' >"$admin"
  chmod 755 "$admin"
  case $own in
    file) mv "$admin" "$machine/root/usr/sbin/policy-rc.d" ;;
    link) ln -s "$admin" "$machine/root/usr/sbin/policy-rc.d" ;;
    dangling_link) rm "$admin"; ln -s "$admin" "$machine/root/usr/sbin/policy-rc.d" ;;
  esac
  cp -P -p "$machine/root/usr/sbin/policy-rc.d" "$machine/policy-before"
  install_deps test
  expect_status 0
  asked="policy-rc.d batch-daemon start: 0"
  [ $own = dangling_link ] && asked="no policy-rc.d"
  expect_calls <<CALLS
$test_set_install
$asked
$test_set_left_off
CALLS
  if [ $own = file ]; then
    cmp -s "$machine/policy-before" "$machine/root/usr/sbin/policy-rc.d" || case_fail "the machine's own policy-rc.d was changed"
    [ "$(stat -c %a "$machine/root/usr/sbin/policy-rc.d")" = 755 ] || case_fail "the machine's own policy-rc.d lost its mode"
  else
    [ "$(readlink "$machine/root/usr/sbin/policy-rc.d")" = "$admin" ] || case_fail "the machine's link is not kept as it was"
  fi
  [ $own != dangling_link ] || [ ! -e "$admin" ] || case_fail "the dangling link was written through: $(cat "$admin")"
done

# The run set alone; the same with the script reached through a link from
# another folder, where its own folder's list is read.
for script in scripts/install-deps elsewhere/install-deps; do
  case="run_set_only by $script"
  make_machine run_set_only
  systemd_runs
  mkdir "$machine/elsewhere"
  ln -s ../scripts/install-deps "$machine/elsewhere/install-deps"
  SCRIPT=$script on_machine run
  expect_status 0
  expect_calls <<CALLS
apt-get update -q
$install_line compiler gl-driver
policy-rc.d batch-daemon start: 101
CALLS
  expect_no_policy_left
  rm -rf "$machine"
done

case=nothing_missing
make_machine $case
systemd_runs
for package in $fixture_packages; do installed_before "$package"; done
install_deps test
expect_status 0
expect_calls </dev/null
expect_no_policy_left
[ ! -e "$machine/root/var" ] || case_fail "a run with nothing to do wrote $(find "$machine/root/var")"

# The administrator's own batch daemon, and a browser another package
# provides: neither is installed again, and that daemon's service is left alone.
case=installed_and_provided_left_alone
make_machine $case
systemd_runs
installed_before batch-daemon
installed_before browser-suite "browser, browser-data"
install_deps test
expect_status 0
expect_calls <<CALLS
apt-get update -q
$install_line compiler gl-driver batch-auth
policy-rc.d batch-daemon start: 101
systemctl disable --now batch-auth.service
CALLS
expect_state brought-in "compiler gl-driver batch-auth "

case=apt_fails
make_machine $case
systemd_runs
APT_INSTALLS=0 APT_FAILS=1 install_deps test
[ "$status" != 0 ] || case_fail "install-deps succeeded although apt-get failed"
expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 101
CALLS
expect_no_policy_left
expect_state pending ""

# apt-get installs the first three packages (batch-daemon among them), then
# fails, or Ctrl-C comes while it runs (the whole process group gets SIGINT):
# the service of what it did install is left off all the same, the
# policy-rc.d goes, and a rerun installs the rest and leaves only batch-auth's
# off.
for stop in apt_fails interrupted; do
  case=stopped_midway_$stop
  make_machine $case
  systemd_runs
  if [ $stop = apt_fails ]; then
    APT_INSTALLS=3 APT_FAILS=1 install_deps test
  else
    APT_INSTALLS=3 install_deps_until_apt test
    kill -INT -- -"$started"
    wait "$started"
    status=$?
  fi
  [ "$status" != 0 ] || case_fail "install-deps exited 0"
  [ $stop = interrupted ] || expect_status 1
  expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 101
systemctl disable --now batch-daemon.service
CALLS
  expect_no_policy_left
  expect_state brought-in "compiler gl-driver batch-daemon "
  expect_state pending ""
  : >"$machine/calls"
  install_deps test
  expect_status 0
  expect_calls <<CALLS
apt-get update -q
$install_line batch-auth browser
policy-rc.d batch-daemon start: 101
systemctl disable --now batch-auth.service
CALLS
done

# kill -9 of install-deps while its apt-get runs (which goes on, reparented).
# While it runs, the policy-rc.d left still refuses and a second run waits
# its turn; once it has ended the leftover refuses nothing, and the next run
# removes it, installs the rest under a policy-rc.d of its own, and leaves off
# the services of what the killed run installed as well. Killed twice before a
# run completes: the same.
for kills in 1 2; do
  case="killed_${kills}_times"
  make_machine "$case"
  systemd_runs
  for kill in $(seq "$kills"); do
    # The first run installs three packages, the second one more.
    APT_INSTALLS=$((kill == 1 ? 3 : 1)) install_deps_until_apt test
    kill -KILL "$started"
    wait "$started" 2>/dev/null
    [ "$(policy_answer)" = 101 ] || case_fail "the policy-rc.d left lets services start while the killed run's apt-get runs"
    cp "$machine/calls" "$machine/calls-before"
    install_deps test
    expect_status 1
    expect_said "another install-deps is installing now"
    cmp -s "$machine/calls" "$machine/calls-before" || case_fail "a run made calls while another one's apt-get ran"
    apt_goes_on
  done
  [ "$(policy_answer)" = 0 ] || case_fail "the policy-rc.d left refuses service starts after its run has ended"
  : >"$machine/calls"
  install_deps test
  expect_status 0
  expect_said "removing the policy-rc.d that an install-deps stopped midway left behind"
  rest="batch-auth browser"
  [ "$kills" = 2 ] && rest=browser
  expect_calls <<CALLS
apt-get update -q
$install_line $rest
policy-rc.d batch-daemon start: 101
$test_set_left_off
CALLS
  expect_no_policy_left
  expect_state pending ""
done

# What a killed run of the older script left: its policy-rc.d without a lock,
# and batch-daemon installed with nothing pending. The leftover is taken for
# what it is and removed.
case=old_leftover_policy
make_machine $case
systemd_runs
printf '#!/bin/sh\n# Written by hollow'"'"'s install-deps while it installs: no service starts.\nexit 101\n' \
  >"$machine/root/usr/sbin/policy-rc.d"
chmod 755 "$machine/root/usr/sbin/policy-rc.d"
installed_before compiler
installed_before gl-driver
install_deps run
expect_status 0
expect_calls </dev/null
expect_no_policy_left

# A pending package found half-configured (a run stopped while configuring
# it), and apt-get refusing to go on until dpkg --configure -a has run: its
# services are left off and it stays pending, since configuring it may enable
# them; once it is installed the next run leaves them off again and it is done.
case=pending_half_configured
make_machine $case
systemd_runs
for package in compiler gl-driver batch-auth browser; do installed_before "$package"; done
installed_before batch-daemon "" "install ok half-configured"
mkdir -p "$machine/root/var/lib/hollow/install-deps"
echo batch-daemon >"$machine/root/var/lib/hollow/install-deps/pending"
APT_INSTALLS=0 APT_FAILS=1 install_deps test
expect_status 1
expect_calls <<CALLS
apt-get update -q
$install_line batch-daemon
policy-rc.d batch-daemon start: 101
systemctl disable --now batch-daemon.service
CALLS
expect_state pending "batch-daemon "
installed_before batch-daemon
: >"$machine/calls"
install_deps test
expect_status 0
expect_calls <<CALLS
systemctl disable --now batch-daemon.service
CALLS
expect_state pending ""
expect_state brought-in "batch-daemon "

# Not root: what to run as root, through sudo where it is installed and su
# where it is not; nothing is run.
for sudo in with without; do
  case=not_root_${sudo}_sudo
  make_machine "$case"
  [ $sudo = with ] && sudo_installed
  PRETEND_UID=1000 install_deps test
  expect_status 1
  expect_calls </dev/null
  this="bash $machine/scripts/install-deps test"
  apt="apt-get install -y --no-install-recommends $fixture_packages"
  if [ $sudo = with ]; then
    expect_said "  sudo $this"
    expect_said "  sudo apt-get update && sudo $apt"
  else
    expect_said "  su -c '$this'"
    expect_said "  su -c 'apt-get update && $apt'"
    expect_said "sudo is not installed"
    expect_not_said "sudo apt-get"
    expect_not_said "sudo bash"
  fi
  expect_no_policy_left
done

# Not root, nothing missing, but a killed run's clean-up undone: say so, and
# go on.
case=not_root_leftover
make_machine "$case"
for package in $fixture_packages; do installed_before "$package"; done
mkdir -p "$machine/root/var/lib/hollow/install-deps"
echo batch-daemon >"$machine/root/var/lib/hollow/install-deps/pending"
PRETEND_UID=1000 install_deps test
expect_status 0
expect_calls </dev/null
expect_said "the services of batch-daemon may be on"
expect_said "su -c 'bash $machine/scripts/install-deps test'"

# The package list missing or unreadable: exit 1 naming it, nothing run and
# nothing listed. A list without one of the sets: the same.
for list in missing folder link_loop no_test_set; do
  case=list_$list
  make_machine "$case"
  listed=$machine/scripts/packages.txt
  reason=
  case $list in
    missing) rm "$listed"; reason="No such file or directory" ;;
    folder) rm "$listed"; mkdir "$listed"; reason="Is a directory" ;;
    link_loop) rm "$listed"; ln -s packages.txt "$listed"; reason="Too many levels of symbolic links" ;;
    no_test_set) fixture_list | sed '/^\[test\]/,$d' >"$listed"; reason="has no packages under [test]" ;;
  esac
  for arguments in "test" "--list test"; do
    # shellcheck disable=SC2086  # the words of the case are the arguments
    install_deps $arguments
    expect_status 1
    expect_said "install-deps: "
    expect_said "'$listed'"
    expect_said "$reason"
    [ ! -s "$machine/out" ] || case_fail "install-deps $arguments printed: $(cat "$machine/out")"
  done
  expect_calls </dev/null
done

# A package database that cannot be read: said so, nothing run.
case=broken_database
make_machine $case
DPKG_BROKEN=1 install_deps test
expect_status 1
expect_said "cannot read the package database: dpkg-query: error: parsing file"
expect_calls </dev/null

case=list
make_machine $case
install_deps --list run
expect_status 0
[ "$(cat "$machine/out")" = "compiler
gl-driver" ] || case_fail "--list run printed: $(cat "$machine/out")"
install_deps --list test
[ "$(tr '\n' ' ' <"$machine/out")" = "$fixture_packages " ] || case_fail "--list test printed: $(cat "$machine/out")"
expect_calls </dev/null

# The scripts' usage: --help answers at once and does nothing else (no
# package, build, browser or X server); an argument they do not know is
# refused with exit 2, a line naming it and the usage, and nothing is done.
# Each message starts with the script's name: scripts/X is X, bench/X is
# bench/X.
while IFS='|' read -r script arguments refused; do
  case="usage: $script $arguments"
  make_machine usage
  # shellcheck disable=SC2086  # the words of the case are the arguments
  SCRIPT=$script on_machine $arguments
  expect_calls </dev/null
  name=${script#scripts/}
  name=${name%.sh}
  if [ -z "$refused" ]; then
    expect_status 0
    grep -q "^Usage: bash $script" "$machine/out" || case_fail "--help printed no usage: $(cat "$machine/out")"
  else
    expect_status 2
    grep -q "^$name: .*$refused" "$machine/err" || case_fail "the refusal does not say $refused"
    expect_said "Usage: bash $script"
    expect_said "(try --help)"
  fi
  rm -rf "$machine"
done <<'USAGES'
scripts/install-deps|--help|
scripts/build|--help|
scripts/run|--help|
scripts/test|--help|
scripts/release|--help|
scripts/remake-reference|--help|
scripts/remake-web-screenshot|--help|
bench/run|--help|
bench/run|--quick --help|
bench/progress|--help|
bench/present-cpu|--help|
bench/web_time.sh|--help|
bench/web_time.sh|--runs 2 --help|
bench/strips|--help|
bench/strips|--size 96x54 --help|
bench/cost-map|--help|
bench/balance|--help|
bench/balance|--runs 2 --help|
bench/posters|--help|
scripts/install-deps||which set: run or test
scripts/install-deps|bogus|'bogus'
scripts/install-deps|run test|one set only
scripts/install-deps|--frobnicate run|'--frobnicate'
scripts/build|foo|'foo'
scripts/build|run test|one set only
scripts/build|run --list|'--list'
scripts/run|foo|'foo'
scripts/run|run|'run'
scripts/test|--help-me|'--help-me'
scripts/test|run|'run'
scripts/release|--samples 17|--samples must be a whole number from 1 to 16, not '17'
scripts/release|--samples|--samples must be a whole number from 1 to 16, not ''
scripts/release|--quick|'--quick'
scripts/remake-reference|--force|'--force'
scripts/remake-web-screenshot|--size 960x540|'--size'
bench/run|--runs 0|--runs must be a whole number from 1 to 9999, not '0'
bench/run|--runs|--runs must be a whole number from 1 to 9999, not ''
bench/run|--size 480x270|'--size'
bench/progress|--runs x|--runs must be a whole number from 1 to 9999, not 'x'
bench/progress|--slow|'--slow'
bench/present-cpu|--size 0x90|--size '0x90' is not WxH
bench/present-cpu|--seconds|--seconds needs a value
bench/present-cpu|--fast|'--fast'
bench/strips|--samples 17|--samples must be a whole number from 1 to 16, not '17'
bench/strips|--size 70000x10|--size must be WxH, each from 1 to 65535, not '70000x10'
bench/strips|--strips 4,16|--strips must be numbers of strips parted by spaces
bench/strips|--size 96x54 --strips 97|97 strips do not fit in 96x54's 96 columns
bench/strips|--jobs 0|--jobs must be a whole number from 1 to 9999, not '0'
bench/strips|--repeats|--repeats needs a value
bench/strips|--quick|'--quick'
bench/cost-map|--size 16385x10|--size must be WxH, each from 1 to 16384, not '16385x10'
bench/cost-map|--strips 0|--strips must be a whole number from 1 to the width (1920), not '0'
bench/cost-map|--output /no-such-folder/map.png|--output: no folder '/no-such-folder' to write into
bench/cost-map|--output|--output needs a value
bench/cost-map|--map x|'--map'
bench/balance|--size 70000x10|--size must be WxH, each from 1 to 65535, not '70000x10'
bench/balance|--samples 17|--samples must be a whole number from 1 to 16, not '17'
bench/balance|--runs 0|--runs and --stitches take a whole number from 1 to 999, not '0'
bench/balance|--poster|--poster needs a value
bench/balance|--fast|'--fast'
bench/posters|--fast|'--fast'
USAGES

# What the three commands run, everything installed: build's set decides
# whether the tests are built; run shows the picture on a display and writes
# picture.png without one; test runs the tests.
jobs=$(nproc)
configure="cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHOLLOW_BUILD_TESTS"
while IFS='|' read -r script arguments display expected; do
  case="commands: $script $arguments${display:+ on a display}"
  make_machine commands
  for package in $fixture_packages; do installed_before "$package"; done
  # shellcheck disable=SC2086  # the words of the case are the arguments
  DISPLAY=$display SCRIPT=scripts/$script on_machine $arguments
  expect_status 0
  expect_calls <<<"${expected//;/$'\n'}"
  rm -rf "$machine"
done <<USAGES
build|run||$configure=OFF;cmake --build build -j $jobs
build|test||$configure=ON;cmake --build build -j $jobs
build|||$configure=ON;cmake --build build -j $jobs
run|||$configure=OFF;cmake --build build -j $jobs;build/hollow-still --size 1920x1080 --output picture.png
run||:99|$configure=OFF;cmake --build build -j $jobs;build/hollow
test|||$configure=ON;cmake --build build -j $jobs;ctest --output-on-failure -j $jobs
USAGES

# The project's own list on a fresh machine with systemd: the batch cluster's
# three daemons end disabled and stopped, and the run set brings none of them.
case=project_list_batch_daemons
make_machine $case
cp "$SOURCE_DIR/scripts/packages.txt" "$machine/scripts/packages.txt"
systemd_runs
install_deps test
expect_status 0
for service in slurmctld slurmd munge; do
  grep -qx "systemctl disable --now $service.service" "$machine/calls" || case_fail "$service.service is not disabled and stopped"
done
[ "$(grep -c '^systemctl ' "$machine/calls")" = 3 ] || case_fail "other services were touched: $(grep '^systemctl ' "$machine/calls")"
expect_no_policy_left
make_machine project_list_run
cp "$SOURCE_DIR/scripts/packages.txt" "$machine/scripts/packages.txt"
systemd_runs
case=project_list_run
install_deps run
expect_status 0
grep -q "^$install_line " "$machine/calls" || case_fail "the run set installed nothing on a fresh machine"
grep "^$install_line " "$machine/calls" | grep -qwE 'slurmctld|slurmd|slurm-client|munge|wine|wine64|chromium|nodejs|npm|xvfb' &&
  case_fail "the run set installs a package only the tests use: $(grep "^$install_line " "$machine/calls")"
grep -q '^systemctl ' "$machine/calls" && case_fail "the run set's install touched services: $(grep '^systemctl ' "$machine/calls")"

case=the_real_policy
machine=$work
[ "$(stat -c '%i %s %Y %a' "$real_policy" 2>/dev/null || echo absent)" = "$real_policy_before" ] ||
  case_fail "$real_policy changed while the cases ran"

if [ "$failures" -gt 0 ]; then
  echo "FAIL: $failures expectations not met" >&2
  exit 1
fi
echo "PASS: install-deps, build, run and test on every pretend machine"
