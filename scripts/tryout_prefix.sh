#!/usr/bin/env bash
# Readies the try-outs' Wine prefix $WINEPREFIX for a build: made when missing, with the
# caption buttons' font, and for the i686 build with 32-bit programs running and the
# prefix's 32-bit part. NAME starts the message when the 32-bit build cannot run here.
#
# usage: WINEPREFIX=DIR scripts/tryout_prefix.sh BUILD NAME
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] && [ -n "${WINEPREFIX:-}" ] || { sed -n 6p "$0" >&2; exit 2; }
build=$1; name=$2
if [ "$build" = i686-deliverables ]; then
  bash "$here/scripts/i386.sh" >/dev/null ||
    { echo "$name: the 32-bit build cannot run here; --x64 runs the x86-64 build" >&2; exit 1; }
fi
[ -f "$WINEPREFIX/system.reg" ] || "$here/scripts/wine" wineboot -i >/dev/null 2>&1
# Wine finds the caption buttons' font only in the prefix (fonts-wine brings it).
cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
if [ "$build" = i686-deliverables ] && [ ! -e "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
  bash "$here/scripts/i386.sh" --wineprefix "$WINEPREFIX"  # a prefix made without 32-bit
fi
