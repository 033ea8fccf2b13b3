#!/usr/bin/env bash
# Opens Zenset, the desktop program, under Wine on the sample handheld user of the HotSync
# try-out, so that what is set up in it is what the next `scripts/hotsync.sh` syncs. With a
# display ($DISPLAY) the window is yours until you close it. Without one, or with --shot,
# it runs on an Xvfb of its own: the STEPs after "--" are played on it (tests/support/win/
# zndrive_win.cpp lists them), a picture of the main window is written and the window is
# closed, which saves what the steps set up.
#
# usage: scripts/zenset.sh [--work DIR] [--shot FILE.png] [--x64] [-- STEP...]
#   --work   where the try-out's sample lives; default /tmp/zennet-hotsync
#   --shot   the picture's file; default WORK/zenset.png when there is no display
#   --x64    run the x86-64 test build (build/x64-tests) under wine64 instead
# For example, adding a newsgroup without a display:
#   scripts/zenset.sh -- click 1003 wait "Add Newsgroup" set 1006 zennet.sample.extra \
#                        click 1 gone "Add Newsgroup" wait "Zennet 1.51"
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=/tmp/zennet-hotsync; shot=""; build=i686-deliverables; steps=()
while [ $# -gt 0 ]; do
  case $1 in
    --work) work=$2; shift 2 ;;
    --shot) shot=$2; shift 2 ;;
    --x64) build=x64-tests; shift ;;
    --) shift; steps=("$@"); break ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
title="Zennet 1.51"

bin=$here/build/$build/bin
if [ ! -f "$bin/Zenset.exe" ] || [ ! -f "$bin/zndrive.exe" ]; then
  [ -f "$here/build/$build/build.ninja" ] || (cd "$here" && cmake --preset $build >/dev/null)
  cmake --build "$here/build/$build" --target Zenset instaide condmgr _znsetup zennet_prc zndrive >/dev/null
fi
bash "$here/scripts/sample_user.sh" "$work" "$work/user"

export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-zennet}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$here/scripts/tryout_prefix.sh" "$build" zenset
export ZN_DESKTOP_ROOT
ZN_DESKTOP_ROOT=$(printf 'Z:%s' "$work" | tr / '\\')
wine() { "$here/scripts/wine" "$@"; }

if [ -n "${DISPLAY:-}" ] && [ -z "$shot" ] && [ ${#steps[@]} -eq 0 ]; then
  echo "== Zenset on $DISPLAY for the sample user ($work/user); close it to save"
  (cd "$bin" && wine "$bin/Zenset.exe")
  exit 0
fi

[ -n "$shot" ] || shot=$work/zenset.png
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
. "$here/scripts/xvfb.sh"
start_xvfb 170 199 || { echo "zenset: no free display for Xvfb" >&2; exit 1; }
wineserver -k 2>/dev/null || true  # a wineserver of the prefix still on another display
echo "== Zenset on Xvfb $DISPLAY for the sample user ($work/user)"
# Its first start here queues the handheld application for the only user and confirms it.
first=()
[ -s "$bin/users.dat" ] ||
  first=(wait "Users Succesfully Installed" click 1 gone "Users Succesfully Installed")
(cd "$bin" && wine "$bin/Zenset.exe" >/dev/null 2>&1) &
zenset=$!
wine "$bin/zndrive.exe" "${first[@]}" wait "$title" "${steps[@]}" wait "$title" pause 500
id=$(xwininfo -display "$DISPLAY" -name "$title" | awk '/Window id:/ { print $4 }')
import -display "$DISPLAY" -window "$id" "$shot"
wine "$bin/zndrive.exe" wait "$title" close gone "$title"
wait "$zenset"
echo "== picture of the main window: $shot"
echo "== saved into $work/user/Zennet/zn.dat; scripts/hotsync.sh syncs it"
