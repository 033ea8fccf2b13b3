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
  wine wine32:i386 wine64 fonts-wine xvfb xauth x11-utils imagemagick
  inn2 suck slrnpull hyperfine time procps iproute2 nsis
  libgnutls28-dev pkg-config openssl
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

# QEMU's user-mode emulator runs the 32-bit Wine loader where the kernel cannot run 32-bit
# programs. Bookworm's own qemu-user-static (7.2) is far too slow for Wine; the one in
# bookworm-backports is not. The suite is added with the URIs and keyring of the machine's
# Debian source, and only this one package is taken from it (backports are never chosen
# on their own: their priority stays below the release's).
debian_source() {  # prints "URIS<TAB>SIGNED-BY" of the deb sources of bookworm
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v RS= -F'\n' '
      { types = ""; suites = ""; uris = ""; key = ""; on = 1
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (line ~ /^[ \t]/) { if (field == "signed-by") key = key "\n" line; continue }
          field = tolower(substr(line, 1, index(line, ":") - 1))
          value = substr(line, index(line, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
          if (field == "types") types = value
          else if (field == "suites") suites = value
          else if (field == "uris") uris = value
          else if (field == "signed-by") key = value
          else if (field == "enabled" && tolower(value) == "no") on = 0
        }
        if (on && (" " types " ") ~ / deb / && (" " suites " ") ~ / bookworm /) {
          print uris "\t" key; exit
        }
      }' "$f"
  done
  # One-line form: deb [signed-by=KEY ...] URI bookworm COMPONENTS...
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } | awk '
    $1 == "deb" { key = ""; i = 2
      if ($2 ~ /^\[/) { for (; i <= NF; i++) {
          if ($i ~ /^\[?signed-by=/) { key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key) }
          if ($i ~ /\]$/) { i++; break } } }
      if ($(i + 1) == "bookworm") { print $i "\t" key; exit } }'
}
backports=/etc/apt/sources.list.d/bookworm-backports.sources
qemu_version=$(dpkg-query -W -f='${Version}' qemu-user-static 2>/dev/null || true)
if [[ "$qemu_version" != *~bpo12* ]]; then
  if [ ! -f "$backports" ] && ! grep -qs '^[^#]*bookworm-backports' /etc/apt/sources.list \
      /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    src=$(debian_source | awk -v RS='\n[^ \t]' 'NR == 1')
    [ -n "$src" ] || { echo "setup: no Debian bookworm source in /etc/apt to add bookworm-backports beside" >&2; exit 1; }
    {
      echo "Types: deb"
      echo "URIs: ${src%%$'\t'*}"
      echo "Suites: bookworm-backports"
      echo "Components: main"
      [ -z "${src#*$'\t'}" ] || printf 'Signed-By: %s\n' "${src#*$'\t'}"
    } > "$backports"
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends -t bookworm-backports qemu-user-static
fi
# Before any 32-bit program; where they cannot run, the rest is still set up and the
# set-up ends by saying why.
i386_ok=1
bash "$here/scripts/i386.sh" || i386_ok=0

cd "$here"
cmake --preset x64-tests >/dev/null
cmake --build --preset x64-tests
cmake --preset i686-deliverables >/dev/null
cmake --build --preset i686-deliverables
cmake --preset native-sanitizers >/dev/null
cmake --build --preset native-sanitizers

# A Wine prefix for trying things out by hand (tests make their own).
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-zennet}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" "$here/scripts/wine" wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
# Wine finds the caption buttons' font only in the prefix (fonts-wine brings it).
cp -n /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
if [ "$i386_ok" = 1 ]; then
  bash "$here/scripts/i386.sh" --wineprefix "$WINEPREFIX"
else
  bash "$here/scripts/i386.sh"  # says again why
fi
echo "setup: done"
