#!/bin/bash
# Starts a throw-away INN news server on 127.0.0.1:PORT with its own configuration and
# spool under DIR, for tests and benchmarks. Needs root (innd drops to user news) and
# Debian's inn2 (scripts/setup.sh installs it).
#
# usage: start-inn.sh PORT DIR [--auth USER:PASS] [--groups "G1 G2"] [--fresh]
#                              [--nodelay] [--read-only]
#   --auth USER:PASS  readers must log in with AUTHINFO USER/PASS (repeatable)
#   --groups "..."    newsgroups to create once the server is up
#   --fresh           empty DIR first
#   --nodelay         set TCP_NODELAY on the reader's socket (a preloaded shim): INN
#                     otherwise writes a status line and its text block in two writes
#                     that Nagle holds until the client's delayed ACK
#   --read-only       greeting 201, no posting
# Readers on loopback get nnrpd directly (no MODE READER). Feeding goes through the
# unix socket DIR/run/nntpin. Prints "READY port=... dir=..." when the server greets.
# Stop with stop-inn.sh DIR [--wipe].
set -euo pipefail

die() { echo "start-inn: $*" >&2; exit 1; }
[ $# -ge 2 ] || { sed -n '2,18p' "$0" >&2; exit 2; }
PORT=$1; DIR=$2; shift 2
case $PORT in ''|*[!0-9]*) die "PORT must be a number" ;; esac
AUTH=(); GROUPS_NEW=""; FRESH=0; NODELAY=0; READ_ONLY=0
while [ $# -gt 0 ]; do
  case $1 in
    --auth) AUTH+=("$2"); shift 2 ;;
    --groups) GROUPS_NEW=$2; shift 2 ;;
    --fresh) FRESH=1; shift ;;
    --nodelay) NODELAY=1; shift ;;
    --read-only) READ_ONLY=1; shift ;;
    *) die "unknown option $1" ;;
  esac
