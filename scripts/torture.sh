#!/usr/bin/env bash
# Torture runs: HotSyncs one after another with faults drawn from a seed (the Sync Manager
# failing calls, little memory, a news server that closes, stalls, answers 4xx/5xx or cuts
# a reply, HotSync.exe killed, awkward articles to post), each followed by a clean HotSync;
# the invariants are checked after every run. Prints the seed, and for a broken invariant
# the faults drawn and the command that replays that run. See tests/torture/torture.py.
#
# usage: scripts/torture.sh [RUNS] [--seed N] [--keep] [--long-stalls SHARE] [--i686]
#   RUNS           how many runs (default 10)
#   --seed N       run i uses the seed N + i (default: drawn and printed)
#   --keep         keep every run's handheld, user folder and log
#   --long-stalls  share of server stalls that outlast the conduit's 60 s receive
#                  time-out (default 0.02; the other stalls are short)
#   --i686         the 32-bit deliverables under 32-bit Wine instead of the x86-64 build
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=x64-tests; wine=$here/scripts/wine; args=()
while [ $# -gt 0 ]; do
  case $1 in
    --i686) build=i686-deliverables; wine=wine; shift ;;
    --seed|--long-stalls|--port|--work) args+=("$1" "$2"); shift 2 ;;
    --keep) args+=("$1"); shift ;;
    [0-9]*) args+=("$1"); shift ;;
    *) sed -n '8,15p' "$0" >&2; exit 2 ;;
  esac
done
bin=$here/build/$build/bin
[ -f "$here/build/$build/build.ninja" ] || (cd "$here" && cmake --preset $build >/dev/null)
cmake --build "$here/build/$build" --target Zennet HotSync >/dev/null
export WINEPREFIX=${WINEPREFIX:-/tmp/zn-torture-$build-wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash "$here/scripts/tryout_prefix.sh" "$build" torture
# A display for the progress window (its Cancel is clicked in some runs).
xvfb_pid=""; keeper=""; keeper_input=""
cleanup() {
  if [ -n "$keeper" ]; then
    exec 9>&-
    kill $keeper 2>/dev/null
    wineserver -k 2>/dev/null
  fi
  [ -n "$keeper_input" ] && rm -f "$keeper_input"
  [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null
  return 0
}
trap cleanup EXIT
. "$here/scripts/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb 121 150 || true
# One wineserver and one resident Windows process for all the runs, so that Wine's own
# background processes start once, here; a HotSync.exe killed mid-run is cleaned up by it.
wineserver -p 2>/dev/null || true  # one may run for this prefix already
keeper_input=$(mktemp -u /tmp/zn-torture-keeper-XXXXXX)
mkfifo "$keeper_input"
"$wine" cmd.exe <"$keeper_input" >/dev/null 2>&1 &
keeper=$!
exec 9>"$keeper_input"
"$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null
ZN_SOURCE_DIR=$here ZN_BINARY_DIR=$here/build/$build ZN_WINE=$wine \
  python3 "$here/tests/torture/torture.py" "${args[@]}"
