"""What the end-to-end tests share: the build's folders, the checks and their tally, and
running a HotSync of HotSync.exe with the real Zennet.dll under Wine."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

SRC = Path(os.environ.get("ZN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BIN = Path(os.environ.get("ZN_BINARY_DIR", SRC / "build" / "x64-tests")) / "bin"
# The build's Wine: scripts/wine (wine64) for the x86-64 build, 32-bit Wine for the i686 one.
WINE = os.environ.get("ZN_WINE") or str(SRC / "scripts" / "wine")
sys.path.insert(0, str(SRC / "scripts"))
sys.path.insert(0, str(SRC / "scripts" / "inn"))
import handheld_listing as hh  # noqa: E402,F401
from nntpclient import Nntp  # noqa: E402,F401

passed = failed = 0


def check(cond, what):
    global passed, failed
    if cond:
        passed += 1
    else:
        failed += 1
        print("FAILED:", what)


def run(*args, **kw):
    return subprocess.run(args, check=True, **kw)


def winpath(p):
    return "Z:" + str(Path(p).resolve()).replace("/", "\\")


def hotsync(user, palm, log):
    if log.exists():
        log.unlink()
    r = subprocess.run([WINE, "HotSync.exe", "sync",
                        "--user-folder", winpath(user), "--handheld", winpath(palm),
                        "--log", winpath(log), "--conduit", winpath(BIN / "Zennet.dll")],
                       cwd=BIN, timeout=600)
    text = log.read_text(encoding="cp1252") if log.exists() else ""
    return r.returncode, text


def entries(text):
    """The conduit's log entries as (activity code, flag, text)."""
    out = []
    for line in text.splitlines():
        f = line.split("\t", 3)
        if len(f) == 4 and f[0] == "conduit":
            out.append((int(f[1]), int(f[2]), f[3]))
    return out


def db(palm, name):
    p = palm / (name + ".pdb")
    return hh.read_pdb(p)[3] if p.exists() else []


def texts(rec, n):
    return [x.decode("cp1252") for x in rec.split(b"\0")[:n]]


def finish(work):
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("kept", work)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0
