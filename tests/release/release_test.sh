#!/bin/bash
# The installation and the packages, as a user takes them away.
#
#   release_test.sh CASE
#   environment: BUILD_DIR (the build tree), TEST_TMP, VERSION, WINDOWS (ON
#                when the build made hollow.exe, else OFF), STANDINS (the
#                stand-ins for Slurm's clients)
#
# Cases:
#   install      cmake --install into a fresh prefix: every file in its place,
#                each command's --version, a tiny render from the installed
#                hollow-still in another folder, the installed poster command
#                submitting (to stand-ins for Slurm) with its job script and
#                the commands beside it, no build-tree path inside.
#   bad_prefix   a prefix that cannot be written: CMake's error, nothing left.
#   deb          the Debian package's control fields and files; as root also
#                installed with apt-get, used, and removed again.
#   lintian      Debian's package checker on the package: no error, no
#                warning, and the commands hardened as Debian builds them.
#   zip          the Windows zip: hollow.exe, its read-me and the licence.
set -u
CASE=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mkdir -p "$TEST_TMP"
work=$(mktemp -d "$TEST_TMP/release-$CASE.XXXXXX")
trap 'rm -rf "$work"' EXIT
commands="hollow hollow-still hollow-stitch hollow-cluster-poster"

# A PNG of the size asked for, by its header.
is_png_of() {
  file "$1" | grep -q "PNG image data, $2 x $3, " || fail "$1 is not a $2x$3 PNG: $(file "$1")"
}

