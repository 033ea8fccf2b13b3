#!/usr/bin/env python3
"""End to end: filters.dat beside zn.dat, HotSync.exe and the real Zennet.dll under Wine,
INN fed by IHAVE as a peer feeds it (header case as the peer wrote it, encoded subjects).

- filt.spam (Maximum Messages 3): a spammer's articles, a thread to drop ("Party on
  Friday", its replies "Re: ..." and "re: Re: ..."), an encoded subject matching a rule
  written with capitals and "SS"; three wanted articles among them, the oldest below all
  the others: exactly the three arrive.
- filt.other: the thread rule is for filt.spam only, so its "Party on Friday" arrives; the
  spammer's article there does not.
The log shows each newsgroup's count.
"""
import email.utils
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import e2e_support as e2e
from e2e_support import SRC, check, ihave
PORT_INN = 11871
SPAMMER = "Spam Bot <bot@spam.invalid>"
POSTER = "Poster <poster@peer.invalid>"


def article(group, name, sender, subject, n, lower=False):
    date = email.utils.formatdate(time.time() - 3600 + n * 60)
    head = ("Path: peer.invalid!not-for-mail\n%s: %s\nNewsgroups: %s\n%s: %s\nDate: %s\n"
            "Message-ID: <%s@peer.invalid>\n\nBody of %s.\n")
    return (head % ("from" if lower else "From", sender, group,
                    "subject" if lower else "Subject", subject, date, name, name)).encode("latin-1")


def group_records(palm, number):
    return [e2e.texts(r, 7) for _, r in e2e.db(palm, "ZNSecondary") if e2e.texts(r, 1)[0] == str(number)]


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-filters-"))
    work.chmod(0o755)  # INN runs as user news
    inn, user, palm, log = work / "inn", work / "user", work / "palm", work / "hotsync.log"
    palm.mkdir()
    groups = ["filt.spam", "filt.other"]
    try:
        e2e.start_inn(PORT_INN, inn, "--groups", " ".join(groups))
        spam = [
            ("s1", POSTER, "Wanted oldest"),
            ("s2", SPAMMER, "Cheap watches"),
            ("s3", "Ann <ann@peer.invalid>", "Party on Friday"),
            ("s4", "Bob <bob@peer.invalid>", "Re: Party on Friday"),
            ("s5", POSTER, "re: Re: party on friday"),
            ("s6", "Spam Bot <BOT@spam.invalid>", "Offer"),
            ("s7", POSTER, "=?UTF-8?Q?Question_about_K=C3=B6ln?="),
            ("s8", POSTER, "Wanted newest"),
            ("s9", POSTER, "Viele =?ISO-8859-1?Q?Gr=FC=DFe?="),
        ]
        ihave(inn, [article("filt.spam", name, sender, subject, n, lower=n % 2 == 0)
                    for n, (name, sender, subject) in enumerate(spam, 1)])
        ihave(inn, [article("filt.other", "o1", POSTER, "Party on Friday", 1),
                    article("filt.other", "o2", SPAMMER, "Hello", 2)])

        cfg = work / "user.json"
        cfg.write_text('{"server": "127.0.0.1", "port": %d, "name": "Filter Tester", '
                       '"email": "tester@example.org", "groups": [%s]}' % (
                           PORT_INN, ", ".join('{"name": "%s", "max": %d, "size": 20000}' % (g, m)
                                               for g, m in zip(groups, (3, 10)))))
        e2e.run("python3", SRC / "scripts" / "znconfig.py", cfg, user)
        (user / "Zennet" / "filters.dat").write_bytes(
            "Zennet filters 1\r\n"
            "From\tcontains\t*\tbot@spam.INVALID\r\n"
            "Subject\tthread\tfilt.spam\tParty on Friday\r\n"
            "Subject\tcontains\t*\tGR\xdcSSE\r\n"
            "this line is not a rule\r\n".encode("cp1252"))

        rc, text = e2e.hotsync(user, palm, log)
        print(text)
        check(rc == 0, "HotSync exits 0 (%d)" % rc)
        lines = [e[2] for e in e2e.entries(text) if e[2].startswith("Zennet - ")]
        check(lines == ["Zennet - 6 articles filtered out of newsgroup filt.spam.",
                        "Zennet - 1 articles filtered out of newsgroup filt.other."],
              "the log shows each newsgroup's count (%s)" % lines)
        subjects = lambda n: sorted(s[5] for s in group_records(palm, n))
        check(subjects(0) == ["\u2022 Question about K\xf6ln", "\u2022 Wanted newest",
                              "\u2022 Wanted oldest"],
              "filt.spam: exactly the three wanted articles (%s)" % subjects(0))
        check(subjects(1) == ["\u2022 Party on Friday"],
              "filt.other: the thread rule of filt.spam does not apply (%s)" % subjects(1))
    finally:
        e2e.stop_inn(inn)
    return e2e.finish(work)


if __name__ == "__main__":
    sys.exit(main())
