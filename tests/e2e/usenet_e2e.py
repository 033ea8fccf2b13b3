#!/usr/bin/env python3
"""End to end: HotSync.exe and the real Zennet.dll under Wine against INN fed the way real
Usenet feeds it: by IHAVE from a peer (header order and case as the peer wrote them),
with cancelled articles at the top of a newsgroup and an article cancelled while the
conduit walks towards it.

- real.gone: article 3 of 4 is cancelled right after LAST has made it the current one
  (a proxy between the conduit and INN does it when it passes LAST's reply): it is
  passed over and the walk goes on; the later newsgroups still download.
- real.peer: gateway articles whose X-Original-From, X-Original-Message-ID and
  Injection-Date come first, field names in lower case, a folded Subject, accents.
- real.cancel: the newest article cancelled; real.holes: the newest three cancelled.
A second HotSync finds nothing new: nothing was lost, nothing comes twice.
"""
import email.utils
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import e2e_support as e2e
from e2e_support import SRC, check, ihave
PORT_INN, PORT_PROXY = 11821, 11822
BIN = "/usr/lib/news/bin"


def ctlinnd(inn, *args):
    env = dict(os.environ, INNCONF=str(inn / "etc" / "inn.conf"))
    subprocess.run([BIN + "/ctlinnd", "-s", *args], env=env, check=True)


def simple(group, name, subject, n):
    date = email.utils.formatdate(time.time() - 3600 + n * 60)
    return ("Path: peer.invalid!not-for-mail\nFrom: Poster <poster@peer.invalid>\n"
            "Newsgroups: %s\nSubject: %s\nDate: %s\nMessage-ID: <%s@peer.invalid>\n\n"
            "Body of %s.\n" % (group, subject, date, name, name)).encode()


class CancellingProxy(e2e.Proxy):
    """Passes bytes between the conduit and INN; when INN's reply to LAST names the target
    article, cancels it on INN before the conduit sees the reply."""

    def __init__(self, port, upstream, target, cancel):
        self.target, self.cancel = target, cancel
        self.cancelled = False
        self.pending = b""
        super().__init__(port, upstream, passing=self.look)

    def look(self, data):
        if self.cancelled:
            return
        self.pending += data
        for line in self.pending.split(b"\n")[:-1]:
            if line.startswith(b"223 ") and self.target in line:
                self.cancel()
                self.cancelled = True
        self.pending = self.pending.rsplit(b"\n", 1)[-1]


