#!/usr/bin/env python3
"""End to end: articles written on the handheld, posted by HotSync.exe and the real
Zennet.dll under Wine to INN on loopback, and read back as readers get them.

1. A first HotSync (a user with an ASCII name) posts a body with lines ".", "..", ".x",
   an empty line, a lone CR and a last line "." without a line end; then a second
   article and a plain ASCII one. All three are accepted and leave ZNPosted, the
   newsgroups are downloaded after them, and readers get back what was written ("."
   lines as ","). The plain article reaches the server byte for byte as before.
2. A second HotSync (the user's real name now "José Ñúñez") posts articles whose subjects
   and bodies hold Windows-1252 text outside ASCII; INN accepts them and their headers
   decode to what was written.
3. A HotSync through a proxy that cuts the connection right after INN accepted an article,
   before its "240" reaches the conduit: the record stays. The next HotSync posts it again
   with the same Message-ID, INN refuses it as a duplicate ("441 435 Duplicate"), and the
   conduit takes that as posted: the article is once in the newsgroup, ZNPosted is empty.
Every article carries the conduit's own Message-ID, which INN keeps.
"""
import json
import re
import subprocess
import sys
import tempfile
from email.header import decode_header, make_header
from pathlib import Path

from e2e_support import SRC, Nntp, check, db, entries, finish, hh, hotsync, run

sys.path.insert(0, str(SRC / "tests" / "torture"))
import fault_proxy  # noqa: E402

PORT = 11861
GROUP, READ_GROUP = "e2e.post", "e2e.read"

# Headers nnrpd adds to a posted article.
SERVER_HEADERS = ("Path", "Organization", "Injection-Date", "Injection-Info", "Xref")
# The conduit's Message-IDs: the time, a counter and 64 random bits; the e-mail's domain.
OUR_ID = re.compile(rb"<zn\.[0-9a-f]{1,16}\.[0-9a-f]{1,8}\.[0-9a-f]{16}@example\.org>")


def article_replies(proxy):
    """INN's answers to the articles posted through the fault proxy since it was armed."""
    return [t.split("\n", 1)[1].split("< ", 1)[1] for t in proxy.trace if "> (the article" in t]


def split_article(raw):
    """(header lines with continuations joined by CR LF, body bytes)."""
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = []
    for l in head.split(b"\r\n"):
        if l[:1] in (b" ", b"\t") and lines:
            lines[-1] += b"\r\n" + l
        else:
            lines.append(l)
    return lines, body


def header(lines, name):
    for l in lines:
        if l.lower().startswith(name.lower().encode() + b": "):
            return l[len(name) + 2:]
    return None


def decoded(value):
    """A header value as a reader shows it: unfolded, encoded words decoded."""
    unfolded = re.sub(rb"\r\n(?=[ \t])", b"", value).decode("ascii")
    return str(make_header(decode_header(unfolded)))


def reader_lines(text):
    """The lines a reader gets for a body the handheld wrote: a line is the text up to LF
    without a CR before it; a "." line comes as ","."""
    return ["," if l == "." else l for l in (l[:-1] if l.endswith("\r") else l
                                             for l in text.split("\n"))]


def body_lines(body):
    return [l[:-1] if l.endswith("\r") else l for l in body.decode("cp1252").split("\n")][:-1]


def write_config(path, user, name, port=PORT):
    cfg = {"server": "127.0.0.1", "port": port, "name": name, "email": "poster@example.org",
           "groups": [{"name": GROUP, "max": 50, "size": 30000, "new_only": 1, "leave_old": 1},
                      {"name": READ_GROUP, "max": 50, "size": 30000, "new_only": 1,
                       "leave_old": 1}]}
    path.write_text(json.dumps(cfg), encoding="utf-8")
    run("python3", SRC / "scripts" / "znconfig.py", path, user)


def record(subject, body, group=GROUP):
    return subject.encode("cp1252") + b"\0" + body.encode("cp1252") + b"\0" + \
        group.encode() + b"\0none\0"


def by_subject(arts, subject):
    """Articles whose decoded Subject is subject, as (header lines, body)."""
    out = []
    for raw in arts:
        lines, body = split_article(raw)
        s = header(lines, "Subject")
        if s is not None and decoded(s) == subject:
            out.append((lines, body))
    return out


