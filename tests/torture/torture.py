#!/usr/bin/env python3
"""Torture runs: HotSyncs of HotSync.exe and the real Zennet.dll under Wine, one after
another, each with faults drawn from a seed, against INN behind a proxy that adds the
server's faults. After every run the invariants below are checked; after each faulty run a
clean run follows, the same invariants hold after it, and it brings what the faulty run
missed.

Faults of a run (each drawn or not): faults.txt rows for the stand-in Sync Manager, a
cards.txt with little memory, a server fault (close, stall, slow reply, a 4xx or 5xx of its
own, a reply cut at a byte: fault_proxy.py), HotSync.exe killed at a moment, and the
handheld's own articles with awkward bodies waiting to be posted. A share of the runs
(--tls) goes over TLS, to "localhost" on port 563 or 443: the proxy passes the records
through to an nnrpd serving TLS and closes, stalls or pauses at a byte of the server's side
(in the middle of a record).

Invariants:
  - every database file is a whole, valid PDB;
  - ZNNumbers has one count per ZNMain newsgroup, each equal to that newsgroup's ZNSecondary
    records; after a run that the Sync Manager failed or that was killed it may hold fewer
    (the conduit empties it first and writes it last, and the next HotSync counts again),
    but never a wrong one;
  - sortlst.dat and zensetlst.dat parse and name only configured newsgroups;
  - no ZNPosted record removed unless the server holds its article, and no posted article
    on the server twice, whatever cut the post short: each carries its own Message-ID, which
    the server refuses a second time;
  - zn.dat is byte for byte what it was, except for the date stamps;
  - HotSync.exe ended within its time-out and the log's last conduit line is the summary
    (a run that was killed, or whose database preparation failed, writes none);
  - after the clean run: every article the server got during the run, posted ones included,
    is on the handheld.

usage: torture.py [RUNS] [--seed N] [--long-stalls SHARE] [--tls SHARE] [--jobs N] [--keep]
Run i uses the seed N + i, whichever stream runs it; `scripts/torture.sh 1 --seed N+i`
replays it.

--jobs N runs N streams at once: processes of this script (--stream K), each with its own
Wine prefix ($WINEPREFIX for stream 0, $WINEPREFIX-K for stream K; with --resident the
first ones of these that no other torture command holds), INN (port + K, TLS on
port + 20 + K) and work folder, fed seeds one at a time; their reports come out whole. TLS
runs on port 563 go to stream 0, those on 443 to stream 1 (stream 0 with one stream), so
no two streams listen on the same port; a stream that cannot bind its port runs those runs
over plain TCP and says so once.
"""
import argparse
import fcntl
import json
import os
import random
import re
import signal
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))
import fault_proxy  # noqa: E402
from e2e_support import BIN, SRC, WINE, Nntp, hh, start_inn, stop_inn, winpath  # noqa: E402

TLS_PORTS = (563, 443)  # the ports on which the conduit speaks TLS
NNRPD = SRC / "scripts" / "inn" / "start-tls-nnrpd.sh"

GROUPS = [  # name, new messages only, leave old messages
    ("torture.a", 1, 1), ("torture.b", 0, 0), ("torture.c", 1, 0)]
POST_GROUP = "torture.a"
CONFIGURED = {g for g, _, _ in GROUPS}
HOTSYNC_LIMIT = 240      # seconds a HotSync may take, however it stalls
RECEIVE_TIMEOUT = 60     # the conduit's receive time-out
FAULT_OPS = ["create", "open", "close", "write", "read", "remove", "removeall", "register", "card"]
DATABASES = ["ZNMain", "ZNNumbers", "ZNInfo", "ZNSecondary", "ZNPosted", "*"]
CODES = [4, 12, 16386, 16390, 16393]


class Broken(Exception):
    pass


# ------------------------------------------------------------------ what a run gets

def awkward_body(rng):
    kind = rng.choice(["dots", "cr", "8bit", "big", "plain"])
    if kind == "dots":
        return "first\n.\n..\n.x\n\nlast\n."
    if kind == "cr":
        return "bare\rCR inside\r\nand CR LF\n"
    if kind == "8bit":
        return "Grüße aus Köln, ñandú, naïve café €5\n"
    if kind == "big":
        return "".join("line %05d of a long article, thirty kilobytes in all\n" % i
                       for i in range(560))[:30000]
    return "plain text\n"


