#!/usr/bin/env bash
# Runs one HotSync: HotSync.exe (stand-in) loads the real Zennet.dll under Wine, which
# posts what the handheld holds in ZNPosted and downloads the user's newsgroups into the
# handheld folder; then prints the HotSync log and what the handheld received. It runs the
# 32-bit deliverables (build/i686-deliverables) under 32-bit Wine, as a user has them.
#
# usage: scripts/hotsync.sh [--user-folder DIR] [--handheld DIR] [--sync-type N]
#                           [--work DIR] [--nodelay] [--x64]
#   --user-folder  the desktop user's folder (its Zennet\zn.dat is the configuration).
#                  Without it, the sample user WORK/user: a local INN on 127.0.0.1:11119
#                  with sample newsgroups and threads (started once, kept running), and a
#                  zn.dat for it, made once and then kept, so that what scripts/zenset.sh
#                  sets up in Zenset is what the next HotSync syncs. A folder whose zn.dat
#                  names no news server gets the sample's zn.dat too.
#   --handheld     the handheld folder (PDB files); default WORK/palm
#   --sync-type    passed to the conduit (6 = do nothing); default: the stored action
#   --work         where the sample lives; default /tmp/zennet-hotsync
#   --nodelay      start the sample INN with TCP_NODELAY (see scripts/inn/start-inn.sh)
#   --x64          run the x86-64 test build (build/x64-tests) under wine64 instead
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=/tmp/zennet-hotsync; user=""; palm=""; sync_type=""; nodelay=""; build=i686-deliverables
while [ $# -gt 0 ]; do
  case $1 in
    --user-folder) user=$2; shift 2 ;;
    --handheld) palm=$2; shift 2 ;;
    --sync-type) sync_type=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --nodelay) nodelay=--nodelay; shift ;;
    --x64) build=x64-tests; shift ;;
    *) sed -n '2,19p' "$0" >&2; exit 2 ;;
  esac
done
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -n "$palm" ] || palm=$work/palm
mkdir -p "$palm"

bin=$here/build/$build/bin
if [ ! -f "$bin/Zennet.dll" ] || [ ! -f "$bin/HotSync.exe" ]; then
  [ -f "$here/build/$build/build.ninja" ] || (cd "$here" && cmake --preset $build >/dev/null)
  cmake --build "$here/build/$build" --target Zennet HotSync >/dev/null
fi

if [ -z "$user" ]; then
  user=$work/user
  bash "$here/scripts/sample_user.sh" "$work" "$user" $nodelay
elif [ ! -f "$user/Zennet/zn.dat" ] || [ "$(head -c1 "$user/Zennet/zn.dat" | od -An -tx1)" = " df" ]; then
  # No news server in it (a blank first byte, complemented 0xDF): the sample's.
  bash "$here/scripts/sample_user.sh" "$work" "$user" $nodelay
fi

winpath() { printf 'Z:%s' "$(cd "$1" && pwd)" | tr / '\\'; }
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-zennet}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$here/scripts/tryout_prefix.sh" "$build" hotsync
log=$work/hotsync.log
rm -f "$log"
args=(sync --user-folder "$(winpath "$user")" --handheld "$(winpath "$palm")"
      --log "$(winpath "$work")\\hotsync.log" --conduit "$(winpath "$bin")\\Zennet.dll")
[ -n "$sync_type" ] && args+=(--sync-type "$sync_type")
echo "== HotSync of $user onto $palm ($build)"
set +e
(cd "$bin" && "$here/scripts/wine" "$bin/HotSync.exe" "${args[@]}")
rc=$?
set -e
echo "== HotSync log ($log)"
cat "$log" 2>/dev/null || echo "(no log)"
echo "== the handheld ($palm)"
python3 "$here/scripts/handheld_listing.py" "$palm"
echo "== HotSync.exe exited with $rc"
exit $rc