def sync_ok(rc, text, what):
    check(rc == 0, "%s: HotSync exits 0 (%d)" % (what, rc))
    log = entries(text)
    check(log[-1:] == [(20, 0, "Zennet")], "%s: summary entry %s" % (what, log[-1:]))
    check(not [e for e in log if e[0] == 22], "%s: no failure line %s" % (what, log))


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-post-e2e-"))
    work.chmod(0o755)  # INN runs as user news
    inn = work / "inn"
    user, palm, log, cfg = work / "user", work / "palm", work / "hotsync.log", work / "user.json"
    palm.mkdir()
    stop = SRC / "scripts" / "inn" / "stop-inn.sh"
    try:
        run("bash", SRC / "scripts" / "inn" / "start-inn.sh", str(PORT), inn, "--fresh",
            stdout=subprocess.DEVNULL)
        run("python3", SRC / "scripts" / "inn" / "post-fixtures.py", "--dir", inn, "--port",
            str(PORT), "--groups", "%s,%s" % (GROUP, READ_GROUP), "--bulk", READ_GROUP + "=5",
            stdout=subprocess.DEVNULL)

        # --- first HotSync: dot lines, an article after them, a plain ASCII article
        write_config(cfg, user, 'Pat "Plain" Poster')
        dots = "first\n.\n..\n.x\n\nmid\rdle\n."
        after = "Still in step.\nSecond line."
        plain = "Just text.\r\nWith CR LF."
        hh.write_pdb(palm / "ZNPosted.pdb", "ZNPosted", "ZPst", "Zvqk",
                     [(1, record("Dot lines", dots)), (2, record("After the dots", after)),
                      (3, record("Plain ASCII", plain))])
        rc, text = hotsync(user, palm, log)
        print(text)
        sync_ok(rc, text, "first HotSync")
        check(db(palm, "ZNPosted") == [], "the three articles left ZNPosted")
        sec = [[x.decode("cp1252") for x in r.split(b"\0")[:6]] for _, r in db(palm, "ZNSecondary")]
        subjects = sorted(s[5] for s in sec if s[0] == "0")
        check(subjects == ["\u2022 After the dots", "\u2022 Dot lines", "\u2022 Plain ASCII"],
              "the posted articles come back in the download (%s)" % subjects)
        check(len([s for s in sec if s[0] == "1"]) == 5, "the other newsgroup is downloaded")

        a = Nntp(port=PORT)
        check(a.cmd("MODE READER")[:3] == "200", "MODE READER")
        arts = a.articles(GROUP)
        check(len(arts) == 3, "three articles on the server (%d)" % len(arts))
        for subject, written in (("Dot lines", dots), ("After the dots", after),
                                 ("Plain ASCII", plain)):
            got = by_subject(arts, subject)
            check(len(got) == 1, "%s: posted once" % subject)
            if got:
                check(body_lines(got[0][1]) == reader_lines(written),
                      "%s: readers get what was written (%r)" % (subject, got[0][1]))

        # The plain article arrives as the conduit always sent it: the same header lines
        # (nnrpd stores some of them in an order of its own), CR LF line ends, no MIME
        # declaration.
        got = by_subject(arts, "Plain ASCII")
        if got:
            lines, body = got[0]
            ours = [l for l in lines if l.split(b": ", 1)[0].decode() not in SERVER_HEADERS]
            date = header(lines, "Date") or b""
            check(re.fullmatch(rb"[A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT",
                               date), "Date form %r" % date)
            mid = header(lines, "Message-ID") or b""
            check(OUR_ID.fullmatch(mid), "the conduit's Message-ID, kept by INN: %r" % mid)
            expected = [b'From: "Pat \\"Plain\\" Poster" <poster@example.org>',
                        b"Newsgroups: " + GROUP.encode(), b"Subject: Plain ASCII",
                        b"Date: " + date, b"Message-ID: " + mid,
                        b"X-Newsreader: Zennet 1.5 PalmPilot newsreader", b"Lines: 2"]
            check(sorted(ours) == sorted(expected), "plain article headers %r" % ours)
            check(body == b"Just text.\r\nWith CR LF.\r\n", "plain body %r" % body)

        # --- second HotSync: text outside ASCII in the subject, the real name and the body
        write_config(cfg, user, "Jos\u00e9 \u00d1\u00fa\u00f1ez")
        r = a.post("From: Other <other@example.org>\nNewsgroups: %s\nSubject: Fresh\n\n"
                   "Something new.\n" % READ_GROUP)
        check(r[:3] == "240", "a new article for the other newsgroup")
        accented = "Caf\u00e9 \u00fcber Stra\u00dfe \u2013 ok"
        long_subject = "Re: " + " ".join(["\u00c4rger mit Gr\u00f6\u00dfe"] * 6) + " (lang)"
        body8 = "Gr\u00fc\u00dfe aus K\u00f6ln \u2013 \u20ac 5.\n.\nEnde."
        hh.write_pdb(palm / "ZNPosted.pdb", "ZNPosted", "ZPst", "Zvqk",
                     [(1, record(accented, body8)), (2, record(long_subject, "ASCII body."))])
        rc, text = hotsync(user, palm, log)
        print(text)
        sync_ok(rc, text, "second HotSync")
        check(db(palm, "ZNPosted") == [], "the accented articles left ZNPosted")

        arts = a.articles(GROUP)
        for subject, written, mime in ((accented, body8, True), (long_subject, "ASCII body.", False)):
            got = by_subject(arts, subject)
            check(len(got) == 1, "%r: posted and decodes to the subject written" % subject)
            if not got:
                continue
            lines, body = got[0]
            raw_subject = header(lines, "Subject")
            check(all(len(l) <= 78 for l in (b"Subject: " + raw_subject).split(b"\r\n")),
                  "Subject lines within 78 %r" % raw_subject)
            frm = header(lines, "From")
            check(decoded(frm) == "Jos\u00e9 \u00d1\u00fa\u00f1ez <poster@example.org>",
                  "From decodes to the real name %r" % frm)
            check(frm.startswith(b"=?windows-1252?Q?"), "From is an encoded word %r" % frm)
            declared = [header(lines, h) for h in ("MIME-Version", "Content-Type",
                                                   "Content-Transfer-Encoding")]
            if mime:
                check(declared == [b"1.0", b"text/plain; charset=windows-1252", b"8bit"],
                      "the 8-bit body is declared %r" % declared)
            else:
                check(declared == [None] * 3, "an ASCII body is not declared")
            check(body_lines(body) == reader_lines(written), "%r: body %r" % (subject, body))
        long_raw = by_subject(arts, long_subject)
        check(long_raw and b"\r\n " in header(long_raw[0][0], "Subject"), "the long subject is folded")
        check(long_raw and header(long_raw[0][0], "Subject").startswith(b"Re: =?windows-1252?Q?"),
              "a leading Re: stays readable")
        ids = [header(split_article(raw)[0], "Message-ID") or b"" for raw in arts]
        check(all(OUR_ID.fullmatch(i) for i in ids) and len(set(ids)) == len(ids),
              "every article has a Message-ID of its own, of the conduit's form: %r" % ids)

        # --- third HotSync: INN accepts an article, but its 240 never reaches the conduit:
        # the proxy in between closes the connection in its stead (replies 0, 1 and 2 are
        # the greeting, POST's 340 and the article's 240).
        proxy = fault_proxy.FaultProxy(PORT)
        proxy.arm(fault_proxy.Plan("cut", 2, cut=0.0))
        write_config(cfg, user, "Pat Poster", proxy.port)
        subject = "Accepted, answer lost"
        hh.write_pdb(palm / "ZNPosted.pdb", "ZNPosted", "ZPst", "Zvqk",
                     [(1, record(subject, "Posted once, whatever happens."))])
        rc, text = hotsync(user, palm, log)
        print(text)
        check(proxy.hit == "the reply to the posted article" and
              [r[:4] for r in article_replies(proxy)] == ["240 "],
              "the proxy cut the connection at INN's 240 (%s: %r)" % (proxy.hit, proxy.trace))
        check(rc == 0, "HotSync with the 240 cut off exits 0 (%d)" % rc)
        check(len(db(palm, "ZNPosted")) == 1, "the record whose 240 was lost stays in ZNPosted")
        check(len(by_subject(Nntp(port=PORT).articles(GROUP), subject)) == 1,
              "INN has the article once")

        # --- fourth HotSync: the same article again, with the same Message-ID
        proxy.arm(None)
        rc, text = hotsync(user, palm, log)
        print(text)
        check(rc == 0, "HotSync after the lost 240 exits 0 (%d)" % rc)
        log_entries = entries(text)
        check(log_entries[-1:] == [(20, 0, "Zennet")], "summary entry %s" % log_entries[-1:])
        # Nothing arrived since: only the newsgroups' "no NEW messages"; the duplicate is
        # not logged.
        check([e[2] for e in log_entries if e[0] == 22] ==
              ["Zennet - Newsgroup %s has no NEW messages." % g for g in (GROUP, READ_GROUP)],
              "no line about the post %s" % log_entries)
        check(article_replies(proxy) == ["441 435 Duplicate\r\n"],
              "INN refuses the second copy as a duplicate (%r)" % proxy.trace)
        check(db(palm, "ZNPosted") == [], "the duplicate counts as posted: ZNPosted is empty")
        got = by_subject(Nntp(port=PORT).articles(GROUP), subject)
        check(len(got) == 1, "the article is once in the newsgroup (%d)" % len(got))
        check(got and OUR_ID.fullmatch(header(got[0][0], "Message-ID") or b""),
              "with the conduit's Message-ID")
        check(not (user / "Zennet" / "posted.dat").exists(), "posted.dat forgot it")
    finally:
        subprocess.run(["bash", str(stop), str(inn)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