# The changelog and the manual pages as Debian keeps them (gzip -9n: best
# compression, no name, no time), the changelog's latest entry this version,
# the copyright machine-readable and under the MIT licence.
check_docs() {
  local doc=$1 man=$2 f
  for f in "$doc/changelog.gz" "$man"/*.1.gz; do
    # The header: magic, deflate, no flags (so no name), time 0, extra flags 2 (best).
    [ "$(head -c 9 "$f" | od -An -tx1 | tr -d ' \n')" = 1f8b08000000000002 ] ||
      fail "$f is not compressed as gzip -9n does: $(head -c 9 "$f" | od -An -tx1)"
  done
  zcat "$doc/changelog.gz" | head -n 1 | grep -q "^hollow ($VERSION) " ||
    fail "the changelog's latest entry is not version $VERSION: $(zcat "$doc/changelog.gz" | head -n 1)"
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
    fail "the copyright file is not in the machine-readable format"
  grep -qx 'License: Expat' "$doc/copyright" || fail "the copyright file does not name the MIT (Expat) licence"
  grep -q '^ Permission is hereby granted, free of charge' "$doc/copyright" || fail "the copyright file lacks the licence text"
}

package() {
  cpack --config "$BUILD_DIR/CPackConfig.cmake" -G "$1" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
    fail "cpack -G $1 failed: $(tail -5 "$work/cpack.log")"
}

case $CASE in
  install)
    prefix=$work/prefix
    cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install failed: $(cat "$work/install.log")"
    for f in $commands; do [ -x "$prefix/bin/$f" ] || fail "bin/$f is not installed"; done
    for f in $commands; do [ -f "$prefix/share/man/man1/$f.1.gz" ] || fail "no manual page for $f"; done
    for f in README.md LICENSE changelog.gz copyright; do
      [ -f "$prefix/share/doc/hollow/$f" ] || fail "share/doc/hollow/$f is not installed"
    done
    [ -x "$prefix/libexec/hollow/poster-job" ] || fail "libexec/hollow/poster-job, the poster's job script, is not installed"
    check_docs "$prefix/share/doc/hollow" "$prefix/share/man/man1"
    cmp "$prefix/share/hollow/hollow.html" "$BUILD_DIR/web/hollow.html" || fail "share/hollow/hollow.html is not the built page"
    if [ "$WINDOWS" = ON ]; then
      cmp "$prefix/share/hollow/hollow.exe" "$BUILD_DIR/hollow.exe" || fail "the installed hollow.exe is not the built one"
    fi
    for f in $commands; do
      said=$("$prefix/bin/$f" --version) || fail "$f --version failed"
      [ "$said" = "$f $VERSION" ] || fail "$f --version says '$said', not '$f $VERSION'"
    done
    MANWIDTH=80 man -l "$prefix/share/man/man1/hollow-still.1.gz" 2>/dev/null | grep -q "hollow-still - draw the hollow picture" ||
      fail "the manual page of hollow-still does not read"
    grep -rlF "$BUILD_DIR" "$prefix" && fail "the files above name the build tree"
    mkdir "$work/elsewhere"
    (cd "$work/elsewhere" && env -i PATH=/usr/bin:/bin "$prefix/bin/hollow-still" --size 16x9 --output tiny.png) 2>"$work/still.err" ||
      fail "the installed hollow-still did not render: $(cat "$work/still.err")"
    is_png_of "$work/elsewhere/tiny.png" 16 9
    # The installed poster command hands Slurm its installed job script,
    # itself and the still and stitcher beside it.
    mkdir "$work/shared" "$work/asked"
    (cd "$work/elsewhere" && env -i PATH="$STANDINS:/usr/bin:/bin" STANDIN_DIR="$work/asked" \
      "$prefix/bin/hollow-cluster-poster" --size 16x9 --strips 2 --folder "$work/shared") >"$work/poster.out" 2>&1 ||
      fail "the installed hollow-cluster-poster did not submit: $(cat "$work/poster.out")"
    for f in "$prefix/libexec/hollow/poster-job" "$prefix/bin/hollow-cluster-poster" "$prefix/bin/hollow-still"; do
      tr '\0' '\n' <"$work/asked/sbatch-1" | grep -qxF "$f" || fail "the strips' job does not name $f: $(tr '\0' ' ' <"$work/asked/sbatch-1")"
    done
    tr '\0' '\n' <"$work/asked/sbatch-2" | grep -qxF "$prefix/bin/hollow-stitch" || fail "the stitch job does not name hollow-stitch"
    ;;
  bad_prefix)
    mkdir "$work/shut"
    if [ "$(id -u)" -eq 0 ]; then
      # The superuser writes anywhere the permissions say no; a read-only mount stops it.
      if ! mount -t tmpfs -o ro,size=64k tmpfs "$work/shut" 2>"$work/mount.err"; then
        echo "SKIP: a read-only folder the superuser cannot write needs a mount, and this machine refused it: $(cat "$work/mount.err")"
        rm -rf "$work"
        exit 77
      fi
      trap 'umount "$work/shut"; rm -rf "$work"' EXIT
    else
      chmod 555 "$work/shut"
    fi
    cmake --install "$BUILD_DIR" --prefix "$work/shut/prefix" >"$work/install.log" 2>&1 && fail "installing into a read-only folder succeeded"
    grep -q "CMake Error" "$work/install.log" || fail "no error from CMake: $(cat "$work/install.log")"
    grep -q -- "-- Installing:" "$work/install.log" && fail "files were installed before the failure: $(cat "$work/install.log")"
    [ -z "$(ls -A "$work/shut")" ] || fail "something was left: $(ls -A "$work/shut")"
    ;;
  deb)
    package DEB
    deb=$work/packages/hollow_${VERSION}_amd64.deb
    [ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work/packages")"
    info=$(dpkg-deb -I "$deb") || fail "dpkg-deb cannot read the package"
    for field in "Package: hollow" "Version: $VERSION" "Architecture: amd64" "Section: graphics"; do
      grep -qx " $field" <<<"$info" || fail "the control file has no '$field': $info"
    done
    # The run-time libraries, as dpkg-shlibdeps found them in the binaries.
    depends=$(sed -n 's/^ Depends: //p' <<<"$info")
    for library in libc6 libstdc++6 libpng16-16 libegl1 libx11-6; do
      grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    grep -qE '^ Maintainer: [^<]+ <[^@ ]+@[^@ ]+\.[^@ ]+>$' <<<"$info" ||
      fail "the maintainer is not a name with an address: $(grep Maintainer <<<"$info")"
    long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
    [ -z "$long" ] || fail "description lines longer than 80 characters: $long"
    dpkg-deb -x "$deb" "$work/unpacked"
    check_docs "$work/unpacked/usr/share/doc/hollow" "$work/unpacked/usr/share/man/man1"
    files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
    for f in $commands; do
      grep -qx "./usr/bin/$f" <<<"$files" || fail "the package has no /usr/bin/$f"
      grep -qx "./usr/share/man/man1/$f.1.gz" <<<"$files" || fail "the package has no manual page for $f"
    done
    shared=(./usr/share/hollow/hollow.html ./usr/share/doc/hollow/README.md ./usr/share/doc/hollow/LICENSE
            ./usr/share/doc/hollow/changelog.gz ./usr/share/doc/hollow/copyright)
    [ "$WINDOWS" = OFF ] || shared+=(./usr/share/hollow/hollow.exe)
    for f in "${shared[@]}"; do
      grep -qx "$f" <<<"$files" || fail "the package has no $f"
    done
    if [ "$(id -u)" -ne 0 ]; then
      echo "installing the package with apt-get needs root: only its form was checked"
    elif dpkg-query -W -f='${Status}' hollow 2>/dev/null | grep -q "install ok installed"; then
      echo "a hollow package is installed on this machine already: it was left alone, only the form was checked"
    else
      trap 'apt-get remove -y -q hollow >/dev/null 2>&1; rm -rf "$work"' EXIT
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
        fail "apt-get could not install the package: $(tail -5 "$work/apt.log")"
      said=$(/usr/bin/hollow-still --version) || fail "the packaged hollow-still does not run"
      [ "$said" = "hollow-still $VERSION" ] || fail "the packaged hollow-still says '$said'"
      (cd "$work" && /usr/bin/hollow-still --size 16x9 --output from-package.png 2>/dev/null) || fail "the packaged hollow-still did not render"
      is_png_of "$work/from-package.png" 16 9
      DEBIAN_FRONTEND=noninteractive apt-get remove -y -q hollow >"$work/apt.log" 2>&1 || fail "apt-get could not remove the package"
      [ ! -e /usr/bin/hollow-still ] || fail "/usr/bin/hollow-still is still there after the removal"
    fi
    ;;
  lintian)
    if ! command -v lintian >/dev/null; then
      echo "SKIP: lintian is not installed (apt-get install lintian): the package was not checked by it"
      exit 77
    fi
    package DEB
    deb=$work/packages/hollow_${VERSION}_amd64.deb
    # Every tag, the informational ones too: the hardening tags are among them.
    lintian --display-info --fail-on none "$deb" >"$work/lintian.log" 2>&1 ||
      fail "lintian could not check the package: $(tail -5 "$work/lintian.log")"
    bad=$(grep -E '^[EW]: |^I: [^ ]+ hardening-no-(fortify-functions|bindnow|pie|relro)' "$work/lintian.log")
    [ -z "$bad" ] || fail "lintian's errors, warnings and hardening tags on the package:
$bad"
    ;;
  zip)
    package ZIP
    zip=$work/packages/hollow-$VERSION-windows.zip
    [ -f "$zip" ] || fail "no $(basename "$zip"): $(ls "$work/packages")"
    listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
    [ "$listed" = "LICENSE.txt README.txt hollow.exe " ] || fail "the zip holds: $listed"
    unzip -q "$zip" -d "$work/unzipped"
    cmp "$work/unzipped/hollow.exe" "$BUILD_DIR/hollow.exe" || fail "the zipped hollow.exe is not the built one"
    grep -q "hollow $VERSION for Windows" "$work/unzipped/README.txt" || fail "the read-me does not name the version"
    grep -q "MIT License" "$work/unzipped/LICENSE.txt" || fail "the licence is not the MIT licence"
    ;;
  *) fail "no case $CASE" ;;
esac
echo "PASS: $CASE"
