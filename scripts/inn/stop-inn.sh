#!/bin/bash
# Stops a test INN started by start-inn.sh, with the reader processes it left behind.
# usage: stop-inn.sh DIR [--wipe]     --wipe also deletes DIR (only a test instance)
set -uo pipefail
[ $# -ge 1 ] || { echo "usage: $0 DIR [--wipe]" >&2; exit 2; }
DIR=$1; WIPE=0; [ "${2:-}" = --wipe ] && WIPE=1
[ -d "$DIR" ] || exit 0
DIR=$(cd "$DIR" && pwd)
BIN=/usr/lib/news/bin
MARK='# zennet test instance'
export INNCONF="$DIR/etc/inn.conf"

alive() {
  [ -n "${1:-}" ] && [ -r "/proc/$1/stat" ] || return 1
  [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]
}
# Processes of this instance: INN programs whose environment names its inn.conf.
instance_pids() {
  local f p
  for f in $(grep -lsazxF "INNCONF=$INNCONF" /proc/[0-9]*/environ 2>/dev/null); do
    p=${f#/proc/}; p=${p%/environ}
    [ "$p" = $$ ] && continue
    case $(readlink "/proc/$p/exe" 2>/dev/null) in
      $BIN/*|/usr/bin/perl*) alive "$p" && echo "$p" ;;
    esac
  done
}

PID=$(cat "$DIR/run/innd.pid" 2>/dev/null || true)
if alive "$PID"; then
  # innd acts on SIGTERM only when its idle wait ends (minutes): ask it properly.
  [ -S "$DIR/run/control" ] && $BIN/ctlinnd -t 10 -s shutdown "test over" 2>/dev/null
  for _ in $(seq 1 100); do alive "$PID" || break; sleep 0.05; done
  alive "$PID" && kill -KILL "$PID" 2>/dev/null
fi
LEFT=$(instance_pids)
if [ -n "$LEFT" ]; then
  kill -TERM $LEFT 2>/dev/null; sleep 0.3
  for p in $LEFT; do alive "$p" && kill -KILL "$p" 2>/dev/null; done
fi
rm -f "$DIR/run/innd.pid" "$DIR/run/control" "$DIR/run/nntpin"
if [ $WIPE = 1 ] && grep -qsF "$MARK" "$DIR/etc/inn.conf"; then rm -rf "$DIR"; fi
echo "STOPPED dir=$DIR"
