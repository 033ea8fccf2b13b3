#!/usr/bin/env bash
# A whole HotSync of G newsgroups x N articles from a local INN, with the real Zennet.dll
# under Wine (wall time and peak memory of HotSync.exe), beside suck, slrnpull and the
# reference lock-step walk fetching the same articles.
#
# usage: bench/hotsync_bench.sh [--nodelay] [GROUPS [ARTICLES]]   (default 15 200)
# Needs the x64-tests build (scripts/setup.sh) and root (INN). Prints a table; nothing is
# asserted. ZN_BENCH_BIN: another build's bin folder; ZN_BENCH_KEEP=DIR: keep the handheld
# and the user's conduit folder of the HotSync there, to compare two builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
nodelay=""
[ "${1:-}" = --nodelay ] && { nodelay=--nodelay; shift; }
G=${1:-15}; N=${2:-200}
port=11140
work=$(mktemp -d /tmp/zn-bench-XXXX); chmod 755 "$work"
refwalk=${REF_FETCH:-$here/../shared/notes/inn/ref-fetch.py}
bin=${ZN_BENCH_BIN:-$here/build/x64-tests/bin}
export WINEPREFIX=${WINEPREFIX:-$HOME/.wine-zennet} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || "$here/scripts/wine" wineboot -i >/dev/null 2>&1
trap 'bash "$here/scripts/inn/stop-inn.sh" "$work/inn" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

groups=(); for i in $(seq -w 1 "$G"); do groups+=("bench.g$i"); done
bash "$here/scripts/inn/start-inn.sh" $port "$work/inn" --fresh $nodelay >/dev/null
bulk=(); for g in "${groups[@]}"; do bulk+=(--bulk "$g=$N"); done
gl=$(IFS=,; echo "${groups[*]}")
python3 "$here/scripts/inn/post-fixtures.py" --dir "$work/inn" --port $port --groups "$gl" \
  --via ihave "${bulk[@]}" >/dev/null

{
  printf '{"server": "127.0.0.1", "port": %d, "name": "Bench", "email": "b@example.org", "groups": [' $port
  sep=""
  for g in "${groups[@]}"; do
    printf '%s{"name": "%s", "max": %d, "size": 20000, "new_only": 0, "leave_old": 0}' "$sep" "$g" "$N"
    sep=","
  done
  printf ']}\n'
} > "$work/user.json"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
measure() {  # name, command...: prints "name seconds maxrss_kb"
  local name=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time.$name" "$@" >/dev/null 2>&1 || true
  read -r secs kb < "$work/time.$name"
  printf '%-22s %8.2f s %10d KB\n' "$name" "$secs" "$kb"
}
count_files() { find "$1" -type f 2>/dev/null | wc -l; }

echo "HotSync of $G newsgroups x $N articles, INN ${nodelay:-stock}"
rm -rf "$work/user" "$work/palm"; mkdir -p "$work/palm"
echo 16000000 > "$work/palm/cards.txt"  # room for every article
python3 "$here/scripts/znconfig.py" "$work/user.json" "$work/user"
measure "Zennet (HotSync.exe)" "$here/scripts/wine" "$bin/HotSync.exe" sync \
  --user-folder "$(winpath "$work/user")" --handheld "$(winpath "$work/palm")" \
  --log "$(winpath "$work/hotsync.log")" --conduit "$(winpath "$bin/Zennet.dll")"
python3 -c "
import sys; sys.path.insert(0, '$here/scripts'); import handheld_listing as h, pathlib
print('  articles on the handheld:', len(h.read_pdb(pathlib.Path('$work/palm/ZNSecondary.pdb'))[3]))"
if [ -n "${ZN_BENCH_KEEP:-}" ]; then
  mkdir -p "$ZN_BENCH_KEEP"; cp -r "$work/palm" "$work/user/Zennet" "$ZN_BENCH_KEEP/"
fi

d=$work/suck; mkdir -p "$d/data" "$d/tmp" "$d/msgs"
for g in "${groups[@]}"; do echo "$g -$N"; done > "$d/data/sucknewsrc"
measure suck suck 127.0.0.1:$port -dd "$d/data" -dt "$d/tmp" -dm "$d/msgs" -m -K -q
echo "  articles: $(count_files "$d/msgs")"

d=$work/slrnpull; mkdir -p "$d"
{ echo "default $N 0 0"; printf '%s\n' "${groups[@]}"; } > "$d/slrnpull.conf"
measure slrnpull slrnpull -d "$d" -h 127.0.0.1:$port --no-post
echo "  articles: $(find "$d/news" -type f ! -name '.overview' 2>/dev/null | wc -l)"

if [ -f "$refwalk" ]; then
  measure "reference walk" python3 "$refwalk" walk 127.0.0.1 $port "$N" "$work/ref" "${groups[@]}"
  echo "  articles: $(count_files "$work/ref")"
fi
