#!/usr/bin/env bash
# Takes a fresh Debian 12 machine (as root) to a working state: packages, both builds,
# a Wine prefix. Safe to run again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

need_pkgs=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3 perl git
  mingw-w64 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest
  wine wine32:i386 wine64 xvfb xauth x11-utils imagemagick
  inn2 suck slrnpull hyperfine time procps iproute2
)

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -q
  # Keep package post-install scripts from starting their own daemons (innd on 119, exim).
  added_policy=0
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d; chmod +x /usr/sbin/policy-rc.d; added_policy=1
  fi
  # inn2's postinst needs a domain; a container's hostname usually has none.
  mkdir -p /etc/news
  if [ -f /etc/news/inn.conf ] && ! grep -q '^domain:' /etc/news/inn.conf; then
    echo 'domain: localdomain' >> /etc/news/inn.conf
  fi
  apt-get install -y -q --no-install-recommends "${missing[@]}" || {
    grep -q '^domain:' /etc/news/inn.conf 2>/dev/null || echo 'domain: localdomain' >> /etc/news/inn.conf
    dpkg --configure -a
    apt-get install -y -q --no-install-recommends "${missing[@]}"
  }
  if [ "$added_policy" = 1 ]; then rm -f /usr/sbin/policy-rc.d; fi
fi

cd "$here"
cmake --preset x64-tests >/dev/null
cmake --build --preset x64-tests
cmake --preset native >/dev/null
cmake --build --preset native

# A Wine prefix for trying things out by hand (tests make their own).
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-zennet}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$here/scripts/wine" wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
echo "setup: done"
