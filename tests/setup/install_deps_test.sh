#!/bin/bash
# scripts/install-deps on a pretend machine: stand-ins for apt-get, dpkg,
# dpkg-query, systemctl, update-rc.d, invoke-rc.d and id come first on PATH
# and write down what they were asked; the policy-rc.d and systemd's run
# folder are looked for under a folder of the test's (HOLLOW_SYSTEM_ROOT).
# Nothing is installed and no service is touched.
#
#   install_deps_test.sh       environment: SOURCE_DIR, TEST_TMP
#
# Each case is a machine (what is installed, whether systemd runs, whether it
# has a policy-rc.d of its own) and the exact calls install-deps must make.
set -u
mkdir -p "$TEST_TMP"
work=$(mktemp -d "$TEST_TMP/install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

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

# A fresh machine in $machine: stand-ins, an empty package database.
make_machine() {
  machine=$work/$1
  mkdir -p "$machine/bin" "$machine/root/usr/sbin" "$machine/scripts"
  : >"$machine/installed" >"$machine/calls"
  cp "$SOURCE_DIR/scripts/install-deps" "$machine/scripts/"
  fixture_list >"$machine/scripts/packages.txt"
  local tool
  for tool in apt-get dpkg dpkg-query systemctl update-rc.d invoke-rc.d id; do
    cat >"$machine/bin/$tool" <<STANDIN
#!/bin/bash
machine='$machine'
$(declare -f files_of)
STANDIN
  done
  cat >>"$machine/bin/apt-get" <<'STANDIN'
echo "apt-get $*" >>"$machine/calls"
[ "$1" = install ] || exit 0
# What invoke-rc.d would hear when a package's postinst starts its service.
policy=$HOLLOW_SYSTEM_ROOT/usr/sbin/policy-rc.d
if [ -x "$policy" ]; then
  "$policy" batch-daemon start >/dev/null 2>&1
  echo "policy-rc.d batch-daemon start: $?" >>"$machine/calls"
else
  echo "no policy-rc.d" >>"$machine/calls"
fi
[ -z "${APT_FAILS:-}" ] || exit 100
for package in "$@"; do
  case $package in -*|install) ;; *) echo "$package|" >>"$machine/installed" ;; esac
done
STANDIN
  cat >>"$machine/bin/dpkg-query" <<'STANDIN'
# -W -f=FORMAT [PACKAGE]: the status of one package, or every package's provides.
case $2 in
  *Provides*) sed 's/^/ii |/; s/^ii |[^|]*|/ii |/' "$machine/installed" ;;
  *) grep -q "^$3|" "$machine/installed" && printf 'install ok installed' || exit 1 ;;
esac
STANDIN
  cat >>"$machine/bin/dpkg" <<'STANDIN'
[ "$1" = -L ] && files_of "$2"
STANDIN
  cat >>"$machine/bin/id" <<'STANDIN'
echo "${PRETEND_UID:-0}"
STANDIN
  for tool in systemctl update-rc.d invoke-rc.d; do
    echo "echo \"$tool \$*\" >>\"\$machine/calls\"" >>"$machine/bin/$tool"
  done
  chmod +x "$machine/bin/"*
}
installed_before() { echo "$1|${2:-}" >>"$machine/installed"; }
systemd_runs() { mkdir -p "$machine/root/run/systemd/system"; }

# Runs install-deps on the machine; sets status and keeps stderr in $machine/err.
install_deps() {
  PATH="$machine/bin:$PATH" HOLLOW_SYSTEM_ROOT="$machine/root" \
    bash "$machine/scripts/install-deps" "$@" >"$machine/out" 2>"$machine/err" </dev/null
  status=$?
}

case_fail() {
  echo "FAIL: $case: $*" >&2
  [ -s "$machine/err" ] && { echo "--- install-deps said:" >&2; cat "$machine/err" >&2; }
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
expect_said() { grep -q -- "$1" "$machine/err" || case_fail "stderr does not say '$1'"; }

install_line="apt-get install -y -q --no-install-recommends"
# What installing the whole test set on a fresh machine asks apt-get.
test_set_install="apt-get update -q
$install_line compiler gl-driver batch-daemon batch-auth browser"

# --- the cases ---
case=fresh_systemd
make_machine $case
systemd_runs
install_deps test
expect_status 0
expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 101
systemctl disable --now batch-daemon.service
systemctl disable --now batch-auth.service
CALLS
expect_no_policy_left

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
# daemons that started are stopped and disabled afterwards.
case=own_policy_kept
make_machine $case
systemd_runs
printf '#!/bin/sh\n# the administrator'"'"'s\nexit 0\n' >"$machine/root/usr/sbin/policy-rc.d"
chmod 755 "$machine/root/usr/sbin/policy-rc.d"
cp -p "$machine/root/usr/sbin/policy-rc.d" "$machine/policy-before"
install_deps test
expect_status 0
expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 0
systemctl disable --now batch-daemon.service
systemctl disable --now batch-auth.service
CALLS
cmp -s "$machine/policy-before" "$machine/root/usr/sbin/policy-rc.d" || case_fail "the machine's own policy-rc.d was changed"
[ "$(stat -c %a "$machine/root/usr/sbin/policy-rc.d")" = 755 ] || case_fail "the machine's own policy-rc.d lost its mode"

case=run_set_only
make_machine $case
systemd_runs
install_deps run
expect_status 0
expect_calls <<CALLS
apt-get update -q
$install_line compiler gl-driver
policy-rc.d batch-daemon start: 101
CALLS
expect_no_policy_left

case=nothing_missing
make_machine $case
systemd_runs
for package in compiler gl-driver batch-daemon batch-auth browser; do installed_before $package; done
install_deps test
expect_status 0
expect_calls </dev/null
expect_no_policy_left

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

case=apt_fails
make_machine $case
systemd_runs
APT_FAILS=1 install_deps test
[ "$status" != 0 ] || case_fail "install-deps succeeded although apt-get failed"
expect_calls <<CALLS
$test_set_install
policy-rc.d batch-daemon start: 101
CALLS
expect_no_policy_left

case=not_root
make_machine $case
PRETEND_UID=1000 install_deps test
expect_status 1
expect_calls </dev/null
expect_said "sudo apt-get install -y --no-install-recommends compiler gl-driver batch-daemon batch-auth browser"
expect_said "sudo bash scripts/install-deps test"
expect_no_policy_left

for usage in "" "bogus" "run test" "--frobnicate run"; do
  case="bad_usage '$usage'"
  make_machine bad_usage
  # shellcheck disable=SC2086  # the words of the case are the arguments
  install_deps $usage
  expect_status 2
  expect_calls </dev/null
  grep -q "try --help" "$machine/err" || case_fail "no message pointing to --help: $(cat "$machine/err")"
  rm -rf "$machine"
done

case=list
make_machine $case
install_deps --list run
expect_status 0
[ "$(cat "$machine/out")" = "compiler
gl-driver" ] || case_fail "--list run printed: $(cat "$machine/out")"
install_deps --list test
[ "$(tr '\n' ' ' <"$machine/out")" = "compiler gl-driver batch-daemon batch-auth browser " ] ||
  case_fail "--list test printed: $(cat "$machine/out")"
expect_calls </dev/null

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

if [ "$failures" -gt 0 ]; then
  echo "FAIL: $failures expectations not met" >&2
  exit 1
fi
echo "PASS: install-deps on every pretend machine"
