#!/usr/bin/env python3
"""End to end: articles as today's Usenet writes them (UTF-8 and other charsets in encoded
words and bodies, quoted-printable, base64, format=flowed, multipart/alternative, HTML
only, a yEnc binary), fed to INN by IHAVE as a peer sends them, reach the handheld
readable, checked record by record. A second HotSync threads a reply whose subject is
encoded differently with its original.
"""
import base64
import email.utils
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import e2e_support as e2e
from e2e_support import check, ihave

PORT = 11841
GROUP = "de.test.mime"
NOTICE = " \n<-- Attatchment removed by zennet --> \n"


def article(n, head, body):
    """An article as a peer sends it: its own header lines (order and case kept), LF ends."""
    date = email.utils.formatdate(time.time() - 3600 + n * 60)
    top = "Path: peer.invalid!not-for-mail\nNewsgroups: %s\nDate: %s\nMessage-ID: <m%d@peer.invalid>\n" % (
        GROUP, date, n)
    return (top + head + "\n").encode("latin-1") + body


def b64_lines(data):
    text = base64.b64encode(data).decode()
    return "\n".join(text[i:i + 76] for i in range(0, len(text), 76)).encode() + b"\n"


def articles():
    flowed = "Dies ist ein \r\nflie\u00dfender Absatz, \r\nder weitergeht.\r\n> Zitat\r\n"
    yenc = b"Anbei:\n=ybegin line=128 size=3000 name=bild.jpg\n" + \
        b"\n".join(bytes(range(0x41, 0x41 + 58)) * 2 for _ in range(24)) + b"\n=yend size=3000\n"
    return [
        # (subject on the handheld, body on the handheld, the article)
        ("Gr\u00fc\u00dfe aus K\u00f6ln",
         "Gr\u00fc\u00dfe aus K\u00f6ln, ein langer Satz, der hier umgebrochen wird \u2013 \u20ac 5.",
         "J\u00fcrgen M\u00fcller <jm@peer.invalid>",
         article(1, "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <jm@peer.invalid>\n"
                    "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\nMIME-Version: 1.0\n"
                    "Content-Type: text/plain; charset=UTF-8\n"
                    "Content-Transfer-Encoding: quoted-printable\n",
                 b"Gr=C3=BC=C3=9Fe aus K=C3=B6ln, ein langer Satz, der hier =\n"
                 b"umgebrochen wird =E2=80=93 =E2=82=AC 5.\n")),
        ("Caf\u00e9 cr\u00e8me",
         "D\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade.",
         "Andr\u00e9 <andre@peer.invalid>",
         article(2, "x-original-message-id: <o2@lists.invalid>\n"
                    "from: =?iso-8859-1?q?Andr=E9?= <andre@peer.invalid>\n"
                    "subject: =?iso-8859-1?q?Caf=E9_cr=E8me?=\nmime-version: 1.0\n"
                    "content-type: text/plain; charset=iso-8859-1\n"
                    "content-transfer-encoding: 8bit\n",
                 "D\u00e9j\u00e0 vu, na\u00efve fa\u00e7ade.\n".encode("latin-1"))),
        ("Privet, mir", "Privet",
         "Ivan <ivan@peer.invalid>",
         article(3, "From: Ivan <ivan@peer.invalid>\n"
                    "Subject: =?KOI8-R?B?8NLJ18XULCDNydI=?=\n"
                    "Content-Type: text/plain; charset=KOI8-R\nContent-Transfer-Encoding: 8bit\n",
                 "\u041f\u0440\u0438\u0432\u0435\u0442\n".encode("koi8-r"))),
        ("Flie\u00dftext",
         "Dies ist ein flie\u00dfender Absatz, der weitergeht. \n> Zitat",
         "Poster <p@peer.invalid>",
         article(4, "From: Poster <p@peer.invalid>\nSubject: =?UTF-8?Q?Flie=C3=9Ftext?=\n"
                    "Content-Type: text/plain; charset=utf-8; format=flowed\n"
                    "Content-Transfer-Encoding: base64\n",
                 b64_lines(flowed.encode()))),
        ("L\u00f3dz \u2013 Athina", "Hallo Welt \u2013 sch\u00f6n" + NOTICE,
         "Poster <p@peer.invalid>",
         article(5, "From: Poster <p@peer.invalid>\n"
                    "Subject: =?UTF-8?Q?=C5=81=C3=B3d=C5=BA_=E2=80=93_?=\n"
                    " =?UTF-8?B?zpHOuM6uzr3OsQ==?=\nMIME-Version: 1.0\n"
                    "Content-Type: multipart/alternative; boundary=\"b1\"\n",
                 # No preamble: its usual words are an attachment marker while a body arrives.
                 b"--b1\n"
                 b"Content-Type: text/plain; charset=utf-8\n"
                 b"Content-Transfer-Encoding: quoted-printable\n\n"
                 b"Hallo Welt =E2=80=93 sch=C3=B6n\n--b1\n"
                 b"Content-Type: text/html; charset=utf-8\n\n"
                 b"<p>Hallo Welt &ndash; sch&ouml;n</p>\n--b1--\n")),
        ("Nur HTML", "Erste & zweite \n \nLink [http://example.org/]",
         "Poster <p@peer.invalid>",
         article(6, "From: Poster <p@peer.invalid>\nSubject: Nur HTML\n"
                    "Content-Type: text/html; charset=us-ascii\n",
                 b"<html><head><style>p {}</style></head><body>\n<p>Erste &amp; <b>zweite</b></p>\n"
                 b"<p><a href=\"http://example.org/\">Link</a></p></body></html>\n")),
        ("Ein Bild", "Anbei:" + NOTICE,
         "Poster <p@peer.invalid>",
         article(7, "From: Poster <p@peer.invalid>\nSubject: Ein Bild\n", yenc)),
    ]


