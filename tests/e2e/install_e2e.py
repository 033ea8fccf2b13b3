#!/usr/bin/env python3
"""End to end: the whole installation in a fresh Wine prefix.

1. scripts/install_system.py puts the platform's stand-ins and the system's four files in
   place and writes the App Paths "Path" value.
2. HotSync Manager runs resident; Zenset's first start makes condmgr.dat, queues the
   handheld application for the desktop's only user, and starts _znsetup, which registers
   the conduit and restarts HotSync Manager.
3. A HotSync of that user, with no conduit named, runs the registered Zennet.dll against
   INN and installs the queued application.
"""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from e2e_support import BIN, SRC, WINE, check, db, finish, run, winpath

PORT = 11811
CONDUITS = r"HKCU\Software\StandIn\Conduit Manager"
USER = "Erin Tester"


def reg_value(env, key, name):
    r = subprocess.run([WINE, "reg", "query", key, "/v", name], env=env, capture_output=True,
                       text=True, errors="replace")
    for line in r.stdout.splitlines():  # "    <name>    REG_SZ    <value>"
        head, sep, value = line.strip().partition("    REG_")
        if sep and head == name:
            return value.split("    ", 1)[1] if "    " in value else ""
    return None


def wait_for(what, test, limit=90):
    """Polls test() until it holds (a safety net, not a measurement)."""
    end = time.time() + limit
    while time.time() < end:
        value = test()
        if value:
            return value
        time.sleep(0.5)
    check(False, "waited in vain for " + what)
    return None


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-install-e2e-"))
    work.chmod(0o755)  # INN runs as user news
    prefix, desktop, palm = work / "prefix", work / "desktop", work / "palm"
    desktop.mkdir()
    palm.mkdir()
    (desktop / "handheld-users.txt").write_bytes((USER + "\r\n").encode())
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=", ZN_DESKTOP_ROOT=winpath(desktop))
    env.pop("ZN_CONDMGR_KEY", None)
    inn = work / "inn"
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    hotsync_exe = r"C:\Program Files\HotSync\HotSync.exe"
    try:
        run("bash", SRC / "scripts" / "inn" / "start-inn.sh", str(PORT), inn, "--fresh", **quiet)
        run("python3", SRC / "scripts" / "inn" / "post-fixtures.py", "--dir", inn, "--port",
            str(PORT), "--groups", "e2e.install", "--bulk", "e2e.install=5", **quiet)

        run(WINE, "wineboot", "-i", env=env, **quiet)
        run("wineserver", "-w", env=env)  # the prefix's registry is on disk
        subprocess.run(["bash", SRC / "scripts" / "i386.sh", "--wineprefix", prefix], env=env, **quiet)
        run("python3", SRC / "scripts" / "install_system.py", "--bin", BIN, env=env)
        folder = prefix / "drive_c" / "Program Files" / "Zennet"
        check(sorted(p.name for p in folder.iterdir()) ==
              ["Zennet.dll", "Zennet.prc", "Zenset.exe", "_znsetup.exe"], "the four files")

        # HotSync Manager, resident.
        first = subprocess.Popen([WINE, hotsync_exe], env=env, **quiet)
        wait_for("HotSync Manager's path", lambda: reg_value(env, CONDUITS, "HotSync Path"))

        # Zenset's first start: the marker, the installer, the handheld application queued.
        zenset = subprocess.Popen([WINE, r"C:\Program Files\Zennet\Zenset.exe"], env=env, **quiet)
        registered = wait_for("the conduit's registration",
                              lambda: reg_value(env, CONDUITS + r"\Conduits\Zvqk", "File"))
        check(registered == r"C:\Program Files\Zennet\Zennet.dll", "registered %r" % registered)
        check(reg_value(env, CONDUITS + r"\Conduits\Zvqk", "Name") == "Zennet", "its name")
        try:
            first.wait(timeout=60)
            check(first.returncode == 0, "the first HotSync Manager quit (%s)" % first.returncode)
        except subprocess.TimeoutExpired:
            check(False, "the first HotSync Manager did not quit")
        check((folder / "condmgr.dat").read_bytes().startswith(b"x"), "condmgr.dat holds x")
        queued = desktop / USER / "Install" / "Zennet.prc"
        wait_for("the queued handheld application", queued.exists)
        # The confirmation and then the main window close as when the user closes them.
        end = time.time() + 60
        while zenset.poll() is None and time.time() < end:
            subprocess.run([WINE, "taskkill", "/im", "Zenset.exe"], env=env, **quiet)
            time.sleep(1)
        check(zenset.poll() is not None, "Zenset closed")

        # HotSync Manager was started again by the installer: a HotSync with the registered
        # conduit and no --conduit.
        (work / "user.json").write_text(
            '{"server": "127.0.0.1", "port": %d, "name": "Erin Tester", "email": "erin@example.org",'
            ' "groups": [{"name": "e2e.install", "max": 50, "size": 20000, "new_only": 0,'
            ' "leave_old": 0}]}' % PORT)
        run("python3", SRC / "scripts" / "znconfig.py", work / "user.json", desktop / USER)
        log = work / "hotsync.log"
        r = subprocess.run([WINE, hotsync_exe, "sync", "--user", USER, "--handheld", winpath(palm),
                            "--log", winpath(log)], env=env, timeout=600, **quiet)
        text = log.read_text(encoding="cp1252") if log.exists() else ""
        print(text)
        check(r.returncode == 0, "the HotSync exits 0 (%d)" % r.returncode)
        check("Installed Zennet.prc" in text, "the handheld application was installed")
        check((palm / "Zennet.prc").exists(), "Zennet.prc on the handheld")
        check(len(db(palm, "ZNSecondary")) == 5, "5 articles on the handheld (%d)" %
              len(db(palm, "ZNSecondary")))
    finally:
        subprocess.run([WINE, "taskkill", "/im", "HotSync.exe"], env=env, **quiet)
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        subprocess.run(["bash", SRC / "scripts" / "inn" / "stop-inn.sh", inn, "--wipe"], **quiet)
    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
