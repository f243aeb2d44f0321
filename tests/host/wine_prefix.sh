#!/bin/bash
# Makes (setup) or removes (cleanup) the Wine prefix that one test run
# shares. It lives in the build tree, never in the user's home.
#
#   wine_prefix.sh setup|cleanup PREFIX
set -u
ACTION=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
# No Mono or Gecko installer (it would want the network and a dialog), no menu
# entries written for the user's desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

case "$ACTION" in
  setup)
    wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    env -u DISPLAY wineboot -i >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log" >&2; exit 1; }
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { cat "$WINEPREFIX.log" >&2; echo "FAIL: wineboot made no prefix" >&2; exit 1; }
    ;;
  cleanup)
    [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
    ;;
  *)
    echo "usage: wine_prefix.sh setup|cleanup PREFIX" >&2
    exit 2
    ;;
esac
exit 0
