#!/bin/bash
# Runs the INN test program against two throw-away INN servers on loopback: one open,
# one requiring AUTHINFO (alice/secret), both holding the fixture articles.
# usage: inn_test.sh PROGRAM [EMULATOR]   (a .exe runs under EMULATOR, default wine)
set -u
prog=$1
emulator=${2:-wine}
root=$(cd "$(dirname "$0")/../.." && pwd)
inn=$root/scripts/inn
if [ "$(id -u)" != 0 ] || [ ! -x /usr/lib/news/bin/innd ]; then
  echo "SKIP: needs root and inn2"; exit 77
fi
free() {  # nothing listens on 127.0.0.1:$1
  ! python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',int(sys.argv[1])),timeout=1)" "$1" 2>/dev/null
}
port=""
for p in $(seq 11950 2 11998); do
  if free $p && free $((p + 1)); then port=$p; break; fi
done
[ -n "$port" ] || { echo "no free port pair in 11950-11999"; exit 1; }
work=$(mktemp -d /tmp/zn-inn.XXXXXX)
chmod 755 "$work"
cleanup() {
  "$inn/stop-inn.sh" "$work/open" --wipe >/dev/null
  "$inn/stop-inn.sh" "$work/auth" --wipe >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$inn/start-inn.sh" $port "$work/open" --groups test.fixtures || exit 1
"$inn/start-inn.sh" $((port + 1)) "$work/auth" --auth alice:secret --groups test.fixtures || exit 1
python3 "$inn/post-fixtures.py" --port $port --fixtures test.fixtures --export "$work/data" || exit 1
python3 "$inn/post-fixtures.py" --port $((port + 1)) --user alice --password secret \
  --fixtures test.fixtures || exit 1
export ZN_INN_PORT=$port ZN_INN_AUTH_PORT=$((port + 1))
case $prog in
  *.exe) ZN_INN_DATA="Z:${work//\//\\}\\data" "$emulator" "$prog" ;;  # Wine's drive Z: is /
  *) ZN_INN_DATA="$work/data" "$prog" ;;
esac
