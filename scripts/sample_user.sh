#!/usr/bin/env bash
# Makes the try-outs' sample handheld user: a local INN on 127.0.0.1:11119 with sample
# newsgroups and threads (started once, kept running), a zn.dat for it in USER_FOLDER unless
# the one there names a news server already (set up in Zenset, it is kept), and the
# desktop's list of handheld users in WORK naming that folder, so that Zenset
# (scripts/zenset.sh) and the HotSync try-out (scripts/hotsync.sh) share the one user.
#
# usage: scripts/sample_user.sh WORK USER_FOLDER [--nodelay]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { sed -n 7p "$0" >&2; exit 2; }
work=$1; user=$2; nodelay=${3:-}
mkdir -p "$work" "$user"
port=11119
groups="zennet.sample.general zennet.sample.chat zennet.sample.misc"
extra=zennet.sample.extra  # on the server, not in the sample's zn.dat: one to add in Zenset
if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then
  echo "== starting a local news server on 127.0.0.1:$port"
  fresh=""
  [ -d "$work/inn/db" ] || fresh=--fresh
  bash "$here/scripts/inn/start-inn.sh" $port "$work/inn" $fresh $nodelay >/dev/null
  if [ -n "$fresh" ]; then
    python3 "$here/scripts/inn/post-fixtures.py" --dir "$work/inn" --port $port \
      --groups "${groups// /,},$extra" --fixtures zennet.sample.general \
      --bulk zennet.sample.chat=40 --bulk zennet.sample.misc=15 --bulk $extra=5 >/dev/null
  fi
fi
has_server() {
  [ -f "$1/Zennet/zn.dat" ] || return 1
  # The first byte of line 1 is the server's first character; a blank (complement 0xDF)
  # means no server was entered.
  [ "$(head -c1 "$1/Zennet/zn.dat" | od -An -tx1 | tr -d ' ')" != "df" ]
}
if ! has_server "$user"; then
  cat > "$work/sample-user.json" <<JSON
{"server": "127.0.0.1", "port": $port, "name": "Sam \"Sample\" User", "email": "sam@example.org",
 "groups": [
  {"name": "zennet.sample.general", "max": 20, "size": 20000, "new_only": 1, "leave_old": 1},
  {"name": "zennet.sample.chat", "max": 25, "size": 4000, "new_only": 1, "leave_old": 1},
  {"name": "zennet.sample.misc", "max": 10, "size": 2000, "new_only": 0, "leave_old": 0,
   "old_to_new": 1}]}
JSON
  python3 "$here/scripts/znconfig.py" "$work/sample-user.json" "$user"
  echo "== sample user in $user (newsgroups: $groups)"
fi
# The desktop's users: the sample user's folder, named relative to WORK when it lies there.
folder=$(cd "$user" && pwd); root=$(cd "$work" && pwd)
[ "${folder#"$root"/}" != "$folder" ] && folder=${folder#"$root"/}
printf 'Sam Sample\t%s\r\n' "$(printf '%s' "$folder" | sed 's|^/|Z:/|' | tr / '\\')" > "$work/handheld-users.txt"
