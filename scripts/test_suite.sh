#!/usr/bin/env bash
# Runs one build's tests with resources of its own, so that suites can run side by side:
# a temporary folder, and for a Windows build an Xvfb display and a Wine prefix with its
# wineserver, Wine's background processes and its desktop process started here, before any
# test (started by a test, they would hold its output open; and the desktop process, which
# Wine closes a second after the last window's program ends, would close between two
# programs of a test, failing the one that starts at that moment). scripts/test.sh runs
# each suite in a network namespace of its own, so that the suites' news servers share no
# port.
# usage: scripts/test_suite.sh BUILD [--keep-prefix] [ctest arguments...]
#   --keep-prefix  reuses the build's Wine prefix when it exists (the quick loop)
# The output goes to build/BUILD-ctest.log as well.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=${1:?usage: test_suite.sh BUILD [--keep-prefix] [ctest arguments...]}
shift
keep_prefix=0
if [ "${1:-}" = --keep-prefix ]; then keep_prefix=1; shift; fi
log=build/$build-ctest.log

# Temporary files of this suite alone; INN (user news) must reach the tests' folders.
TMPDIR=$(mktemp -d "/tmp/zn-test-$build-XXXXXX") || exit 1
export TMPDIR
chmod 1777 "$TMPDIR"

xvfb_pid=""; keeper=""; keeper_input=""
cleanup() {
  if [ -n "$keeper" ]; then
    exec 9>&-
    kill "$keeper" 2>/dev/null
    rm -f "$keeper_input"
    wineserver -k 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$TMPDIR"
}
trap cleanup EXIT

case $build in
  x64-tests) wine=$here/scripts/wine ;;
  i686-deliverables) wine=wine ;;
  *) wine="" ;;
esac

if [ -n "$wine" ]; then
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  . "$here/scripts/xvfb.sh"
  start_xvfb 91 120 || echo "== $build: no Xvfb display; window tests are skipped"
  start=$SECONDS
  export WINEPREFIX=$here/build/$build-wineprefix
  if [ "$keep_prefix" = 0 ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    rm -rf "$WINEPREFIX"
    # wine64 makes the prefix for both builds: the 32-bit loader would run under QEMU.
    "$here/scripts/wine" wineboot -i >/dev/null 2>&1
    # Wine finds the caption buttons' font only in the prefix (fonts-wine brings it).
    cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    # No window decorations in the prefix: screenshots show the dialogs as drawn.
    "$here/scripts/wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
    # Windows no window manager handles: the test display has none, and Wine would wait
    # two seconds for one each time a window it leaves to the manager is hidden.
    "$here/scripts/wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    # A program that crashes ends with its backtrace instead of waiting in a crash dialog.
    "$here/scripts/wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p
  # The desktop's keeper waits for input until the suite ends; with it, Wine's background
  # processes and its desktop process start here, with no test's output to hold.
  keeper_input=$(mktemp -u "$TMPDIR/keeper-XXXXXX")
  mkfifo "$keeper_input"
  "$wine" "build/$build/bin/znkeepdesk.exe" <"$keeper_input" >/dev/null 2>&1 &
  keeper=$!
  exec 9>"$keeper_input"
  "$wine" cmd.exe /c exit >/dev/null 2>&1 </dev/null
  echo "== $build: Wine prefix ready in $((SECONDS - start)) s on display ${DISPLAY:-none}"
fi

ctest --preset "$build" -j "$(nproc)" "$@" 2>&1 | tee "$log"
exit "${PIPESTATUS[0]}"
