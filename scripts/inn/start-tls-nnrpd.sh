#!/bin/bash
# Serves NNTP over TLS (implicit TLS, as on port 563) for the INN test instance in DIR:
# a separate nnrpd on 127.0.0.1:PORT with the given certificate and key, run as user news
# with the instance's configuration plus the TLS settings. Its syslog messages (connects,
# logins, groups, posts, TLS set-up) go to DIR/log/nnrpd-PORT.log through a preloaded
# shim, since a test machine has no syslog daemon.
#
# usage: start-tls-nnrpd.sh DIR PORT CERT.pem KEY.pem CA.pem [--nodelay]
#        start-tls-nnrpd.sh DIR PORT --stop
#   --nodelay  TCP_NODELAY on every reader's socket, as start-inn.sh --nodelay does for
#              the plain port (the same shim sets it as nnrpd accepts)
# The instance must be running (start-inn.sh); stop this nnrpd before stop-inn.sh, which
# does not know it.
set -euo pipefail
die() { echo "start-tls-nnrpd: $*" >&2; exit 1; }
[ $# -ge 3 ] || { sed -n '2,14p' "$0" >&2; exit 2; }
DIR=${1%/}; PORT=$2
PIDFILE=$DIR/run/nnrpd-$PORT.pid
if [ "$3" = --stop ]; then
  if [ -f "$PIDFILE" ]; then
    pid=$(cat "$PIDFILE")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$PIDFILE"
  fi
  exit 0
fi
[ $# -ge 5 ] || die "CERT KEY CA needed"
NODELAY=0
[ "${6:-}" = --nodelay ] && NODELAY=1
[ -f "$DIR/etc/inn.conf" ] || die "no test instance in $DIR"
[ "$(id -u)" = 0 ] || die "must run as root"
BIN=/usr/lib/news/bin

# nnrpd wants its key readable by news alone.
TLS=$DIR/etc/tls-$PORT
rm -rf "$TLS"
mkdir -p "$TLS"
cp "$3" "$TLS/cert.pem"; cp "$4" "$TLS/key.pem"; cp "$5" "$TLS/ca.pem"
chown -R news:news "$TLS"
chmod 600 "$TLS/key.pem"
CONF=$DIR/etc/inn-tls-$PORT.conf
grep -v "^tls" "$DIR/etc/inn.conf" > "$CONF"
cat >> "$CONF" <<CONF
tlscapath:          $TLS
tlscertfile:        $TLS/cert.pem
tlskeyfile:         $TLS/key.pem
tlsprotocols:       [ TLSv1.2 TLSv1.3 ]
CONF
chown news:news "$CONF"

SHIM=$DIR/lib/tlsshim.so
if [ ! -f "$SHIM" ]; then
  command -v cc >/dev/null || die "needs a C compiler"
  cat > "$DIR/lib/tlsshim.c" <<'C'
/* syslog(3) into the file $ZN_SYSLOG_FILE, one message per line; with $ZN_NODELAY set,
   TCP_NODELAY on every accepted socket. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
static int nodelay(int fd) {
  int one = 1;
  if (fd >= 0 && getenv("ZN_NODELAY")) (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}
int accept(int s, struct sockaddr *a, socklen_t *l) {
  int (*real)(int, struct sockaddr *, socklen_t *) = (int (*)(int, struct sockaddr *, socklen_t *))dlsym(RTLD_NEXT, "accept");
  return nodelay(real(s, a, l));
}
int accept4(int s, struct sockaddr *a, socklen_t *l, int f) {
  int (*real)(int, struct sockaddr *, socklen_t *, int) = (int (*)(int, struct sockaddr *, socklen_t *, int))dlsym(RTLD_NEXT, "accept4");
  return nodelay(real(s, a, l, f));
}
static void out(const char *fmt, va_list ap) {
  const char *path = getenv("ZN_SYSLOG_FILE");
  FILE *f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  vfprintf(f, fmt, ap);
  fputc('\n', f);
  fclose(f);
}
void openlog(const char *i, int o, int f) { (void)i; (void)o; (void)f; }
void closelog(void) {}
void vsyslog(int p, const char *fmt, va_list ap) { (void)p; out(fmt, ap); }
void syslog(int p, const char *fmt, ...) { va_list ap; va_start(ap, fmt); out(fmt, ap); va_end(ap); (void)p; }
void __vsyslog_chk(int p, int flag, const char *fmt, va_list ap) { (void)p; (void)flag; out(fmt, ap); }
void __syslog_chk(int p, int flag, const char *fmt, ...) { va_list ap; va_start(ap, fmt); out(fmt, ap); va_end(ap); (void)p; (void)flag; }
C
  cc -shared -fPIC -O2 -o "$SHIM" "$DIR/lib/tlsshim.c" -ldl || die "building the shim failed"
  chown news:news "$SHIM"
fi
LOG=$DIR/log/nnrpd-$PORT.log
: > "$LOG"
chown news:news "$LOG"
"$0" "$DIR" "$PORT" --stop
env INNCONF="$CONF" LD_PRELOAD="$SHIM" ZN_SYSLOG_FILE="$LOG" $([ $NODELAY = 1 ] && echo ZN_NODELAY=1) \
  $BIN/nnrpd -D -S -p "$PORT" -b 127.0.0.1 || die "nnrpd did not start"
for _ in $(seq 1 100); do
  [ -s "$PIDFILE" ] && python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',int(sys.argv[1])),timeout=1).close()" "$PORT" 2>/dev/null && break
  sleep 0.05
done
[ -s "$PIDFILE" ] || die "no nnrpd on port $PORT"
echo "READY tls port=$PORT log=$LOG"
