#!/usr/bin/env python3
"""End to end: HotSync.exe and the real Zennet.dll under Wine against two INN servers on
loopback (the second requires AUTHINFO and serves one newsgroup as its alternate server).

1. A first HotSync of three newsgroups fills ZNMain, ZNNumbers, ZNInfo and ZNSecondary.
2. New articles arrive on the server (one of them a reply), and the handheld holds three
   articles of its own: a new one, a reply to a downloaded article, and one for a
   newsgroup the server does not carry.
3. A second HotSync ("Download new messages only") takes only what arrived in between,
   continues the threads, posts the two good articles with the right headers and
   References and removes them from ZNPosted; the refused one stays.
A newsgroup whose "Maximum Size" (200,000) is above what one handheld record holds gets a
90 KB article between two small ones, fed by IHAVE as a peer sends it: all three arrive,
the long one cut to fit its record, and the second HotSync finds nothing new there.
"""
import email.utils
import subprocess
import sys
import tempfile
from pathlib import Path

from e2e_support import SRC, Nntp, check, db, entries, finish, hh, hotsync, ihave, run, texts

PORT_A, PORT_B = 11801, 11802

# Small, 90 KB, small: the long one is over what one handheld record holds.
BIG_BODIES = ["A short one before.\n",
              "".join("Line %d of a long article with accents: d\u00e9j\u00e0 vu.\n" % i
                      for i in range(1800)),
              "A short one after.\n"]


