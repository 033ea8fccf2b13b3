#!/usr/bin/env bash
# A whole HotSync of G newsgroups x N articles from a local INN, with the real Zennet.dll
# under Wine, beside the lock-step reference walk (the same commands, one at a time:
# bench/nntp/ref_walk.py), suck and slrnpull fetching the same articles; on a stock INN
# (which writes a status line and its text in two writes with Nagle on) and on one
# started with --nodelay, in one run. Also the news client's own walk, natively, with and
# without immediate ACKs. Every time is given as a ratio to the reference walk on the same
# server, and the conduit's own peak heap (ZennetHeap.dll, the conduit with its
# allocations counted) beside the peak memory of the whole HotSync.exe process. The same
# HotSync over TLS (INN's nnrpd serving implicit TLS on 127.0.0.1:563, with a certificate
# made for the run and its authority trusted in the Wine prefix) follows the plain one.
#
# usage: bench/hotsync_bench.sh [GROUPS [ARTICLES]]   (default 15 200)
# Needs the x64-tests build (scripts/setup.sh) and root (INN); builds the news client's
# walk in build/native-bench if it is not there. Prints a table;
# nothing is asserted.
#   ZN_BENCH_MODES="nodelay stock"  which INN modes to run (default both)
#   ZN_BENCH_BIN=DIR     another build's bin folder (HotSync.exe, Zennet.dll)
#   ZN_BENCH_ENCODED=1   the articles in today's encodings (post-fixtures.py --encoded)
#   ZN_BENCH_KEEP=DIR    keep the handheld and the user's conduit folder of the last
#                        HotSync there, to compare two builds
#   ZN_BENCH_FILTERS=K   also K plain HotSyncs with 50 filter rules (none matching, so the
#                        same articles come) taking turns with K without: the medians
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
G=${1:-15}; N=${2:-200}
modes=${ZN_BENCH_MODES:-nodelay stock}
work=$(mktemp -d /tmp/zn-bench-XXXX); chmod 755 "$work"
bin=${ZN_BENCH_BIN:-$here/build/x64-tests/bin}
walk_native=$here/build/native-bench/bench/nntp/nntp_walk
if [ ! -x "$walk_native" ]; then  # optimised and without sanitizers, unlike build/native-sanitizers
  cmake --preset native-bench -S "$here" >/dev/null
  cmake --build "$here/build/native-bench" --target nntp_walk >/dev/null
fi
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-zennet} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || "$here/scripts/wine" wineboot -i >/dev/null 2>&1
cleanup() {
  for m in stock nodelay; do
    bash "$here/scripts/inn/start-tls-nnrpd.sh" "$work/inn-$m" 563 --stop >/dev/null 2>&1 || true
    bash "$here/scripts/inn/stop-inn.sh" "$work/inn-$m" >/dev/null 2>&1 || true
  done
  [ -f "$work/certs/ca.der" ] && "$here/scripts/wine" "$bin/zntrust.exe" remove \
    "$(winpath "$work/certs/ca.der")" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
bash "$here/tests/support/tls/make-certs.sh" "$work/certs" >/dev/null

groups=(); for i in $(seq -w 1 "$G"); do groups+=("bench.g$i"); done
gl=$(IFS=,; echo "${groups[*]}")
bulk=(); for g in "${groups[@]}"; do bulk+=(--bulk "$g=$N"); done
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# Runs a command; leaves "seconds maxrss_kb" in $work/time, its output in $work/out and
# $work/err.
timed() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || true
}

rows=()
tls_notes=()
ref=""
row() {  # mode, client, articles: from $work/time, as a ratio to $ref
  local secs kb ratio
  read -r secs kb < "$work/time"
  ratio=$(awk -v t="$secs" -v r="${ref:-0}" 'BEGIN { if (r > 0) printf "%.2f×", t / r; else printf "-" }')
  rows+=("$(printf '| %s | %s | %s | %.2f | %s | %d |' "$1" "$2" "$3" "$secs" "$ratio" $((kb / 1024)))")
  echo "$1: $2: $secs s, $3 articles" >&2
}

