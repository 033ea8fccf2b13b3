#!/usr/bin/env bash
# Builds what is stale and runs every test: the native build (ASan/UBSan) first, then the
# Windows build under wine64 with a fresh Wine prefix and an Xvfb display. The 32-bit
# deliverables (i686-deliverables) are built too; their tests run only where this machine can
# run 32-bit programs. Extra arguments go to every ctest run (for example -R nntp).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

[ -f build/native/build.ninja ] || cmake --preset native >/dev/null || exit 1
[ -f build/x64-tests/build.ninja ] || cmake --preset x64-tests >/dev/null || exit 1
[ -f build/i686-deliverables/build.ninja ] || cmake --preset i686-deliverables >/dev/null || exit 1
cmake --build --preset native || exit 1
cmake --build --preset x64-tests || exit 1
run_i686=0
/lib/i386-linux-gnu/libc.so.6 >/dev/null 2>&1 && run_i686=1
# Where 32-bit programs cannot run, the 32-bit build is only the deliverables.
if [ "$run_i686" = 1 ]; then
  cmake --build --preset i686-deliverables || exit 1
else
  cmake --build --preset i686-deliverables --target Zennet HotSync sync20 hslog20 pdcmn21 || exit 1
fi

# One Wine prefix per test run, one wineserver kept alive for it.
export WINEPREFIX="$here/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine="$here/scripts/wine"
rm -rf "$WINEPREFIX"
"$wine" wineboot -i >/dev/null 2>&1
# No window decorations in the prefix: screenshots show the dialogs as drawn.
"$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 91 120); do
    [ -e /tmp/.X11-unix/X$n ] && continue
    Xvfb :$n -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=:$n
    sleep 1
    kill -0 $xvfb_pid 2>/dev/null && break
    xvfb_pid=""
  done
fi
wineserver -p
# One Windows process for the whole run, so that Wine's own background processes start
# once, here, with no terminal: started by a test, they would hold its output open and
# ctest would wait for them.
keeper_input=$(mktemp -u /tmp/zn-keeper-XXXXXX)
mkfifo "$keeper_input"
"$wine" cmd.exe <"$keeper_input" >/dev/null 2>&1 &
keeper=$!
exec 9>"$keeper_input"  # cmd.exe waits for input until the run ends
"$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null
cleanup() {
  exec 9>&-
  kill $keeper 2>/dev/null
  rm -f "$keeper_input"
  wineserver -k 2>/dev/null
  [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null
}
trap cleanup EXIT

jobs=$(nproc)
status=0
ctest --test-dir build/native --output-on-failure -j "$jobs" "$@" 2>&1 | tee build/native-ctest.log
[ "${PIPESTATUS[0]}" = 0 ] || status=1
logs="build/native-ctest.log build/x64-tests-ctest.log"
if [ "$run_i686" = 1 ]; then
  ctest --test-dir build/i686-deliverables --output-on-failure -j "$jobs" "$@" 2>&1 | tee build/i686-deliverables-ctest.log
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  logs="$logs build/i686-deliverables-ctest.log"
fi
ctest --test-dir build/x64-tests --output-on-failure -j "$jobs" "$@" 2>&1 | tee build/x64-tests-ctest.log
[ "${PIPESTATUS[0]}" = 0 ] || status=1

failed=0; total=0
for log in $logs; do
  line=$(grep -Eo "[0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  [ -n "$line" ] || { status=1; continue; }
  failed=$((failed + ${line%% *})); total=$((total + ${line##* }))
done
echo
echo "all: $((total - failed)) passed, $failed failed"
exit $status
