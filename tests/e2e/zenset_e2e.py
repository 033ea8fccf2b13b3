#!/usr/bin/env python3
"""End to end: two handheld users' configurations made in Zenset's windows, as a user makes
them (zndrive on the display), and the HotSyncs that follow them, against two INN servers
on loopback.

- Server 1 carries zs.alpha and zs.gamma and needs no login; server 2 carries zs.beta,
  which only it has, and requires a login. Articles with accents in subject and body.
- In Zenset's main window, for the first user ("Ann Early"): server 1 and an identity in
  the settings dialog, newsgroup zs.gamma. Switched with the user selector to the second
  user ("Bob Later"): server 1 and another identity, zs.alpha; zs.beta with "Use alternate
  server" and "Server..." (the settings dialog titled with the newsgroup's name) giving
  server 2 with the login; zs.gamma, disabled. Closing the window saves.
- Each user's zn.dat is in that user's folder: Bob's zs.beta line has the 14-field form
  with the password protected, never in the clear.
- A HotSync of Bob brings zs.alpha from server 1 and zs.beta from server 2 with the login,
  nothing of the disabled zs.gamma; a HotSync of Ann brings zs.gamma only.

Without a display it is skipped (exit code 77).
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

import e2e_support as e2e
from e2e_support import BIN, Nntp, check, db, texts, winpath

PORT_1, PORT_2 = 11851, 11852
# The conduit keeps its connection while the next newsgroup's server has the same name,
# whatever the port: server 2 goes by another name for the same loopback address.
SERVER_1, SERVER_2 = "127.0.0.1", "localhost"
LOGIN, PASSWORD = "kiwi", "Pass-7Qz"
A, B, C = "zs.alpha", "zs.beta", "zs.gamma"
ANN, BOB = "Ann Early", "Bob Later"
# Window captions.
MAIN, SETTINGS, ADD = "Zennet 1.51", "Settings", "Add Newsgroup"
# Control ids (resources/desktop/*_ids.h).
SETTINGS_BUTTON, ADD_BUTTON, USER_SELECTOR = "1001", "1003", "1022"
SERVER, PORT, LOGIN_FLAG, USER_NAME, PASSWORD_FIELD = "1010", "1011", "1025", "1026", "1027"
REAL_NAME, EMAIL = "1032", "1033"
NAME, DISABLE, USE_ALTERNATE, SERVER_BUTTON = "1006", "1009", "1039", "1040"
OK = "1"

ACCENTED_SUBJECT = "Caf\xe9 cr\xe8me f\xfcr Gr\xfc\xdfe"
ACCENTED_BODY = "D\xe9j\xe0 vu \xe0 K\xf6ln, na\xefve fa\xe7ade.\n"


def accented(group, name):
    # 8-bit text in the Subject: a reader's POST would be refused, a peer's feed is not.
    return ("Path: peer.invalid!not-for-mail\nFrom: Fixture Poster <poster@fixtures.invalid>\n"
            "Newsgroups: %s\nSubject: %s\nMessage-ID: <%s@fixtures.invalid>\n"
            "Date: Mon, 01 Jan 2001 02:00:00 +0000\nMIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: 8bit\n\n"
            "%s" % (group, ACCENTED_SUBJECT, name, ACCENTED_BODY)).encode("latin-1")


def settings_steps(server, port, real_name=None, email=None, login=None):
    steps = ["set", SERVER, server, "set", PORT, str(port)]
    if login:
        steps += ["check", LOGIN_FLAG, "1", "set", USER_NAME, login[0],
                  "set", PASSWORD_FIELD, login[1]]
    if real_name is not None:
        steps += ["set", REAL_NAME, real_name, "set", EMAIL, email]
    return steps


def add_group_steps(name, extra=()):
    return (["wait", MAIN, "click", ADD_BUTTON, "wait", ADD, "set", NAME, name] + list(extra) +
            ["click", OK, "gone", ADD, "wait", MAIN])


def group_records(palm, number):
    return [s for s in (texts(r, 7) for _, r in db(palm, "ZNSecondary")) if s[0] == str(number)]


def group_names(palm):
    """The newsgroups ZNMain lists, in its order."""
    return [texts(r, 1)[0].split("\x08")[0].split("\x09")[0].split("\x0b")[0]
            for _, r in db(palm, "ZNMain")]


def main():
    if not os.environ.get("DISPLAY"):
        print("no display for windows")
        return 77
    work = Path(tempfile.mkdtemp(prefix="zn-zenset-e2e-"))
    work.chmod(0o755)  # INN runs as user news
    inn_1, inn_2 = work / "inn-1", work / "inn-2"
    desktop, program = work / "desktop", work / "Zennet program"
    # Each user has a folder, as on a desktop where the user has synced.
    for user in (ANN, BOB):
        (desktop / user).mkdir(parents=True)
    (desktop / "handheld-users.txt").write_bytes(("%s\r\n%s\r\n" % (BOB, ANN)).encode())
    # Zenset keeps its files beside itself: a program folder of the test's own, where the
    # handheld application counts as offered already and the first run is over.
    program.mkdir()
    for name in ("Zenset.exe", "instaide.dll", "Zennet.prc"):
        (program / name).write_bytes((BIN / name).read_bytes())
    (program / "users.dat").write_bytes(b"Somebody\r\n")
    (program / "condmgr.dat").write_bytes(b"x\r\n")
    env = dict(os.environ, ZN_DESKTOP_ROOT=winpath(desktop), WINEDLLOVERRIDES="mscoree,mshtml=")
    zenset = None
    try:
        e2e.start_inn(PORT_1, inn_1, "--groups", "%s %s" % (A, C))
        e2e.start_inn(PORT_2, inn_2, "--auth", "%s:%s" % (LOGIN, PASSWORD), "--groups", B)
        e2e.post_fixtures("--dir", inn_1, "--port", str(PORT_1), "--bulk", A + "=5",
                          "--bulk", C + "=3")
        e2e.post_fixtures("--dir", inn_2, "--port", str(PORT_2), "--user", LOGIN,
                          "--password", PASSWORD, "--bulk", B + "=4")
        e2e.ihave(inn_1, [accented(A, "accented-a")])
        e2e.ihave(inn_2, [accented(B, "accented-b")])
        # What the HotSyncs rely on: zs.beta is only on server 2, and only with the login.
        for port, group, login, code in ((PORT_1, B, None, "411"), (PORT_2, B, None, "480"),
                                         (PORT_2, B, LOGIN, "211"), (PORT_2, A, LOGIN, "411")):
            c = Nntp(port=port, user=login, password=PASSWORD)
            r = c.cmd("GROUP " + group)
            c.quit()
            check(r[:3] == code, "GROUP %s on port %d %s: %s" % (group, port, login or "", r))

        zenset = subprocess.Popen([e2e.WINE, winpath(program / "Zenset.exe")], cwd=program,
                                  env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Ann: server 1, her identity, zs.gamma only.
        e2e.drive(env, "wait", MAIN, "pick", USER_SELECTOR, ANN, "expect", USER_SELECTOR, ANN,
                  "click", SETTINGS_BUTTON, "wait", SETTINGS,
                  *settings_steps(SERVER_1, PORT_1, "Ann Early", "ann@example.org"),
                  "click", OK, "gone", SETTINGS, *add_group_steps(C))
        # Bob: the switch saves Ann's configuration and loads his (none yet).
        e2e.drive(env, "wait", MAIN, "pick", USER_SELECTOR, BOB, "expect", USER_SELECTOR, BOB,
                  "click", SETTINGS_BUTTON, "wait", SETTINGS,
                  *settings_steps(SERVER_1, PORT_1, "Bob Later", "bob@example.org"),
                  "click", OK, "gone", SETTINGS,
                  *add_group_steps(A),
                  *add_group_steps(B, ["check", USE_ALTERNATE, "1", "click", SERVER_BUTTON,
                                       "wait", B, *settings_steps(SERVER_2, PORT_2,
                                                                  login=(LOGIN, PASSWORD)),
                                       "click", OK, "gone", B, "wait", ADD]),
                  *add_group_steps(C, ["check", DISABLE, "1"]),
                  "close", "gone", MAIN)
        e2e.ended(zenset, "Zenset")

        # --- what each user's zn.dat holds
        ann = e2e.zn_dat_lines(desktop / ANN)
        bob = e2e.zn_dat_lines(desktop / BOB)
        print("Ann's zn.dat:", ann, "\nBob's zn.dat:", bob)
        check(ann[:2] == [SERVER_1 + " 0  ", '%d "Ann Early" ann@example.org' % PORT_1],
              "Ann's server and identity (%s)" % ann[:2])
        check([l.split(" ")[0] for l in ann[2:]] == [C], "Ann has zs.gamma only (%s)" % ann[2:])
        check(bob[:2] == [SERVER_1 + " 0  ", '%d "Bob Later" bob@example.org' % PORT_1],
              "Bob's server and identity (%s)" % bob[:2])
        rows = {l.split(" ")[0]: l.split(" ") for l in bob[2:]}
        check(sorted(rows) == [A, B, C], "Bob's newsgroups (%s)" % sorted(rows))
        beta = rows.get(B, [])
        check(len(beta) == 14 and beta[1:5] == ["50", "5000", "Never", "o"] and
              beta[9:13] == [SERVER_2, str(PORT_2), "1", LOGIN],
              "zs.beta in the 14-field form with server 2 and the login (%s)" % beta)
        protected = beta[13] if len(beta) == 14 else ""
        check(len(protected) > 2 * len(PASSWORD) and len(protected) % 2 == 0 and
              all(ch in "0123456789ABCDEF" for ch in protected),
              "the password in the protected form (%r)" % protected)
        raw = (desktop / BOB / "Zennet" / "zn.dat").read_bytes()
        check(PASSWORD.encode() not in bytes(b ^ 0xFF for b in raw) and PASSWORD.encode() not in raw,
              "the password is nowhere in the clear")
        check(len(rows.get(A, [])) == 9 and rows[A][4] == "o", "zs.alpha enabled, 9 fields")
        check(len(rows.get(C, [])) == 9 and rows[C][4] == "x", "zs.gamma disabled")

        # --- Bob's HotSync: zs.alpha from server 1, zs.beta from server 2 with the login
        palm_bob, palm_ann = work / "palm-bob", work / "palm-ann"
        palm_bob.mkdir()
        palm_ann.mkdir()
        log = work / "hotsync.log"
        rc, text = e2e.hotsync(desktop / BOB, palm_bob, log)
        print(text)
        check(rc == 0, "Bob's HotSync exits 0 (%d)" % rc)
        check(not [e for e in e2e.entries(text) if e[0] == 22], "no failure line for Bob")
        names = group_names(palm_bob)
        check(names == [A, B], "Bob's handheld lists zs.alpha and zs.beta (%s)" % names)
        counts = [texts(r, 1)[0] for _, r in db(palm_bob, "ZNNumbers")]
        check(counts == ["6", "5"], "Bob's counts (%s)" % counts)
        for number, group in enumerate((A, B)):
            recs = group_records(palm_bob, number)
            check(len(recs) == (6, 5)[number], "%s articles on Bob's handheld (%d)" % (group, len(recs)))
            acc = [s for s in recs if s[5] == "\u2022 " + ACCENTED_SUBJECT]
            check(len(acc) == 1 and acc[0][6].partition("\n\n")[2].startswith(ACCENTED_BODY.rstrip("\n")),
                  "%s's accented article with its accents (%r)" % (group, acc[0][5:] if acc else recs))
        check(len(db(palm_bob, "ZNSecondary")) == 11, "nothing else, nothing of zs.gamma")

        # --- Ann's HotSync: zs.gamma only
        rc, text = e2e.hotsync(desktop / ANN, palm_ann, log)
        print(text)
        check(rc == 0, "Ann's HotSync exits 0 (%d)" % rc)
        names = group_names(palm_ann)
        check(names == [C], "Ann's handheld lists zs.gamma only (%s)" % names)
        check([texts(r, 1)[0] for _, r in db(palm_ann, "ZNNumbers")] == ["3"], "Ann's count 3")
        check(len(group_records(palm_ann, 0)) == 3 and len(db(palm_ann, "ZNSecondary")) == 3,
              "zs.gamma's three articles on Ann's handheld")
    finally:
        if zenset and zenset.poll() is None:  # a step failed and left a window open
            subprocess.run([e2e.WINE, "taskkill", "/f", "/im", "Zenset.exe"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            zenset.wait(timeout=60)
        for d in (inn_1, inn_2):
            e2e.stop_inn(d)
    return e2e.finish(work)


if __name__ == "__main__":
    sys.exit(main())