hotsync() {  # port, conduit dll[, server]: a fresh user and handheld, one HotSync
  local port=$1 dll=$2 server=${3:-127.0.0.1}
  rm -rf "$work/user" "$work/palm"; mkdir -p "$work/palm"
  echo 16000000 > "$work/palm/cards.txt"  # room for every article
  {
    printf '{"server": "%s", "port": %d, "name": "Bench", "email": "b@example.org", "groups": [' "$server" "$port"
    local sep="" g
    for g in "${groups[@]}"; do
      printf '%s{"name": "%s", "max": %d, "size": 20000, "new_only": 0, "leave_old": 0}' "$sep" "$g" "$N"
      sep=","
    done
    printf ']}\n'
  } > "$work/user.json"
  python3 "$here/scripts/znconfig.py" "$work/user.json" "$work/user"
  [ -z "${filters_file:-}" ] || cp "$filters_file" "$work/user/Zennet/filters.dat"
  timed "$here/scripts/wine" "$bin/HotSync.exe" sync \
    --user-folder "$(winpath "$work/user")" --handheld "$(winpath "$work/palm")" \
    --log "$(winpath "$work/hotsync.log")" --conduit "$(winpath "$bin/$dll")"
}
handheld_articles() {
  python3 -c "
import sys; sys.path.insert(0, '$here/scripts'); import handheld_listing as h, pathlib
print(len(h.read_pdb(pathlib.Path('$work/palm/ZNSecondary.pdb'))[3]))"
}
walk_articles() { grep -o '[0-9]* articles' "$1" | head -1 | cut -d' ' -f1; }

# 50 rules of every kind, for every newsgroup or one, none matching the articles.
filters_file=""
fifty=$work/filters-50.dat
{
  printf 'Zennet filters 1\r\n'
  for i in $(seq 1 50); do
    case $((i % 5)) in
      0) printf 'Subject\tcontains\t*\tcheap watches %d\r\n' $i ;;
      1) printf 'From\tcontains\t*\tspammer%d@example.invalid\r\n' $i ;;
      2) printf 'Either\tcontains\tbench.g01\tWin a prize %d\r\n' $i ;;
      3) printf 'Subject\tthread\t*\tA thread nobody follows %d\r\n' $i ;;
      4) printf 'Subject\tcontains\t%s\tGr\xfc\xdfe %d\r\n' "${groups[$((i % G))]}" $i ;;
    esac
  done
} > "$fifty"
filter_note=""
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