def peer_article(token, group, n, rng):
    """An article as a peer feeds it: its own header order and case, accents, dot lines,
    sometimes a body over the newsgroup's size limit or an attachment."""
    mid = "<%s.%d@torture.test>" % (token, n)
    subject = "%s-%d Grüße %s" % (token, n, rng.choice(["", "re: thread", "ça va"]))
    body = rng.choice([
        "Hello.\n..dot line\n.\nCafé crème.\n",
        "".join("filler line %d of a body past the size limit\n" % i for i in range(800)),
        "see below\nbegin 666 file.bin\nM9F]O\n`\nend\n",
        "short\n"])
    heads = [("X-Original-From", "peer@example.org"), ("path", "peer!not-for-mail"),
             ("from", "Zoë <zoe@example.org>"), ("newsgroups", group), ("subject", subject),
             ("message-id", mid), ("date", time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime()))]
    rng.shuffle(heads)
    text = "".join("%s: %s\n" % h for h in heads) + "\n" + body
    return mid, text.encode("utf-8") if rng.random() < 0.5 else text.encode("cp1252", "replace")


def zn_config(rng, server, port):
    groups = []
    for name, new_only, leave_old in GROUPS:
        groups.append({"name": name, "max": rng.randint(8, 12),
                       "size": rng.choice([600, 2000, 30000]), "new_only": new_only,
                       "leave_old": leave_old, "by_subject": rng.randint(0, 1),
                       "old_to_new": rng.randint(0, 1)})
    return {"server": server, "port": port, "name": "Torture Tester",
            "email": "tt@example.org", "groups": groups}


def draw_faults(rng, long_stalls):
    """The faults of one run, each with the words that name it in a report."""
    f = {"faults": [], "cards": None, "server": None, "kill": None, "cancel": None, "posts": 0}
    if rng.random() < 0.4:
        for _ in range(rng.randint(1, 2)):
            op = rng.choice(FAULT_OPS)
            db = "*" if op in ("register", "card") else rng.choice(DATABASES)
            row = "%s %s %d" % (op, db, rng.choice(CODES))
            if rng.random() < 0.7:
                row += " %d" % rng.randint(1, 6)
            elif op == "read":
                # To every caller a failed read means "no record at that index": one that
                # failed at every call, while writes go on, would show full databases as
                # empty, and nothing could keep the counts true. Reads fail at one call.
                row += " 1"
            f["faults"].append(row)
    if rng.random() < 0.2:
        f["cards"] = rng.choice([0, 5000, 9999, 10500, 20000, 60000])
    if rng.random() < 0.6:
        f["server"] = fault_proxy.draw_plan(rng, long_stalls, RECEIVE_TIMEOUT)
    if rng.random() < 0.15:
        f["kill"] = rng.uniform(0.2, 8.0)
    if rng.random() < 0.5:
        f["posts"] = rng.randint(1, 3)
    if rng.random() < 0.1:
        f["cancel"] = rng.uniform(0.5, 6.0)
    return f


def draw_tls(seed, share, long_stalls):
    """Whether run `seed` goes over TLS: (port or None, byte fault or None). Drawn apart from
    the other faults, so that a seed's other faults do not depend on the TLS share."""
    rng = random.Random("tls %d" % seed)
    if rng.random() >= share:
        return None, None
    port = rng.choice(TLS_PORTS)
    plan = None
    if rng.random() < 0.6:
        plan = fault_proxy.draw_byte_plan(rng, long_stalls, RECEIVE_TIMEOUT)
    return port, plan


def tls_owner(port, streams):
    """The stream that serves the TLS runs on port."""
    return TLS_PORTS.index(port) % streams


def describe(f):
    out = ["faults.txt: " + r for r in f["faults"]]
    if f["cards"] is not None:
        out.append("cards.txt: %d bytes free" % f["cards"])
    if f["server"]:
        out.append(str(f["server"]))
    if f["kill"] is not None:
        out.append("HotSync.exe killed after %.1f s" % f["kill"])
    if f["cancel"] is not None:
        out.append("Cancel clicked after %.1f s" % f["cancel"])
    if f["posts"]:
        out.append("%d handheld articles to post" % f["posts"])
    return out or ["none"]


