#!/bin/bash
# Times the download's walk (GROUP, STAT, then HEAD, BODY, LAST per article, strictly one
# command at a time) over 2 newsgroups: this client (the Windows build under wine, and
# natively), a reference lock-step walk in Python, suck and slrnpull; on a stock INN
# (2 x N_STOCK newest articles: INN's Nagle stall makes every multi-line reply wait for
# the client's delayed ACK) and on one started with --nodelay (2 x N_NODELAY).
#
# usage: bench/nntp_walk.sh [--stock N] [--nodelay N] [--only stock|nodelay] [--out FILE]
#   defaults: --stock 200 --nodelay 2000. Needs root, inn2, suck, slrnpull and both
#   builds' nntp_walk (build/x64-tests and build/native-bench, or ZN_WIN_BUILD / ZN_NATIVE_BUILD).
# Uses ports 11920/11921 and a work folder under /tmp that it removes at the end.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
N_STOCK=200; N_NODELAY=2000; ONLY=""; OUT=""
while [ $# -gt 0 ]; do
  case $1 in
    --stock) N_STOCK=$2; shift 2 ;;
    --nodelay) N_NODELAY=$2; shift 2 ;;
    --only) ONLY=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
  esac
done
WIN_BUILD=${ZN_WIN_BUILD:-$here/build/x64-tests}
NATIVE_BUILD=${ZN_NATIVE_BUILD:-$here/build/native-bench}
WALK_EXE=$WIN_BUILD/bench/nntp/nntp_walk.exe
WALK_NATIVE=$NATIVE_BUILD/bench/nntp/nntp_walk
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-/tmp/zn-bench-wine}
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wineserver -p 2>/dev/null

work=$(mktemp -d /tmp/zn-bench.XXXXXX); chmod 755 "$work"
G="bench.one bench.two"
cleanup() {
  for d in stock nodelay; do "$here/scripts/inn/stop-inn.sh" "$work/$d" --wipe >/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

table=()
row() { table+=("| $1 | $2 | $3 | $4 |"); echo "$1 $2: $4 s ($3 articles)" >&2; }

# Runs a command (its output goes to $work/last.out) and prints the seconds it took.
seconds() {
  local t0 t1
  t0=$(date +%s%N); "$@" >"$work/last.out" 2>&1; t1=$(date +%s%N)
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.2f", d / 1e9 }'
}

run_server() {  # KIND PORT N [--nodelay]
  local kind=$1 port=$2 n=$3; shift 3
  "$here/scripts/inn/start-inn.sh" $port "$work/$kind" --fresh --groups "$G" "$@" >/dev/null || exit 1
  python3 "$here/scripts/inn/post-fixtures.py" --dir "$work/$kind" --port $port --via ihave \
    --bulk bench.one=$n --bulk bench.two=$n >/dev/null || exit 1
  local t c
  if [ -x "$WALK_EXE" ]; then
    t=$(seconds wine "$WALK_EXE" 127.0.0.1 $port $n $G); c=$(grep -o '[0-9]* articles' "$work/last.out")
    row "$kind" "zennet walk, Windows build under wine$(grep -o 'ack setting failed: [0-9]*' "$work/last.out" | sed 's/^/ (/;s/$/)/')" "${c% articles}" "$t"
  fi
  if [ -x "$WALK_NATIVE" ]; then
    t=$(seconds "$WALK_NATIVE" 127.0.0.1 $port $n $G); c=$(grep -o '[0-9]* articles' "$work/last.out")
    row "$kind" "zennet walk, native (TCP_QUICKACK)" "${c% articles}" "$t"
    t=$(seconds "$WALK_NATIVE" 127.0.0.1 $port $n $G --no-ack); c=$(grep -o '[0-9]* articles' "$work/last.out")
    row "$kind" "zennet walk, native, delayed ACKs" "${c% articles}" "$t"
  fi
  t=$(seconds python3 "$here/bench/nntp/ref_walk.py" 127.0.0.1 $port $n $G); c=$(grep -o '[0-9]* articles' "$work/last.out")
  row "$kind" "reference lock-step walk (Python)" "${c% articles}" "$t"
  t=$(QUICKACK=1 seconds python3 "$here/bench/nntp/ref_walk.py" 127.0.0.1 $port $n $G); c=$(grep -o '[0-9]* articles' "$work/last.out")
  row "$kind" "reference walk + TCP_QUICKACK" "${c% articles}" "$t"
  if command -v suck >/dev/null; then
    local d=$work/suck-$kind; rm -rf "$d"; mkdir -p "$d"/{data,tmp,msgs}
    printf 'bench.one -%d\nbench.two -%d\n' $n $n > "$d/data/sucknewsrc"
    t=$(seconds suck 127.0.0.1:$port -dd "$d/data" -dt "$d/tmp" -dm "$d/msgs" -m -K -q)
    row "$kind" "suck" "$(find "$d/msgs" -type f | wc -l)" "$t"
  fi
  if command -v slrnpull >/dev/null; then
    local d=$work/slrnpull-$kind; rm -rf "$d"; mkdir -p "$d"
    printf 'default %d 0 0\nbench.one\nbench.two\n' $n > "$d/slrnpull.conf"
    t=$(seconds slrnpull -d "$d" -h 127.0.0.1:$port --no-post)
    row "$kind" "slrnpull" "$(find "$d/news" -type f ! -name '.*' | wc -l)" "$t"
  fi
  "$here/scripts/inn/stop-inn.sh" "$work/$kind" --wipe >/dev/null
}

[ "$ONLY" = nodelay ] || run_server stock 11920 $N_STOCK
[ "$ONLY" = stock ] || run_server nodelay 11921 $N_NODELAY --nodelay

{
  echo "| INN | client | articles | seconds |"
  echo "|---|---|---:|---:|"
  printf '%s\n' "${table[@]}"
} | tee ${OUT:+"$OUT"}
