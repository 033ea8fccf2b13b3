#!/usr/bin/env bash
# Makes this machine run 32-bit (i386) Linux programs, which the 32-bit Wine loader is.
# Where the kernel cannot run them itself, registers QEMU's i386 user-mode emulator for
# them with binfmt_misc (flags F, O, C: the emulator is opened now, so it also serves other
# mount namespaces, and runs programs with their own credentials). The registration does
# not survive a reboot: setup.sh and test.sh run this before any 32-bit program.
#
# usage: scripts/i386.sh [--wineprefix DIR]
#   --wineprefix  also gives the 64-bit Wine prefix DIR its 32-bit part when it was made
#                 while 32-bit programs could not run (its syswow64 folder is then empty)
# Exits 1, saying why, when 32-bit programs (or 32-bit Windows programs in DIR) cannot run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=""
case ${1:-} in
  --wineprefix) prefix=${2:?--wineprefix needs a folder} ;;
  "") ;;
  *) sed -n '8,11p' "$0" >&2; exit 2 ;;
esac
libc=/lib/i386-linux-gnu/libc.so.6
binfmt=/proc/sys/fs/binfmt_misc
name=zennet-i386
# An i386 ELF executable or shared object (as in QEMU's own binfmt set-up).
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

fail() { echo "i386: 32-bit programs cannot run on this machine: $*" >&2; exit 1; }
runs() { "$libc" >/dev/null 2>&1; }
# "native", or the version of the QEMU that runs them (QEMU_VERSION makes it say it and stop).
runner() {
  local out
  out=$(QEMU_VERSION=1 "$libc" 2>&1 | head -1)
  case $out in
    *[Qq][Ee][Mm][Uu]*) echo "$out" | grep -Eo '[0-9]+\.[0-9]+(\.[0-9]+)?' | head -1 ;;
    *) echo native ;;
  esac
}
major() { echo "${1%%.*}"; }

register() {
  [ -e "$libc" ] || fail "$libc is missing (libc6:i386 is not installed: bash scripts/setup.sh)"
  local qemu="" installed="" how q entry
  for q in /usr/bin/qemu-i386-static /usr/bin/qemu-i386; do
    [ -x "$q" ] && { qemu=$(readlink -f "$q"); break; }
  done
  [ -n "$qemu" ] && installed=$("$qemu" -version 2>/dev/null | grep -Eo '[0-9]+\.[0-9]+(\.[0-9]+)?' | head -1)

  if runs; then
    how=$(runner)
    # A registration made before an upgrade keeps running the old emulator (flag F holds
    # the file it opened); QEMU before 8 is far too slow for Wine.
    if [ "$how" = native ]; then
      echo "i386: 32-bit programs run natively"; return 0
    elif [ -z "$installed" ] || [ "$(major "$how")" -ge "$(major "$installed")" ]; then
      echo "i386: 32-bit programs run under QEMU $how"
      [ "$(major "$how")" -ge 8 ] ||
        echo "i386: QEMU $how is far too slow for Wine; bash scripts/setup.sh installs a newer one" >&2
      return 0
    fi
    echo "i386: 32-bit programs run under QEMU $how, older than the installed $installed: registering that"
  fi

  [ -n "$qemu" ] || fail "no QEMU i386 emulator (/usr/bin/qemu-i386-static; bash scripts/setup.sh installs it)"
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      fail "binfmt_misc is not mounted on $binfmt and cannot be mounted here (needs root, and a kernel with binfmt_misc)"
  fi
  # Entries for i386 programs that do not work (or run an older emulator) make way for ours.
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register|status) continue ;; esac
    grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry" 2>/dev/null || continue
    echo -1 > "$entry" 2>/dev/null || fail "cannot remove the binfmt_misc entry $entry"
  done
  printf ':%s:M::%s:%s:%s:FOC' "$name" "$magic" "$mask" "$qemu" > "$binfmt/register" 2>/dev/null ||
    fail "cannot register $qemu with binfmt_misc ($binfmt/register refused it)"

  runs || fail "$libc does not start even with $qemu registered for i386 programs"
  echo "i386: 32-bit programs run under QEMU $(runner) ($qemu, registered with binfmt_misc as $name)"
}

register
[ -n "$prefix" ] && [ -d "$prefix" ] || exit 0
prefix=$(cd "$prefix" && pwd)
wow=$prefix/drive_c/windows/syswow64
# A 32-bit prefix has no syswow64; a 64-bit one made while 32-bit programs could not run
# has an empty one. Wine fills it when it updates the prefix in the mode it creates
# prefixes in (in which it loads its own DLLs without their files in the prefix).
if [ -d "$wow" ] && [ ! -e "$wow/kernel32.dll" ]; then
  echo "i386: the Wine prefix $prefix was made without its 32-bit part: adding it"
  WINEPREFIX=$prefix WINEBOOTSTRAPMODE=1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    "$here/wine" wineboot -u >/dev/null 2>&1
  [ -e "$wow/kernel32.dll" ] || {
    echo "i386: the Wine prefix $prefix cannot run 32-bit Windows programs (its syswow64 is empty); make it anew: rm -rf $prefix" >&2
    exit 1
  }
fi
exit 0
