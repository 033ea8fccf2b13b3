#!/usr/bin/env python3
"""End to end: articles as today's Usenet writes them (UTF-8 and other charsets in encoded
words and bodies, quoted-printable, base64, format=flowed, multipart/alternative, HTML
only, a yEnc binary, uuencoded files, plain text with a web page, a picture attached, a
signed article, and a long plain text with a web page in a newsgroup with Maximum Size
2000), fed to INN by IHAVE as a peer sends them, reach the handheld readable, checked
record by record. A second HotSync threads a reply whose subject is encoded differently
with its original. The conduit reaches INN through a proxy that passes INN's replies on
in small pieces, as a long way over the Internet does: a body that is still arriving is
where the attachment markers act.
"""
import base64
import binascii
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
SMALL = "de.test.mime.klein"  # Maximum Size 2000
SMALL_SIZE = 2000
NOTICE = " \n<-- Attatchment removed by zennet --> \n"


def article(n, head, body, group=GROUP):
    """An article as a peer sends it: its own header lines (order and case kept), LF ends."""
    date = email.utils.formatdate(time.time() - 3600 + n * 60)
    top = "Path: peer.invalid!not-for-mail\nNewsgroups: %s\nDate: %s\nMessage-ID: <m%d@peer.invalid>\n" % (
        group, date, n)
    return (top + head + "\n").encode("latin-1") + body


def uuencoded(name, mode, data):
    """A uuencoded file as uuencode writes it: begin line, data lines, "`" and "end"."""
    lines = [b"begin %s %s\n" % (mode.encode(), name.encode())]
    lines += [binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45)]
    return b"".join(lines) + b"`\nend\n"


# The long article of the newsgroup with Maximum Size 2000: as a newsreader writes plain
# text and a web page, its preamble first. The body is cut inside the plain text part.
LONG_TEXT = "".join("Zeile %02d: Regen \u00fcber K\u00f6ln, und noch ein paar W\u00f6rter dazu.\n" % i
                    for i in range(60))
LONG_BODY = ("This is a multi-part message in MIME format.\n"
             "--------------Wq0FBDLq3kyhD8D0\n"
             "Content-Type: text/plain; charset=UTF-8\n"
             "Content-Transfer-Encoding: 8bit\n\n" + LONG_TEXT +
             "\n--------------Wq0FBDLq3kyhD8D0\n"
             "Content-Type: text/html; charset=UTF-8\n"
             "Content-Transfer-Encoding: 8bit\n\n<html><body>" +
             "".join("<p>%s</p>" % l for l in LONG_TEXT.splitlines()) +
             "</body></html>\n--------------Wq0FBDLq3kyhD8D0--\n").encode()