done
[ "$(id -u)" = 0 ] || die "must run as root"
BIN=/usr/lib/news/bin
[ -x $BIN/innd ] || die "inn2 is not installed (run scripts/setup.sh)"
case $DIR in /*) ;; *) DIR=$PWD/$DIR ;; esac
DIR=${DIR%/}
[ -n "$DIR" ] && [ "$DIR" != / ] || die "bad DIR"
MARK='# zennet test instance'

greeting() {  # the first line the port answers, or nothing
  python3 - "$PORT" <<'PY' 2>/dev/null || true
import socket, sys
try:
    s = socket.create_connection(('127.0.0.1', int(sys.argv[1])), timeout=2)
    line = s.makefile('rb').readline().decode('latin-1').strip()
    s.sendall(b'QUIT\r\n'); s.close(); print(line)
except OSError:
    pass
PY
}

alive() {  # a running (not zombie) process
  [ -n "${1:-}" ] && [ -r "/proc/$1/stat" ] || return 1
  [ "$(sed 's/^.*) //' "/proc/$1/stat" | cut -d' ' -f1)" != Z ]
}

if [ -f "$DIR/run/innd.pid" ] && alive "$(cat "$DIR/run/innd.pid")"; then
  die "an instance is already running in $DIR"
fi
[ -z "$(greeting)" ] || die "port $PORT is already in use"

mkdir -p "$DIR"
if [ -n "$(ls -A "$DIR")" ] && ! grep -qsF "$MARK" "$DIR/etc/inn.conf"; then
  die "$DIR is neither empty nor a test instance"
fi
[ $FRESH = 1 ] && find "$DIR" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
chown news:news "$DIR"
runuser -u news -- test -x "$DIR" || die "user news cannot reach $DIR"

if [ ! -f "$DIR/etc/inn.conf" ]; then
  mkdir -p "$DIR"/{etc,db,run,log,http,lib} "$DIR"/spool/{articles,overview,outgoing,archive} \
           "$DIR"/spool/incoming/{tmp,bad}
  cp -r /etc/news/. "$DIR/etc/"
  # Every INN program reads $INNCONF: all paths point into DIR.
  cat > "$DIR/etc/inn.conf" <<CONF
$MARK
domain:             localdomain
pathhost:           inn-test.invalid
server:             127.0.0.1
organization:       "Zennet test server"
mta:                "/bin/true %s"
port:               $PORT
bindaddress:        127.0.0.1
nnrpdpostport:      $PORT
artcutoff:          0
nnrpdloadlimit:     0
maxconnections:     200
initialtimeout:     60
localmaxartsize:    4000000
maxartsize:         4000000
ovmethod:           tradindexed
hismethod:          hisv6
enableoverview:     true
wireformat:         true
htmlstatus:         false
pgpverify:          false
logipaddr:          false
pathnews:           /usr/lib/news
pathbin:            /usr/lib/news/bin
pathcontrol:        /usr/lib/news/bin/control
pathfilter:         /etc/news/filter
pathetc:            $DIR/etc
pathdb:             $DIR/db
pathrun:            $DIR/run
pathlog:            $DIR/log
pathhttp:           $DIR/http
pathspool:          $DIR/spool
patharticles:       $DIR/spool/articles
pathoverview:       $DIR/spool/overview
pathincoming:       $DIR/spool/incoming
pathoutgoing:       $DIR/spool/outgoing
patharchive:        $DIR/spool/archive
pathtmp:            $DIR/spool/incoming/tmp
CONF
  # The stock incoming.conf makes loopback a feeding peer ("transit mode").
  printf 'streaming: true\nmax-connections: 8\n' > "$DIR/etc/incoming.conf"
  if [ ${#AUTH[@]} = 0 ]; then
    access=RPAN; [ $READ_ONLY = 1 ] && access=RN
    cat > "$DIR/etc/readers.conf" <<CONF
auth "everyone" {
    hosts: "*"
    default: "<anyone>"
}
access "everyone" {
    users: "<anyone>"
    newsgroups: "*"
    access: $access
}
CONF
  else
    : > "$DIR/etc/newsusers"
    for up in "${AUTH[@]}"; do
      u=${up%%:*}; p=${up#*:}
      h=$(perl -e 'my @c = (".", "/", 0..9, "A".."Z", "a".."z");
                   print crypt($ARGV[0], q{$5$} . join("", map { $c[rand @c] } 1..12) . q{$})' "$p")
      echo "$u:$h" >> "$DIR/etc/newsusers"
    done
    chmod 640 "$DIR/etc/newsusers"
    # No default identity: a reader that has not logged in gets 480.
    cat > "$DIR/etc/readers.conf" <<CONF
auth "users" {
    auth: "ckpasswd -f $DIR/etc/newsusers"
}
access "users" {
    users: "*"
    newsgroups: "*"
    access: RPAN
}
CONF
  fi
  cp /usr/lib/news/examples/active /usr/lib/news/examples/newsgroups "$DIR/db/"
  : > "$DIR/db/active.times"; : > "$DIR/db/history"
  chown -R news:news "$DIR"
  (cd "$DIR/db" && runuser -u news -- env INNCONF="$DIR/etc/inn.conf" $BIN/makedbz -i -o) \
    || die "makedbz failed"
fi

PRELOAD=""
if [ $NODELAY = 1 ] || [ -f "$DIR/lib/nodelay.so" ]; then
  if [ ! -f "$DIR/lib/nodelay.so" ]; then
    command -v cc >/dev/null || die "--nodelay needs a C compiler"
    cat > "$DIR/lib/nodelay.c" <<'C'
/* innd starts nnrpd with the reader's socket on fds 0 and 1. */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
__attribute__((constructor)) static void zennet_test_nodelay(void) {
  int one = 1;
  for (int fd = 0; fd <= 2; fd++) (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}
C
    cc -shared -fPIC -O2 -o "$DIR/lib/nodelay.so" "$DIR/lib/nodelay.c" || die "building the shim failed"
    chown -R news:news "$DIR/lib"
  fi
  PRELOAD="$DIR/lib/nodelay.so"
fi

rm -f "$DIR/run/innd.pid" "$DIR/run/control" "$DIR/run/nntpin"
export INNCONF="$DIR/etc/inn.conf"
(cd "$DIR" && env ${PRELOAD:+LD_PRELOAD="$PRELOAD"} $BIN/innd) || die "innd did not start; see $DIR/log/errlog"
G=""
for _ in $(seq 1 200); do
  G=$(greeting)
  case $G in 20[01]*) break ;; esac
  sleep 0.05
done
case $G in 20[01]*) ;; *) cat "$DIR/log/errlog" >&2 2>/dev/null; die "no greeting on port $PORT" ;; esac
for g in $GROUPS_NEW; do
  $BIN/ctlinnd -s newgroup "$g" y news@inn-test.invalid || die "newgroup $g failed"
done
echo "READY port=$PORT dir=$DIR auth=$([ -f "$DIR/etc/newsusers" ] && echo yes || echo no) nodelay=$([ -n "$PRELOAD" ] && echo yes || echo no) greeting=\"$G\""