def big_group_article(n, body):
    date = email.utils.formatdate(1765000000 + n * 60)
    return ("Path: peer.invalid!not-for-mail\nfrom: Poster <poster@peer.invalid>\n"
            "Newsgroups: e2e.big\nSUBJECT: Big %d\nDate: %s\nMessage-ID: <big%d@peer.invalid>\n"
            "Content-Type: text/plain; charset=ISO-8859-1\n\n%s" % (n, date, n, body)).encode("latin-1")


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-e2e-"))
    work.chmod(0o755)  # INN runs as user news
    inn_a, inn_b = work / "inn-a", work / "inn-b"
    user, palm, log = work / "user", work / "palm", work / "hotsync.log"
    palm.mkdir()
    start = SRC / "scripts" / "inn" / "start-inn.sh"
    stop = SRC / "scripts" / "inn" / "stop-inn.sh"
    fixtures = SRC / "scripts" / "inn" / "post-fixtures.py"
    try:
        run("bash", start, str(PORT_A), inn_a, "--fresh", stdout=subprocess.DEVNULL)
        run("bash", start, str(PORT_B), inn_b, "--fresh", "--auth", "alice:secret",
            stdout=subprocess.DEVNULL)
        run("python3", fixtures, "--dir", inn_a, "--port", str(PORT_A),
            "--groups", "e2e.one,e2e.two,e2e.big", "--fixtures", "e2e.one", "--bulk", "e2e.two=12",
            stdout=subprocess.DEVNULL)
        ihave(inn_a, [big_group_article(n, body) for n, body in enumerate(BIG_BODIES)])
        run("python3", fixtures, "--dir", inn_b, "--port", str(PORT_B), "--user", "alice",
            "--password", "secret", "--groups", "e2e.alt", "--bulk", "e2e.alt=6",
            stdout=subprocess.DEVNULL)
        cfg = work / "user.json"
        cfg.write_text("""{"server": "127.0.0.1", "port": %d, "name": "Erin \\"E2E\\" Tester",
          "email": "erin@example.org", "groups": [
          {"name": "e2e.one", "max": 50, "size": 30000, "new_only": 1, "leave_old": 1},
          {"name": "e2e.two", "max": 8, "size": 20000, "new_only": 1, "leave_old": 1},
          {"name": "e2e.alt", "max": 50, "size": 20000, "new_only": 1, "leave_old": 1,
           "alt": {"server": "localhost", "port": %d, "user": "alice", "password": "secret"}},
          {"name": "e2e.big", "max": 50, "size": 200000, "new_only": 1, "leave_old": 1}
          ]}""" % (PORT_A, PORT_B))
        run("python3", SRC / "scripts" / "znconfig.py", cfg, user)

        # --- first HotSync
        rc, text = hotsync(user, palm, log)
        print(text)
        check(rc == 0, "first HotSync exits 0 (%d)" % rc)
        log1 = entries(text)
        check(log1[-2:] == [(19, 0, ""), (20, 0, "Zennet")], "summary entries %s" % log1[-2:])
        check(not [e for e in log1 if e[0] == 22], "no failure line")
        main_recs = [texts(r, 2) for _, r in db(palm, "ZNMain")]
        names = [n.split("\x08")[0].split("\x09")[0].split("\x0b")[0] for n, _ in main_recs]
        check(names == ["e2e.one", "e2e.two", "e2e.alt", "e2e.big"], "ZNMain lists the groups %s" % names)
        check([num for _, num in main_recs] == ["0", "1", "2", "3"], "groups numbered 0 to 3")
        counts = [texts(r, 1)[0] for _, r in db(palm, "ZNNumbers")]
        check(counts == ["10", "8", "6", "3"], "ZNNumbers counts %s" % counts)
        check([texts(r, 1)[0] for _, r in db(palm, "ZNInfo")] == ["unsorted0"], "ZNInfo unsorted0")
        sec = [texts(r, 7) for _, r in db(palm, "ZNSecondary")]
        check(len(sec) == 27, "27 articles in ZNSecondary (%d)" % len(sec))
        big_recs = [r for _, r in db(palm, "ZNSecondary") if texts(r, 1)[0] == "3"]
        check(len(big_recs) == 3 and all(len(r) <= 65535 for r in big_recs),
              "the large newsgroup's three records, each within 65,535 bytes %s"
              % [len(r) for r in big_recs])
        long_rec = [texts(r, 7) for r in big_recs if len(r) > 60000]
        check(len(long_rec) == 1 and long_rec[0][6].split("\n\n", 1)[1].startswith(BIG_BODIES[1][:40]),
              "the long article's record begins with its text")
        one = [s for s in sec if s[0] == "0"]
        root = [s for s in one if s[5] == "\u2022 Thread root"]
        check(len(root) == 1, "the thread root arrived")
        replies = [s for s in one if s[5] == "\u2022 Re: Thread root"]
        check(len(replies) == 3 and all(s[1] == root[0][1] for s in replies),
              "the replies share the root's thread")
        check(root and root[0][6].startswith("Sender: ") and "\nSubject: %\nDate: " in root[0][6],
              "record text form")
        big = [s for s in one if s[5] == "\u2022 Large body"]
        check(big and all(len(s[6]) <= 30000 + 200 for s in big), "size limit kept")

        if not root:
            return finish(work)
        # --- between the two HotSyncs
        a = Nntp(port=PORT_A)
        root_id = [h for h in a.headers("e2e.one") if h.get("Subject") == "Thread root"][0]["Message-ID"]
        r = a.post("From: Other <other@example.org>\nNewsgroups: e2e.one\nSubject: Re: Thread root\n"
                   "References: %s\nMessage-ID: <late-reply@e2e.invalid>\n\nA late reply.\n" % root_id)
        check(r[:3] == "240", "late reply posted")
        r = a.post("From: Other <other@example.org>\nNewsgroups: e2e.one\nSubject: Fresh topic\n"
                   "Message-ID: <fresh@e2e.invalid>\n\nSomething new.\n")
        check(r[:3] == "240", "fresh article posted")
        key = "\n".join(root[0][:3]) + "\n"
        posted = [(1, b"Handheld topic\0Written on the handheld.\nSecond line.\0e2e.one\0none\0"),
                  (2, b"Re: Thread root\0My reply.\0e2e.one\0" + key.encode() + b"\0"),
                  (3, b"Lost\0Nobody carries this group.\0e2e.nosuch\0none\0")]
        hh.write_pdb(palm / "ZNPosted.pdb", "ZNPosted", "ZPst", "Zvqk", posted)

        # --- second HotSync
        rc, text = hotsync(user, palm, log)
        print(text)
        check(rc == 0, "second HotSync exits 0")
        log2 = entries(text)
        check(log2[-1:] == [(20, 0, "Zennet")], "second summary with code 20")
        check((22, 1, "Zennet - Couldn't post message to server, bad header error.") in log2,
              "the refused article is logged")
        check((22, 1, "Zennet - Newsgroup e2e.two has no NEW messages.") in log2,
              "no new messages in e2e.two")
        check((22, 1, "Zennet - Newsgroup e2e.big has no NEW messages.") in log2,
              "no new messages in e2e.big: the long article is not fetched again")
        left = [texts(r, 1)[0] for _, r in db(palm, "ZNPosted")]
        check(left == ["Lost"], "only the refused article stays in ZNPosted (%s)" % left)
        check([texts(r, 1)[0] for _, r in db(palm, "ZNInfo")] == ["unsorted1"], "ZNInfo unsorted1")
        sec2 = [texts(r, 7) for _, r in db(palm, "ZNSecondary")]
        new = [s for s in sec2 if s[3] == "1"]
        subjects = sorted(s[5] for s in new)
        # The handheld's own articles come back from the server as new ones as well.
        check("\u2022 Re: Thread root" in subjects and "\u2022 Fresh topic" in subjects,
              "the second HotSync takes what arrived (%s)" % subjects)
        check(all(s[0] == "0" for s in new), "only e2e.one had new articles")
        late = [s for s in new if s[5] == "\u2022 Re: Thread root"]
        check(late and all(s[1] == root[0][1] for s in late), "the late reply continues the thread")
        counts = [texts(r, 1)[0] for _, r in db(palm, "ZNNumbers")]
        check(counts[1:] == ["8", "6", "3"] and int(counts[0]) == 10 + len(new),
              "counts after the second HotSync %s" % counts)

        heads = a.headers("e2e.one")
        mine = [h for h in heads if h.get("Subject") == "Handheld topic"]
        check(len(mine) == 1, "the new article reached the server")
        if mine:
            h = mine[0]
            check(h.get("From") == '"Erin \\"E2E\\" Tester" <erin@example.org>', "From %s" % h.get("From"))
            check(h.get("X-Newsreader") == "Zennet 1.5 PalmPilot newsreader", "X-Newsreader")
            check(h.get("Lines") == "2", "Lines %s" % h.get("Lines"))
            check("References" not in h, "no References on a new article")
        reply = [h for h in heads if h.get("Subject") == "Re: Thread root"
                 and h.get("From", "").startswith('"Erin')]
        check(len(reply) == 1 and reply[0].get("References") == root_id,
              "the reply's References name the parent (%s)" % (reply[0].get("References") if reply else None))
    finally:
        for d in (inn_a, inn_b):
            subprocess.run(["bash", str(stop), str(d)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