def long_shown():
    """What the handheld may show of the long article: its plain text as far as the first
    1997 to 2000 bytes of the body (CR LF on the wire) hold it, then the notice."""
    wire = LONG_BODY.replace(b"\n", b"\r\n")
    start = wire.index(b"\r\n\r\n") + 4  # the plain part's text
    shown = set()
    for n in range(SMALL_SIZE - 3, SMALL_SIZE + 1):
        text = wire[start:n].decode("utf-8", "ignore").replace("\r\n", "\n").replace("\r", " ")
        shown.add(text.rstrip("\n").replace("\n", " \n") + NOTICE)
    return shown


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
        ("L\u00f3dz \u2013 Athina", "Hallo Welt \u2013 sch\u00f6n",
         "Poster <p@peer.invalid>",
         article(5, "From: Poster <p@peer.invalid>\n"
                    "Subject: =?UTF-8?Q?=C5=81=C3=B3d=C5=BA_=E2=80=93_?=\n"
                    " =?UTF-8?B?zpHOuM6uzr3OsQ==?=\nMIME-Version: 1.0\n"
                    "Content-Type: multipart/alternative; boundary=\"b1\"\n",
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
        # A uuencoded file as the reader met it, and two files with text between.
        ("Eine Datei", "Before the file." + NOTICE,
         "Poster <p@peer.invalid>",
         article(9, "From: Poster <p@peer.invalid>\nSubject: Eine Datei\n",
                 b"Before the file.\n" + uuencoded("data.bin", "644", bytes(range(256)) * 3 + bytes(132)))),
        ("Zwei Dateien", "Zwei Dateien: \nhier die erste," + NOTICE + "und die zweite:" + NOTICE +
         "Ende.",
         "Poster <p@peer.invalid>",
         article(10, "From: Poster <p@peer.invalid>\nSubject: Zwei Dateien\n",
                 b"Zwei Dateien:\nhier die erste,\n" + uuencoded("a.txt", "600", b"Hallo\n" * 30) +
                 b"und die zweite:\n" + uuencoded("b.sh", "0755", b"#!/bin/sh\necho hallo\n") +
                 b"Ende.\n")),
        # Plain text and a web page, as a newsreader writes them: the preamble first.
        ("Text und Webseite", "Gr\u00fc\u00dfe aus K\u00f6ln, ein Absatz, der weitergeht. \n \n--  \nPoster",
         "Poster <p@peer.invalid>",
         article(11, "From: Poster <p@peer.invalid>\nSubject: Text und Webseite\n"
                     "User-Agent: Mozilla Thunderbird\nContent-Language: de-DE\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/alternative;\n boundary=\"------------a1B2c3D4e5F6\"\n",
                 "This is a multi-part message in MIME format.\n--------------a1B2c3D4e5F6\n"
                 "Content-Type: text/plain; charset=UTF-8; format=flowed\n"
                 "Content-Transfer-Encoding: 8bit\n\n"
                 "Gr\u00fc\u00dfe aus K\u00f6ln, ein Absatz, \nder weitergeht.\n\n-- \nPoster\n\n"
                 "--------------a1B2c3D4e5F6\nContent-Type: text/html; charset=UTF-8\n"
                 "Content-Transfer-Encoding: 8bit\n\n<html><body><p>Gr\u00fc\u00dfe aus K\u00f6ln, "
                 "ein Absatz, der weitergeht.</p></body></html>\n\n"
                 "--------------a1B2c3D4e5F6--\n".encode())),
        # A picture attached to text.
        ("Mit Foto", "Das Foto vom Dom:" + NOTICE,
         "Poster <p@peer.invalid>",
         article(12, "From: Poster <p@peer.invalid>\nSubject: Mit Foto\nMIME-Version: 1.0\n"
                     "Content-Type: multipart/mixed; boundary=\"mix\"\n",
                 b"This is a multi-part message in MIME format.\n--mix\n"
                 b"Content-Type: text/plain; charset=us-ascii\n\nDas Foto vom Dom:\n\n--mix\n"
                 b"Content-Type: image/jpeg; name=\"dom.jpg\"\nContent-Transfer-Encoding: base64\n"
                 b"Content-Disposition: attachment; filename=\"dom.jpg\"\n\n" +
                 b64_lines(bytes(range(256)) * 4) + b"--mix--\n")),
        # Signed by a gateway that writes its field names in lower case.
        ("Signiert", "Signierte Gr\u00fc\u00dfe.",
         "Poster <p@peer.invalid>",
         article(13, "from: Poster <p@peer.invalid>\nsubject: Signiert\nmime-version: 1.0\n"
                     "content-type: multipart/signed; micalg=pgp-sha256;\n"
                     "\tprotocol=\"application/pgp-signature\"; boundary=\"sig0\"\n",
                 b"This is an OpenPGP/MIME signed message (RFC 4880 and 3156)\n--sig0\n"
                 b"Content-Type: text/plain; charset=utf-8\n"
                 b"Content-Transfer-Encoding: quoted-printable\n\n"
                 b"Signierte Gr=C3=BC=C3=9Fe.\n\n--sig0\n"
                 b"Content-Type: application/pgp-signature; name=\"signature.asc\"\n"
                 b"Content-Description: OpenPGP digital signature\n\n"
                 b"-----BEGIN PGP SIGNATURE-----\n\niHUEARYIAB0WIQTxyz0123456789abcdefABCDEF\n=AbCd\n"
                 b"-----END PGP SIGNATURE-----\n\n--sig0--\n")),
        # Longer than the Maximum Size of its newsgroup: cut inside its plain text.
        ("Lang, in zwei Formaten", long_shown(),
         "Poster <p@peer.invalid>",
         article(14, "From: Poster <p@peer.invalid>\nSubject: Lang, in zwei Formaten\n"
                     "MIME-Version: 1.0\nContent-Type: multipart/alternative;\n"
                     " boundary=\"------------Wq0FBDLq3kyhD8D0\"\n", LONG_BODY, group=SMALL)),
    ]


def records(palm):
    return [e2e.texts(r, 7) for _, r in e2e.db(palm, "ZNSecondary")]


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-mime-"))
    work.chmod(0o755)  # INN runs as user news
    inn, user, palm, log = work / "inn", work / "user", work / "palm", work / "hotsync.log"
    palm.mkdir()
    proxy = None
    try:
        e2e.start_inn(PORT, inn, "--groups", "%s %s" % (GROUP, SMALL))
        arts = articles()
        ihave(inn, [a[3] for a in arts])
        proxy = e2e.Proxy(0, PORT, piece=500)
        cfg = work / "user.json"
        cfg.write_text('{"server": "127.0.0.1", "port": %d, "name": "Mime Tester", '
                       '"email": "tester@example.org", "groups": [{"name": "%s", "max": 50, '
                       '"size": 20000, "new_only": 1, "leave_old": 1}, {"name": "%s", "max": 50, '
                       '"size": %d, "new_only": 1, "leave_old": 1}]}' % (proxy.port, GROUP, SMALL,
                                                                          SMALL_SIZE))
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
            if isinstance(body, set):
                check(shown in body, "%s: body ...%r, not one of those ending ...%r" % (
                    subject, shown[-100:], [b[-100:] for b in sorted(body)]))
            else:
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
        if proxy:
            proxy.close()
        e2e.stop_inn(inn)
    return e2e.finish(work)


if __name__ == "__main__":
    sys.exit(main())
