#!/usr/bin/env bash
# Builds what is stale and runs every test: the native build (ASan/UBSan) first, then the
# x86-64 Windows build (x64-tests) under wine64 and the 32-bit deliverables
# (i686-deliverables) under 32-bit Wine, each with a fresh Wine prefix and wineserver of its
# own, on one Xvfb display. scripts/i386.sh lets 32-bit programs run first; a machine where
# they still cannot fails the run. Extra arguments go to every ctest run (for example -R nntp).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

[ -f build/native-sanitizers/build.ninja ] || cmake --preset native-sanitizers >/dev/null || exit 1
[ -f build/x64-tests/build.ninja ] || cmake --preset x64-tests >/dev/null || exit 1
[ -f build/i686-deliverables/build.ninja ] || cmake --preset i686-deliverables >/dev/null || exit 1
cmake --build --preset native-sanitizers || exit 1
cmake --build --preset x64-tests || exit 1
cmake --build --preset i686-deliverables || exit 1

# 32-bit Wine needs 32-bit Linux programs to run (through QEMU where the kernel cannot).
i386_note=$(bash scripts/i386.sh 2>&1)
i386_ok=$?
echo "$i386_note"

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
wine="$here/scripts/wine"
xvfb_pid=""
. "$here/scripts/xvfb.sh"
[ -n "${DISPLAY:-}" ] || start_xvfb 91 120 || true  # without one, window tests are skipped

# One Wine prefix per suite and run, one wineserver kept alive for it, and one Windows
# process for the whole suite, so that Wine's own background processes start once, here,
# with no terminal: started by a test, they would hold its output open and ctest would
# wait for them.
keeper=""; keeper_input=""
wine_up() {  # wine_up PREFIX
  export WINEPREFIX=$1
  rm -rf "$WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  # Wine finds the caption buttons' font only in the prefix (fonts-wine brings it).
  cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # No window decorations in the prefix: screenshots show the dialogs as drawn.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
  # A program that crashes ends with its backtrace instead of waiting in a crash dialog.
  "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  wineserver -p
  keeper_input=$(mktemp -u /tmp/zn-keeper-XXXXXX)
  mkfifo "$keeper_input"
  "$wine" cmd.exe <"$keeper_input" >/dev/null 2>&1 &
  keeper=$!
  exec 9>"$keeper_input"  # cmd.exe waits for input until the suite ends
  "$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null
}
wine_down() {
  [ -n "$keeper" ] || return 0
  exec 9>&-
  kill $keeper 2>/dev/null
  rm -f "$keeper_input"
  wineserver -k 2>/dev/null
  keeper=""
}
cleanup() {
  wine_down
  [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null
}
trap cleanup EXIT

jobs=$(nproc)
status=0
logs=""
times=""
suite() {  # suite BUILD ctest-args...: one build's tests, logged to build/BUILD-ctest.log
  local build=$1 start=$SECONDS
  shift
  ctest --preset "$build" -j "$jobs" "$@" 2>&1 | tee "build/$build-ctest.log"
  [ "${PIPESTATUS[0]}" = 0 ] || status=1
  logs="$logs build/$build-ctest.log"
  times="$times, $build $((SECONDS - start)) s"
}
suite native-sanitizers "$@"
for build in x64-tests i686-deliverables; do
  if [ "$build" = i686-deliverables ] && [ "$i386_ok" != 0 ]; then
    continue
  fi
  start=$SECONDS
  wine_up "$here/build/$build-wineprefix"
  echo "== $build: Wine prefix ready in $((SECONDS - start)) s"
  suite "$build" "$@"
  wine_down
done

failed=0; total=0
for log in $logs; do
  line=$(grep -Eo "[0-9]+ tests failed out of [0-9]+" "$log" | tail -1)
  [ -n "$line" ] || { status=1; continue; }
  failed=$((failed + ${line%% *})); total=$((total + ${line##* }))
done
echo
echo "times:${times#,}"
if [ "$i386_ok" != 0 ]; then
  status=1
  echo "i686-deliverables: NOT RUN, so the deliverables were not tested: $i386_note"
fi
echo "all: $((total - failed)) passed, $failed failed"
exit $status