heap=""
"$here/scripts/wine" "$bin/zntrust.exe" add "$(winpath "$work/certs/ca.der")"
port=11140
for mode in $modes; do
  port=$((port + 1))
  inn=$work/inn-$mode
  bash "$here/scripts/inn/start-inn.sh" $port "$inn" --fresh $([ "$mode" = nodelay ] && echo --nodelay) >/dev/null
  python3 "$here/scripts/inn/post-fixtures.py" --dir "$inn" --port $port --groups "$gl" \
    --via ihave $([ -n "${ZN_BENCH_ENCODED:-}" ] && echo --encoded) "${bulk[@]}" >/dev/null

  ref=""
  timed python3 "$here/bench/nntp/ref_walk.py" 127.0.0.1 $port "$N" "${groups[@]}"
  cp "$work/time" "$work/time.ref"
  ref_articles=$(walk_articles "$work/out")
  read -r ref _ < "$work/time.ref"
  hotsync $port Zennet.dll
  row "$mode" "Zennet (HotSync.exe under Wine)" "$(handheld_articles)"
  read -r plain_secs _ < "$work/time"
  if [ -n "${ZN_BENCH_FILTERS:-}" ] && [ -z "$filter_note" ]; then
    : > "$work/without"; : > "$work/with"
    for _ in $(seq 1 "$ZN_BENCH_FILTERS"); do
      filters_file=""; hotsync $port Zennet.dll
      read -r secs _ < "$work/time"; echo "$secs" >> "$work/without"; without_articles=$(handheld_articles)
      filters_file=$fifty; hotsync $port Zennet.dll; filters_file=""
      read -r secs _ < "$work/time"; echo "$secs" >> "$work/with"; with_articles=$(handheld_articles)
    done
    a=$(median < "$work/without"); b=$(median < "$work/with")
    filter_note="$mode: 50 filter rules: median $b s ($with_articles articles) against $a s without ($without_articles articles) over $ZN_BENCH_FILTERS HotSyncs each: $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", b / a }')×"
  fi
  bash "$here/scripts/inn/start-tls-nnrpd.sh" "$inn" 563 "$work/certs/good.pem" \
    "$work/certs/good.key" "$work/certs/ca.pem" $([ "$mode" = nodelay ] && echo --nodelay) >/dev/null
  hotsync 563 Zennet.dll localhost
  tls_articles=$(handheld_articles)
  row "$mode" "Zennet over TLS (nnrpd on 563)" "$tls_articles"
  read -r tls_secs _ < "$work/time"
  tls_notes+=("$mode: HotSync over TLS $(awk -v t="$tls_secs" -v p="$plain_secs" 'BEGIN { printf "%.2f", t / p }')× the plain one")
  bash "$here/scripts/inn/start-tls-nnrpd.sh" "$inn" 563 --stop
  if [ -n "${ZN_BENCH_KEEP:-}" ]; then
    mkdir -p "$ZN_BENCH_KEEP"; cp -r "$work/palm" "$work/user/Zennet" "$ZN_BENCH_KEEP/"
  fi
  if [ -z "$heap" ] && [ -f "$bin/ZennetHeap.dll" ]; then
    hotsync $port ZennetHeap.dll
    read -r _ kb < "$work/time"
    bytes=$(grep -o 'conduit heap peak: [0-9]*' "$work/err" | grep -o '[0-9]*$' || echo 0)
    heap=$(awk -v b="$bytes" -v k="$kb" 'BEGIN { printf "conduit heap peak %.1f MB of the HotSync.exe process'"'"'s peak %.1f MB", b / 1048576, k / 1024 }')
  fi

  cp "$work/time.ref" "$work/time"
  row "$mode" "reference lock-step walk (Python)" "$ref_articles"
  if [ -x "$walk_native" ]; then
    timed "$walk_native" 127.0.0.1 $port "$N" "${groups[@]}"
    row "$mode" "news client walk, native, immediate ACKs" "$(walk_articles "$work/out")"
    timed "$walk_native" 127.0.0.1 $port "$N" "${groups[@]}" --no-ack
    row "$mode" "news client walk, native, delayed ACKs" "$(walk_articles "$work/out")"
  fi

  d=$work/suck; rm -rf "$d"; mkdir -p "$d/data" "$d/tmp" "$d/msgs"
  for g in "${groups[@]}"; do echo "$g -$N"; done > "$d/data/sucknewsrc"
  timed suck 127.0.0.1:$port -dd "$d/data" -dt "$d/tmp" -dm "$d/msgs" -m -K -q
  row "$mode" suck "$(find "$d/msgs" -type f | wc -l)"

  d=$work/slrnpull; rm -rf "$d"; mkdir -p "$d"
  { echo "default $N 0 0"; printf '%s\n' "${groups[@]}"; } > "$d/slrnpull.conf"
  timed slrnpull -d "$d" -h 127.0.0.1:$port --no-post
  row "$mode" slrnpull "$(find "$d/news" -type f ! -name '.overview' 2>/dev/null | wc -l)"

  bash "$here/scripts/inn/stop-inn.sh" "$inn" >/dev/null 2>&1 || true
done

echo "HotSync of $G newsgroups x $N articles"
echo "| INN | client | articles | seconds | × reference walk | peak MB |"
echo "|---|---|---:|---:|---:|---:|"
printf '%s\n' "${rows[@]}"
[ -n "$heap" ] && echo "$heap"
printf '%s\n' "${tls_notes[@]}"
[ -z "$filter_note" ] || echo "$filter_note"
exit 0