def group_records(palm, number):
    return [e2e.texts(r, 7) for _, r in e2e.db(palm, "ZNSecondary") if e2e.texts(r, 1)[0] == str(number)]


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-usenet-"))
    work.chmod(0o755)  # INN runs as user news
    inn, user, palm, log = work / "inn", work / "user", work / "palm", work / "hotsync.log"
    palm.mkdir()
    groups = ["real.gone", "real.peer", "real.cancel", "real.holes"]
    stop = SRC / "scripts" / "inn" / "stop-inn.sh"
    proxy = None
    try:
        e2e.run("bash", SRC / "scripts" / "inn" / "start-inn.sh", str(PORT_INN), inn, "--fresh",
                "--groups", " ".join(groups), stdout=subprocess.DEVNULL)
        ihave(inn, [simple("real.gone", "g%d" % n, "Gone %d" % n, n) for n in range(1, 5)])
        ihave(inn, [simple("real.cancel", "c%d" % n, "Cancel %d" % n, n) for n in range(1, 6)])
        ihave(inn, [simple("real.holes", "h%d" % n, "Holes %d" % n, n) for n in range(1, 7)])
        date = email.utils.formatdate(time.time() - 600)
        gateway = (
            "Path: gateway.invalid!lists.invalid!not-for-mail\n"
            "X-Original-From: List Robot <robot@lists.invalid>\n"
            "X-Original-Message-ID: <orig-1@lists.invalid>\n"
            "Injection-Date: Thu, 01 Jan 2015 00:00:00 +0000\n"
            "X-Original-Subject: not this one\n"
            "from: Zo\xeb Peer <zoe@peer.invalid>\n"
            "newsgroups: real.peer\n"
            "subject: Re: Caf\xe9 au lait, a long subject that is\n"
            "\tfolded onto a second line\n"
            "message-id: <peer-1@peer.invalid>\n"
            "date: %s\n"
            "references: <root-1@peer.invalid>\n"
            "\t<root-2@peer.invalid>\n"
            "\n"
            "D\xe9j\xe0 vu, na\xefve fa\xe7ade.\n.leading dot\n" % date).encode("latin-1")
        ihave(inn, [gateway])
        ctlinnd(inn, "cancel", "<c5@peer.invalid>")
        for n in (4, 5, 6):
            ctlinnd(inn, "cancel", "<h%d@peer.invalid>" % n)

        proxy = CancellingProxy(PORT_PROXY, PORT_INN, b"<g3@peer.invalid>",
                                lambda: ctlinnd(inn, "cancel", "<g3@peer.invalid>"))
        cfg = work / "user.json"
        cfg.write_text('{"server": "127.0.0.1", "port": %d, "name": "Usenet Tester", '
                       '"email": "tester@example.org", "groups": [%s]}' % (
                           PORT_PROXY, ", ".join('{"name": "%s", "max": 50, "size": 20000, '
                                                 '"new_only": 1, "leave_old": 1}' % g for g in groups)))
        e2e.run("python3", SRC / "scripts" / "znconfig.py", cfg, user)

        rc, text = e2e.hotsync(user, palm, log)
        print(text)
        check(rc == 0, "HotSync exits 0 (%d)" % rc)
        entries = e2e.entries(text)
        check(not [e for e in entries if e[0] == 22], "no failure line")
        check(proxy.cancelled, "the proxy cancelled real.gone's article 3 during the walk")

        subjects = lambda n: [s[5] for s in group_records(palm, n)]
        check(sorted(subjects(0)) == ["\u2022 Gone 1", "\u2022 Gone 2", "\u2022 Gone 4"],
              "real.gone: the article cancelled during the walk is passed over (%s)" % subjects(0))
        check(sorted(subjects(2)) == ["\u2022 Cancel %d" % n for n in range(1, 5)],
              "real.cancel: everything below the cancelled newest (%s)" % subjects(2))
        check(sorted(subjects(3)) == ["\u2022 Holes %d" % n for n in range(1, 4)],
              "real.holes: everything below the three cancelled (%s)" % subjects(3))

        peer = group_records(palm, 1)
        check(len(peer) == 1, "real.peer: the gateway article arrived")
        if peer:
            s = peer[0]
            check(s[5] == "\u2022 Re: Caf\xe9 au lait, a long subject that is folded onto a second line",
                  "subject from the lower-case, folded field (%r)" % s[5])
            head, _, body = s[6].partition("\n\n")
            check(head == "Sender: Zo\xeb Peer <zoe@peer.invalid> \nSubject: %%\nDate: %s" % date.rsplit(" ", 1)[0],
                  "sender and date from their own fields (%r)" % head)
            check(body.startswith("D\xe9j\xe0 vu, na\xefve fa\xe7ade. \n..leading dot"),
                  "body with its accents (%r)" % body)
        sortlst = (user / "Zennet" / "sortlst.dat").read_bytes().decode("cp1252")
        check("<peer-1@peer.invalid>" in sortlst and "<orig-1@lists.invalid>" not in sortlst,
              "sortlst.dat keeps the article's own Message-ID")
        check('"<root-1@peer.invalid> <root-2@peer.invalid> "' in sortlst,
              "the folded References unfolded")

        numbers = dict(l.split() for l in (user / "Zennet" / "zensetlst.dat").read_text().splitlines())
        check(numbers == {"real.gone": "4", "real.peer": "1", "real.cancel": "5", "real.holes": "6"},
              "zensetlst.dat holds GROUP's last numbers (%s)" % numbers)

        rc, text = e2e.hotsync(user, palm, log)
        print(text)
        lines = [e[2] for e in e2e.entries(text) if e[0] == 22]
        check(lines == ["Zennet - Newsgroup %s has no NEW messages." % g for g in groups],
              "second HotSync: nothing new anywhere (%s)" % lines)
    finally:
        if proxy:
            proxy.close()
        subprocess.run(["bash", str(stop), str(inn)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return e2e.finish(work)


if __name__ == "__main__":
    sys.exit(main())
