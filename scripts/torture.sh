#!/usr/bin/env bash
# Torture runs: HotSyncs one after another with faults drawn from a seed (the Sync Manager
# failing calls, little memory, a news server that closes, stalls, answers 4xx/5xx or cuts
# a reply, a TLS server closing or stalling mid-record, HotSync.exe killed, awkward articles
# to post), each followed by a clean HotSync; the invariants are checked after every run.
# Prints the seed, and for a broken invariant the faults drawn and the command that replays
# that run. See tests/torture/torture.py.
#
# usage: [ZN_BINARY_DIR=DIR] scripts/torture.sh [RUNS] [--seed N] [--jobs N] [--keep]
#                            [--long-stalls SHARE] [--tls SHARE] [--i686]
#   RUNS           how many runs (default 10)
#   --seed N       run i uses the seed N + i (default: drawn and printed)
#   --jobs N       N streams of runs at once, each with its own Wine prefix, INN and
#                  work folder (default 1)
#   --keep         keep every run's handheld, user folder and log
#   --long-stalls  share of server stalls that outlast the conduit's 60 s receive
#                  time-out (default 0.02; the other stalls are short)
#   --tls SHARE    share of runs over TLS on ports 563 and 443 (default 0.2)
#   --i686         the 32-bit deliverables under 32-bit Wine instead of the x86-64 build
#   ZN_BINARY_DIR  a build folder whose bin/ holds the binaries; nothing is built
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=x64-tests; wine=$here/scripts/wine; args=(); jobs=1
while [ $# -gt 0 ]; do
  case $1 in
    --i686) build=i686-deliverables; wine=wine; shift ;;
    --jobs) jobs=$2; args+=("$1" "$2"); shift 2 ;;
    --seed|--long-stalls|--tls|--port|--work) args+=("$1" "$2"); shift 2 ;;
    --keep) args+=("$1"); shift ;;
    [0-9]*) args+=("$1"); shift ;;
    *) sed -n '9,20p' "$0" >&2; exit 2 ;;
  esac
done
if [ -z "${ZN_BINARY_DIR:-}" ]; then
  [ -f "$here/build/$build/build.ninja" ] || (cd "$here" && cmake --preset $build >/dev/null)
  cmake --build "$here/build/$build" --target Zennet HotSync zndrive zntrust >/dev/null
  ZN_BINARY_DIR=$here/build/$build
fi
export WINEPREFIX=${WINEPREFIX:-/tmp/zn-torture-$build-wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A display for the progress window (its Cancel is clicked in some runs), for all streams.
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; true' EXIT
. "$here/scripts/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb 121 150 || true
# --resident: each stream takes a Wine prefix of its own ($WINEPREFIX, $WINEPREFIX-1, ...:
# the first that no other torture command holds), readies it once and keeps a wineserver
# and one Windows process in it for all its runs.
ZN_SOURCE_DIR=$here ZN_BINARY_DIR=$ZN_BINARY_DIR ZN_WINE=$wine \
  python3 "$here/tests/torture/torture.py" --resident $build "${args[@]}"