# ------------------------------------------------------------------ running

def hotsync(user, palm, log, kill_after=None, cancel_after=None):
    """One HotSync; (exit code or None when killed, seconds, ended in time, Cancel clicked).
    cancel_after: the progress window's Cancel is clicked that many seconds after the
    start, when the window is up by then and HotSync.exe is not to be killed before."""
    start = time.time()
    p = subprocess.Popen([WINE, "HotSync.exe", "sync", "--user-folder", winpath(user),
                          "--handheld", winpath(palm), "--log", winpath(log),
                          "--conduit", winpath(BIN / "Zennet.dll")],
                         cwd=BIN, start_new_session=True, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    driver = None
    try:
        if cancel_after is not None and (kill_after is None or cancel_after < kill_after):
            try:
                p.wait(timeout=cancel_after)
            except subprocess.TimeoutExpired:
                driver = subprocess.Popen([WINE, str(BIN / "zndrive.exe"), "wait", "Zennet 1.5",
                                           "click", "2"], start_new_session=True,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL)
        left = (kill_after if kill_after is not None else HOTSYNC_LIMIT) - (time.time() - start)
        p.wait(timeout=max(left, 0.01))
        code, ended = p.returncode, True
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        code, ended = None, kill_after is not None
    secs = time.time() - start
    clicked = False
    if driver is not None:
        try:
            clicked = driver.wait(timeout=5) == 0
        except subprocess.TimeoutExpired:
            os.killpg(driver.pid, signal.SIGKILL)
            driver.wait()
    return code, secs, ended, clicked


def log_entries(log):
    if not log.exists():
        return []
    out = []
    for line in log.read_bytes().decode("cp1252", "replace").splitlines():
        f = line.split("\t", 3)
        if len(f) == 4:
            out.append((f[0], int(f[1]), int(f[2]), f[3]))
    return out


def server_subjects(port):
    """Every Subject on the server in the configured newsgroups, as a list."""
    c = Nntp(port=port)
    out = []
    for g in sorted(CONFIGURED):
        r = c.cmd("GROUP " + g).split()
        if r[0] != "211" or int(r[1]) == 0:
            continue
        if c.cmd("OVER %s-%s" % (r[2], r[3]))[:3] != "224":
            continue
        for l in c.block():
            f = l.decode("latin-1").split("\t")
            if len(f) > 1:
                out.append(f[1])
    c.quit()
    return out


# ------------------------------------------------------------------ invariants

def check_pdbs(palm):
    dbs = {}
    for p in sorted(palm.glob("*.pdb")):
        data = p.read_bytes()
        if len(data) < 78:
            raise Broken("%s: %d bytes, shorter than a database header" % (p.name, len(data)))
        name = data[:32].split(b"\0", 1)[0].decode("latin-1")
        if name != p.stem:
            raise Broken("%s: names itself %r" % (p.name, name))
        count = int.from_bytes(data[76:78], "big")
        first = 78 + 8 * count
        if len(data) < first:
            raise Broken("%s: %d records do not fit its %d bytes" % (p.name, count, len(data)))
        offsets = [int.from_bytes(data[78 + 8 * i:82 + 8 * i], "big") for i in range(count)]
        for i, o in enumerate(offsets):
            if o < first or o > len(data) or (i and o < offsets[i - 1]):
                raise Broken("%s: record %d at offset %d of %d bytes" % (p.name, i, o, len(data)))
        dbs[p.stem] = hh.read_pdb(p)[3]
    return dbs


def check_counts(dbs, whole):
    """whole: one count per newsgroup. Otherwise (a run cut short by a Sync Manager fault or
    a kill) ZNNumbers may hold fewer counts, which the next HotSync counts again; those it
    holds must still be right."""
    main, numbers = dbs.get("ZNMain", []), dbs.get("ZNNumbers", [])
    if "ZNMain" not in dbs:
        return
    if len(numbers) > len(main) or (whole and len(numbers) != len(main)):
        raise Broken("ZNNumbers holds %d counts for %d ZNMain newsgroups" % (len(numbers), len(main)))
    per_group = {}
    for _, rec in dbs.get("ZNSecondary", []):
        per_group[rec.split(b"\0", 1)[0]] = per_group.get(rec.split(b"\0", 1)[0], 0) + 1
    for (_, m), (_, n) in zip(main, numbers):
        number = m.split(b"\0")[1]
        count = int(n.split(b"\0")[0] or b"0")
        if count != per_group.get(number, 0):
            raise Broken("newsgroup %s: ZNNumbers says %d, ZNSecondary holds %d" % (
                m.split(b"\0")[0][:40], count, per_group.get(number, 0)))


SORT_GROUP = re.compile(rb"^(\S+) (-?\d+) (-?\d+)$")
SORT_ARTICLE = re.compile(rb'^-?\d+ -?\d+ -?\d+ -?\d+ \S+ "[^"]*" ""[^"]*""$')


def check_lists(folder):
    p = folder / "sortlst.dat"
    if p.exists():
        lines = p.read_bytes().replace(b"\r\n", b"\n").split(b"\n")
        if lines[-1] != b"":
            raise Broken("sortlst.dat does not end with a line end")
        lines = lines[:-1]
        if b"" not in lines:
            raise Broken("sortlst.dat has no empty line after its newsgroups")
        gap = lines.index(b"")
        for l in lines[:gap]:
            m = SORT_GROUP.match(l)
            if not m:
                raise Broken("sortlst.dat newsgroup line %r" % l)
            if m.group(1).decode("latin-1") not in CONFIGURED:
                raise Broken("sortlst.dat names %r, not configured" % m.group(1))
        for l in lines[gap + 1:]:
            if not SORT_ARTICLE.match(l):
                raise Broken("sortlst.dat article line %r" % l[:120])
    p = folder / "zensetlst.dat"
    if p.exists():
        for l in p.read_bytes().replace(b"\r\n", b"\n").split(b"\n"):
            if not l:
                continue
            f = l.split(b" ")
            if len(f) != 2 or not f[1].isdigit():
                raise Broken("zensetlst.dat line %r" % l)
            if f[0].decode("latin-1") not in CONFIGURED:
                raise Broken("zensetlst.dat names %r, not configured" % f[0])


DATE = re.compile(rb"^(Never|\d{1,2}/\d{1,2}/\d{4})$")


def masked_zn(path):
    out = []
    for i, line in enumerate(path.read_bytes().split(b"\r\n")):
        plain = bytes(b ^ 0xFF for b in line)
        f = plain.split(b" ")
        if i >= 2 and len(f) > 3:
            if not DATE.match(f[3]):
                raise Broken("zn.dat line %d: date field %r" % (i + 1, f[3]))
            f[3] = b"<date>"
        out.append(b" ".join(f))
    return out


def check_run(palm, user, zn_before, log, ended, killed, summary_expected):
    dbs = check_pdbs(palm)
    check_counts(dbs, whole=summary_expected and not killed)
    check_lists(user / "Zennet")
    if masked_zn(user / "Zennet" / "zn.dat") != zn_before:
        raise Broken("zn.dat changed beyond its date stamps")
    if not ended:
        raise Broken("HotSync.exe did not end within %d s" % HOTSYNC_LIMIT)
    if killed:
        return dbs
    entries = log_entries(log)
    if not entries or entries[-1][3] != "HotSync ended":
        raise Broken("the log does not end with HotSync.exe's end: %r" % (entries[-1:],))
    conduit = [e for e in entries if e[0] == "conduit"]
    summary = conduit and conduit[-1][1] in (20, 21) and conduit[-1][3] == "Zennet"
    # With the Sync Manager failing, the synchronization may end without a summary: the
    # conduit could not register, or its last line names the database step that failed.
    excused = not summary_expected and (
        not conduit or (conduit[-1][1] == 22 and conduit[-1][3].startswith("Zennet - ")))
    if not summary and not excused:
        raise Broken("the conduit's last log line is not its summary: %r" % (conduit[-1:],))
    return dbs


def posted_tokens(dbs):
    return {r.split(b"\0", 1)[0].decode("cp1252") for _, r in dbs.get("ZNPosted", [])}


def check_posts(before, dbs, port):
    """No record gone unless the server holds its article; no article there twice."""
    subjects = server_subjects(port)
    left = posted_tokens(dbs)
    for s in before:
        n = sum(1 for x in subjects if x == s)
        if s not in left and n == 0:
            raise Broken("posted article %r left ZNPosted but is not on the server" % s)
        if n > 1:
            raise Broken("posted article %r is on the server %d times" % (s, n))
    return subjects


# ------------------------------------------------------------------ one run

class Torture:
    """One stream of runs: its INN, proxy and work folder."""

    def __init__(self, args, stream):
        self.args = args
        if args.work:
            self.work = Path(args.work) / ("stream%d" % stream)
        else:
            self.work = Path(tempfile.mkdtemp(prefix="zn-torture-%d-" % stream))
        self.work.mkdir(parents=True, exist_ok=True)
        self.work.chmod(0o755)  # INN runs as user news
        self.inn = self.work / "inn"
        self.inn_port = args.port + stream
        self.tls_upstream = args.port + 20 + stream
        self.tls_ports = []  # the TLS ports this stream serves
        self.trusted = None
        start_inn(self.inn_port, self.inn, "--groups", " ".join(sorted(CONFIGURED)))
        self.proxy = fault_proxy.FaultProxy(self.inn_port)
        if args.tls > 0:
            self.start_tls(stream)

    def start_tls(self, stream):
        for port in TLS_PORTS:
            if tls_owner(port, self.args.jobs) != stream:
                continue
            try:
                self.proxy.listen_tls(port, self.tls_upstream)
                self.tls_ports.append(port)
            except OSError as e:
                print("torture: stream %d cannot listen on port %d (%s): its TLS runs go over "
                      "plain TCP" % (stream, port, e.strerror), flush=True)
        if not self.tls_ports:
            return
        certs = self.work / "certs"
        quiet = dict(check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["bash", str(SRC / "tests" / "support" / "tls" / "make-certs.sh"),
                        str(certs)], **quiet)
        subprocess.run(["bash", str(NNRPD), str(self.inn), str(self.tls_upstream),
                        str(certs / "good.pem"), str(certs / "good.key"), str(certs / "ca.pem")],
                       **quiet)
        # The Wine prefix trusts the run's authority, as a user's Windows trusts real ones.
        subprocess.run([WINE, str(BIN / "zntrust.exe"), "add", winpath(certs / "ca.der")],
                       **quiet)
        self.trusted = certs / "ca.der"

    def close(self, broken):
        if self.tls_ports:
            subprocess.run(["bash", str(NNRPD), str(self.inn), str(self.tls_upstream), "--stop"])
        if self.trusted:
            subprocess.run([WINE, str(BIN / "zntrust.exe"), "remove", winpath(self.trusted)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stop_inn(self.inn, wipe=True)
        if not self.args.keep and not broken:
            shutil.rmtree(self.work, ignore_errors=True)

    def feed(self, token, rng):
        """New articles from a peer for this run; their subjects' beginnings."""
        c = Nntp(unix=self.inn / "run" / "nntpin")
        fed = []
        for g in sorted(CONFIGURED):
            for n in range(rng.randint(0, 3)):
                mid, raw = peer_article(token + g[-1], g, n, rng)
                r = c.ihave(mid, raw)
                if r[:3] != "235":
                    raise Broken("INN refused a fed article: " + r)
                fed.append("%s%s-%d" % (token, g[-1], n))
        c.quit()
        return fed

    def hotsync(self, user, palm, log, kill_after=None, cancel_after=None):
        """hotsync(), started again once when Wine could not start HotSync.exe at all: it
        ended at once with an error and wrote no log. Says so in the stream's report."""
        r = hotsync(user, palm, log, kill_after, cancel_after)
        if r[0] not in (0, None) and r[1] < 2 and not log.exists():
            print("torture: Wine could not start HotSync.exe (exit %s) for %s; started again"
                  % (r[0], log), flush=True)
            r = hotsync(user, palm, log, kill_after, cancel_after)
        return r

    def keep_trace(self, path):
        """With --keep, the plain connections' dialogue of the HotSync just made."""
        if self.args.keep:
            path.write_text("".join(self.proxy.trace), encoding="latin-1")

    def run(self, seed):
        self.cancelled = False  # the faulty run's Cancel was clicked
        rng = random.Random(seed)
        token = "T%d" % seed
        d = self.work / ("run%d" % seed)
        user, palm = d / "user", d / "palm"
        log = d / "prior.log"
        palm.mkdir(parents=True)
        tls, tls_plan = draw_tls(seed, self.args.tls, self.args.long_stalls)
        if tls not in self.tls_ports:
            tls = None
        cfg = d / "user.json"
        cfg.write_text(json.dumps(zn_config(rng, "localhost", tls) if tls else
                                  zn_config(rng, "127.0.0.1", self.proxy.port)))
        subprocess.run(["python3", str(SRC / "scripts" / "znconfig.py"), str(cfg), str(user)],
                       check=True)
        faults = draw_faults(rng, self.args.long_stalls)
        if tls:
            faults["server"] = tls_plan
        prior = rng.random() < 0.5
        self.proxy.arm(None)
        said = (["prior clean HotSync" if prior else "fresh handheld"] +
                (["over TLS to localhost:%d" % tls] if tls else []) + describe(faults))
        stage = "prior"
        faulty_broken = None
        try:
            if prior:
                code, _, ended, _ = self.hotsync(user, palm, log)
            zn_before = masked_zn(user / "Zennet" / "zn.dat")
            if prior:
                check_run(palm, user, zn_before, log, ended, False, True)
            fed = self.feed(token, rng)
            posts = ["%sp%d posted" % (token, k)
                     for k in range(faults["posts"])]
            if posts:
                hh.write_pdb(palm / "ZNPosted.pdb", "ZNPosted", "ZPst", "Zvqk",
                             [(k + 1, s.encode("cp1252") + b"\0" +
                               awkward_body(rng).encode("cp1252") + b"\0" +
                               POST_GROUP.encode() + b"\0none\0") for k, s in enumerate(posts)])
            if faults["faults"]:
                (palm / "faults.txt").write_text("\n".join(faults["faults"]) + "\n")
            if faults["cards"] is not None:
                (palm / "cards.txt").write_text("%d\n" % faults["cards"])
            self.proxy.arm(faults["server"])

            stage = "faulty"
            log = d / "faulty.log"
            code, secs, ended, self.cancelled = self.hotsync(user, palm, log, faults["kill"],
                                                             faults["cancel"])
            killed = faults["kill"] is not None and code is None
            self.keep_trace(d / "faulty.nntp")
            said.append("faulty run: %s in %.1f s%s%s" % (
                "killed" if killed else "exit %s" % code, secs,
                ", Cancel clicked" if self.cancelled else "",
                ", the server fault met " + self.proxy.hit if self.proxy.hit else ""))
            # A "no such article" of the proxy's own cannot be told from a cancel: the
            # conduit passes that article over for good, as it must.
            plan = faults["server"]
            told_gone = int(bool(self.proxy.hit) and isinstance(plan, fault_proxy.Plan) and
                            plan.kind == "error" and plan.error[:3] in (b"420", b"423", b"430"))
            try:
                dbs = check_run(palm, user, zn_before, log, ended, killed,
                                summary_expected=not faults["faults"])
                check_posts(posts, dbs, self.inn_port)
            except Broken as e:
                # Still see whether the clean run repairs it.
                faulty_broken = str(e)

            stage = "recovery"
            log = d / "recovery.log"
            self.proxy.arm(None)
            for name in ("faults.txt", "cards.txt"):
                (palm / name).unlink(missing_ok=True)
            code, secs, ended, _ = self.hotsync(user, palm, log)
            self.keep_trace(d / "recovery.nntp")
            dbs = check_run(palm, user, zn_before, log, ended, False, True)
            subjects = check_posts(posts, dbs, self.inn_port)
            if code != 0:
                raise Broken("the clean HotSync exited %s" % code)
            if posted_tokens(dbs):
                raise Broken("the clean HotSync left %s in ZNPosted" % sorted(posted_tokens(dbs)))
            on_handheld = [r.split(b"\0")[5].decode("cp1252", "replace")
                           for _, r in dbs.get("ZNSecondary", [])]
            missing = [want for want in fed + [s for s in posts if any(x == s for x in subjects)]
                       if not any(want in s for s in on_handheld)]
            if len(missing) > told_gone:
                raise Broken("after the clean HotSync, %r is not on the handheld" % missing[0])
            if faulty_broken:
                stage = "faulty"
                raise Broken(faulty_broken + " (the clean run after it repaired it)")
        except Broken as e:
            if faulty_broken and stage != "faulty":
                print("BROKEN in the faulty run of seed %d: %s" % (seed, faulty_broken))
            print("BROKEN in the %s run of seed %d: %s" % (stage, seed, e))
            for s in said:
                print("   ", s)
            print("    log:", log)
            print("    replay: bash scripts/torture.sh 1 --seed %d --keep" % seed)
            return False
        if not self.args.keep:
            shutil.rmtree(d, ignore_errors=True)
        return True


# ------------------------------------------------------------------ streams

def claim_prefixes(n):
    """The first n of $WINEPREFIX, $WINEPREFIX-1, ... that no other torture command holds,
    with the lock files that hold them: one command's end of Wine (wineserver -k) must not
    end another's HotSyncs."""
    base = os.environ.get("WINEPREFIX") or str(Path.home() / ".wine")
    prefixes, locks = [], []
    for j in range(100):
        if len(prefixes) == n:
            break
        p = "%s-%d" % (base, j) if j else base
        f = open(p + ".lock", "w")
        try:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            f.close()
            continue
        prefixes.append(p)
        locks.append(f)
    return prefixes, locks


def resident(build):
    """The stream's prefix readied for the build, a wineserver and one resident Windows
    process, so that Wine's own background processes start once; a HotSync.exe killed
    mid-run is cleaned up by it."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["bash", str(SRC / "scripts" / "tryout_prefix.sh"), build, "torture"],
                   check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], **quiet)  # one may run for this prefix already
    keeper = subprocess.Popen([WINE, "cmd.exe"], stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([WINE, "cmd.exe", "/c", "exit"], **quiet)
    return keeper


def stream_main(args):
    """One stream: runs the seeds read from stdin, one a line; after each, its report and
    "@@ SEED ok" or "@@ SEED broken"."""
    keeper = resident(args.resident) if args.resident else None
    t = None
    broken = 0
    try:
        t = Torture(args, args.stream)
        print("@@ready", flush=True)
        for line in sys.stdin:
            seed = int(line)
            ok = t.run(seed)
            broken += not ok
            print("@@ %d %s%s" % (seed, "ok" if ok else "broken",
                                  " cancelled" if t.cancelled else ""), flush=True)
    finally:
        if t:
            t.close(broken)
        if keeper:
            keeper.stdin.close()
            keeper.kill()
            keeper.wait()
            subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    return 0


def read_stream(k, proc, events):
    """Passes a stream's reports on as events (k, "ready" | "ok" | "broken" | "end", seed,
    the text before the marker, whether Cancel was clicked)."""
    text = []
    for line in proc.stdout:
        if line.startswith("@@ready"):
            events.put((k, "ready", None, "".join(text), False))
        elif line.startswith("@@ "):
            f = line.split()
            events.put((k, f[2], int(f[1]), "".join(text), "cancelled" in f[3:]))
        else:
            text.append(line)
            continue
        text = []
    events.put((k, "end", None, "".join(text), False))


def coordinate(args, seed):
    """Runs the seeds in args.jobs streams; returns the number of broken runs, of runs whose
    Cancel was clicked, and the seconds taken."""
    import queue
    n = args.jobs
    if args.resident:
        prefixes, locks = claim_prefixes(n)
    else:
        base = os.environ.get("WINEPREFIX") or str(Path.home() / ".wine")
        prefixes, locks = ["%s-%d" % (base, k) if k else base for k in range(n)], []
    common = ["--jobs", str(n), "--long-stalls", str(args.long_stalls), "--tls", str(args.tls),
              "--port", str(args.port)] + (["--work", args.work] if args.work else []) + \
        (["--keep"] if args.keep else []) + (["--resident", args.resident] if args.resident else [])
    events = queue.Queue()
    procs = {}
    for k in range(n):
        env = dict(os.environ, WINEPREFIX=prefixes[k])
        procs[k] = subprocess.Popen([sys.executable, __file__, "--stream", str(k)] + common,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                    text=True, bufsize=1)
        threading.Thread(target=read_stream, args=(k, procs[k], events), daemon=True).start()
    pending = list(range(seed, seed + args.runs))
    tls = {s: draw_tls(s, args.tls, args.long_stalls)[0] for s in pending}
    busy, live = {}, set(procs)
    done = broken = cancels = 0
    start = time.time()

    def give(k):
        mine = [s for s in pending if tls[s] is not None and tls_owner(tls[s], n) == k]
        plain = [s for s in pending if tls[s] is None]
        if not mine and not plain:
            procs[k].stdin.close()  # nothing left that this stream may run
            return
        s = (mine or plain)[0]
        pending.remove(s)
        busy[k] = s
        try:
            procs[k].stdin.write("%d\n" % s)
            procs[k].stdin.flush()
        except OSError:
            pass  # the stream ended: its "end" event counts the run

    try:
        while (pending or busy) and live:
            k, what, s, text, cancelled = events.get()
            cancels += cancelled
            if text:
                print(text, end="", flush=True)
            if what in ("ok", "broken"):
                del busy[k]
                done += 1
                broken += what == "broken"
                if done % 10 == 0:
                    m = (time.time() - start) / 60
                    print("torture: %d runs, %d broken, %.1f min, %.1f runs/min" % (
                        done, broken, m, done / m), flush=True)
            if what == "end":
                live.discard(k)
                if k in busy:
                    print("BROKEN: stream %d ended in the run of seed %d" % (k, busy.pop(k)))
                    done += 1
                    broken += 1
                for s in [s for s in pending if tls[s] is not None and tls_owner(tls[s], n) == k]:
                    print("BROKEN: seed %d not run: stream %d, its TLS stream, ended" % (s, k))
                    pending.remove(s)
                    done += 1
                    broken += 1
            elif not procs[k].stdin.closed:
                give(k)
    finally:
        for p in procs.values():
            if not p.stdin.closed:
                p.stdin.close()
        for p in procs.values():
            p.wait()
        for f in locks:
            f.close()
    if pending:
        print("BROKEN: %d runs not run: every stream ended" % len(pending))
        broken += len(pending)
    return broken, cancels, time.time() - start


def main():
    ap = argparse.ArgumentParser(description="torture runs of HotSync")
    ap.add_argument("runs", nargs="?", type=int, default=10)
    ap.add_argument("--seed", type=int, default=None)
    ap.add_argument("--long-stalls", type=float, default=0.02,
                    help="share of stalls that last past the receive time-out (60 s)")
    ap.add_argument("--tls", type=float, default=0.2, help="share of runs over TLS")
    ap.add_argument("--jobs", type=int, default=1, help="streams of runs at once")
    ap.add_argument("--port", type=int, default=int(os.environ.get("ZN_TORTURE_PORT", "11871")))
    ap.add_argument("--work", default=None)
    ap.add_argument("--keep", action="store_true", help="keep every run's folders")
    ap.add_argument("--resident", metavar="BUILD",
                    help="each stream takes a free Wine prefix, readies it for BUILD and "
                    "keeps a wineserver and a resident Windows process in it")
    ap.add_argument("--stream", type=int, default=None, help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.stream is not None:
        return stream_main(args)
    seed = args.seed if args.seed is not None else random.randrange(1, 10 ** 6) * 1000
    print("torture: %d runs, seed %d (run i uses seed %d + i)%s" % (
        args.runs, seed, seed, ", %d streams" % args.jobs if args.jobs > 1 else ""), flush=True)
    broken, cancels, secs = coordinate(args, seed)
    m = secs / 60
    print("torture: %d runs, %d broken, %.1f min, %.1f runs per minute, seed %d; Cancel "
          "clicked in %d runs" % (args.runs, broken, m, args.runs / m if m else 0, seed, cancels))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