def records(palm):
    return [e2e.texts(r, 7) for _, r in e2e.db(palm, "ZNSecondary")]


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-mime-"))
    work.chmod(0o755)  # INN runs as user news
    inn, user, palm, log = work / "inn", work / "user", work / "palm", work / "hotsync.log"
    palm.mkdir()
    try:
        e2e.start_inn(PORT, inn, "--groups", GROUP)
        arts = articles()
        ihave(inn, [a[3] for a in arts])
        cfg = work / "user.json"
        cfg.write_text('{"server": "127.0.0.1", "port": %d, "name": "Mime Tester", '
                       '"email": "tester@example.org", "groups": [{"name": "%s", "max": 50, '
                       '"size": 20000, "new_only": 1, "leave_old": 1}]}' % (PORT, GROUP))
        e2e.run("python3", e2e.SRC / "scripts" / "znconfig.py", cfg, user)

        rc, text = e2e.hotsync(user, palm, log)
        print(text)
        check(rc == 0, "HotSync exits 0 (%d)" % rc)
        check(not [e for e in e2e.entries(text) if e[0] == 22], "no failure line")
        got = {r[5]: r for r in records(palm)}
        check(len(got) == len(arts), "every article arrived (%s)" % sorted(got))
        for subject, body, sender, _ in arts:
            r = got.get("\u2022 " + subject)
            check(r is not None, "subject %r on the handheld (%s)" % (subject, sorted(got)))
            if r is None:
                continue
            head, _, shown = r[6].partition("\n\n")
            check(head.startswith("Sender: %s \nSubject: %%\nDate: " % sender),
                  "%s: sender %r" % (subject, head))
            check(shown == body, "%s: body %r" % (subject, shown))
        sortlst = (user / "Zennet" / "sortlst.dat").read_bytes().decode("cp1252")
        check("Gr\u00fc\u00dfe aus K\u00f6ln" in sortlst and "=?" not in sortlst,
              "sortlst.dat holds the decoded subjects")

        # A reply whose subject is encoded otherwise, without References: threaded by subject.
        reply = article(8, "From: Other <o@peer.invalid>\n"
                           "Subject: Re: =?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=\n",
                        b"Danke!\n")
        ihave(inn, [reply])
        rc, text = e2e.hotsync(user, palm, log)
        print(text)
        check(rc == 0, "second HotSync exits 0 (%d)" % rc)
        all_records = records(palm)
        roots = [r for r in all_records if r[5] == "\u2022 Gr\u00fc\u00dfe aus K\u00f6ln"]
        replies = [r for r in all_records if r[5] == "\u2022 Re: Gr\u00fc\u00dfe aus K\u00f6ln"]
        check(len(roots) == 1 and len(replies) == 1, "the reply arrived beside its original")
        if roots and replies:
            check(replies[0][1] == roots[0][1],
                  "the reply shares its original's thread (%s, %s)" % (replies[0][1], roots[0][1]))
    finally:
        e2e.stop_inn(inn)
    return e2e.finish(work)


if __name__ == "__main__":
    sys.exit(main())
