#!/usr/bin/env python3
"""End to end: the whole installation in a fresh Wine prefix, its windows driven as a user
would on the display (zndrive).

1. scripts/install_system.py puts the platform's stand-ins and the system's four files in
   place and writes the App Paths "Path" value.
2. HotSync Manager runs resident; Zenset's first start makes condmgr.dat, queues the
   handheld application for the desktop's only user (its confirmation is OK'd), and starts
   _znsetup, which registers the conduit and restarts HotSync Manager.
3. In Zenset's main window the user sets the news server and identity (Settings) and adds
   a newsgroup (Add); closing the window saves them to the user's zn.dat.
4. A HotSync of that user, with no conduit named, runs the registered Zennet.dll against
   INN, installs the queued application and brings the newsgroup's articles.
5. With Zenset running again, minimised, "Options..." in the HotSync action dialog
   (HotSync.exe configure) starts Zenset: it restores the running one's window and brings
   it to the front, and ends; one main window stays. Cancel stores no action.

Without a display it is skipped (exit code 77). ZN_INSTALL_E2E_PORT moves INN off 11811.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from e2e_support import (BIN, SRC, WINE, check, db, drive, ended, finish, fresh_prefix,
                          post_fixtures, reg_value, run, start_inn, stop_inn, texts, wait_for,
                          winpath, zn_dat_lines)

PORT = int(os.environ.get("ZN_INSTALL_E2E_PORT", "11811"))
CONDUITS = r"HKCU\Software\StandIn\Conduit Manager"
USER = "Erin Tester"
EMAIL = "erin@example.org"
GROUP = "e2e.install"
ZENSET = r"C:\Program Files\Zennet\Zenset.exe"
HOTSYNC = r"C:\Program Files\HotSync\HotSync.exe"
# Window captions.
MAIN = "Zennet 1.51"
INSTALLED = "Users Succesfully Installed"
SETTINGS = "Settings"
ADD = "Add Newsgroup"
ACTION = "Change HotSync Action"


def main():
    if not os.environ.get("DISPLAY"):
        print("no display for windows")
        return 77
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
    try:
        start_inn(PORT, inn)
        post_fixtures("--dir", inn, "--port", str(PORT), "--groups", GROUP, "--bulk", GROUP + "=5")

        fresh_prefix(env)
        run("python3", SRC / "scripts" / "install_system.py", "--bin", BIN, env=env)
        folder = prefix / "drive_c" / "Program Files" / "Zennet"
        check(sorted(p.name for p in folder.iterdir()) ==
              ["Zennet.dll", "Zennet.prc", "Zenset.exe", "_znsetup.exe"], "the four files")

        # HotSync Manager, resident.
        first = subprocess.Popen([WINE, HOTSYNC], env=env, **quiet)
        wait_for("HotSync Manager's path", lambda: reg_value(env, CONDUITS, "HotSync Path"))

        # Zenset's first start: the marker, the installer, the handheld application queued
        # for the only user and its confirmation, OK'd as the user would.
        zenset = subprocess.Popen([WINE, ZENSET], env=env, **quiet)
        drive(env, "wait", INSTALLED, "click", "1", "gone", INSTALLED, "wait", MAIN)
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
        check((folder / "users.dat").read_bytes() == (USER + "\r\n").encode(),
              "users.dat names the user")
        check((desktop / USER / "Install" / "Zennet.prc").exists(), "the application queued")

        # The user's server, identity and newsgroup, set in the main window's dialogs; the
        # window saves them when it closes.
        drive(env, "wait", MAIN, "click", "1001",
              "wait", SETTINGS, "set", "1010", "127.0.0.1", "set", "1011", str(PORT),
              "set", "1032", USER, "set", "1033", EMAIL, "click", "1", "gone", SETTINGS,
              "wait", MAIN, "click", "1003",
              "wait", ADD, "set", "1006", GROUP, "set", "1007", "50", "set", "1008", "20000",
              "check", "1034", "0", "click", "1", "gone", ADD,
              "wait", MAIN, "close", "gone", MAIN)
        ended(zenset, "Zenset")
        lines = zn_dat_lines(desktop / USER)
        check(len(lines) == 3, "zn.dat holds the server, the identity and one newsgroup %r" % lines)
        check(lines[:1] and lines[0].startswith("127.0.0.1 0"), "the server in zn.dat")
        check(lines[1:2] == ['%d "%s" %s' % (PORT, USER, EMAIL)], "the port and identity")
        check(lines[2:3] and lines[2].startswith(GROUP + " 50 20000 Never o 0 "),
              "the newsgroup in zn.dat")

        # HotSync Manager was started again by the installer: a HotSync with the registered
        # conduit and no --conduit.
        log = work / "hotsync.log"
        r = subprocess.run([WINE, HOTSYNC, "sync", "--user", USER, "--handheld", winpath(palm),
                            "--log", winpath(log)], env=env, timeout=600, **quiet)
        text = log.read_text(encoding="cp1252") if log.exists() else ""
        print(text)
        check(r.returncode == 0, "the HotSync exits 0 (%d)" % r.returncode)
        check("Installed Zennet.prc" in text, "the handheld application was installed")
        check((palm / "Zennet.prc").exists(), "Zennet.prc on the handheld")
        groups = [texts(rec, 1)[0].split("\x08")[0].split("\x09")[0].split("\x0b")[0]
                  for _, rec in db(palm, "ZNMain")]
        check(groups == [GROUP], "ZNMain lists the newsgroup %r" % groups)
        check(len(db(palm, "ZNSecondary")) == 5, "5 articles on the handheld (%d)" %
              len(db(palm, "ZNSecondary")))

        # "Options..." while Zenset runs, its window minimised: the Zenset it starts restores
        # that window, brings it to the front and ends.
        zenset = subprocess.Popen([WINE, ZENSET], env=env, **quiet)
        drive(env, "wait", MAIN, "minimize", "minimized", "1")
        configure = subprocess.Popen([WINE, HOTSYNC, "configure", "--user", USER], env=env,
                                     **quiet)
        drive(env, "wait", ACTION, "foreground", "click", "1008",
              "wait", MAIN, "minimized", "0", "foreground", "processes", "Zenset.exe", "1",
              "count", MAIN, "1", "wait", ACTION, "click", "2", "gone", ACTION)
        try:
            configure.wait(timeout=120)
            check(configure.returncode == 255, "Cancel: the dialog's result -1 (%s)" %
                  configure.returncode)
        except subprocess.TimeoutExpired:
            check(False, "HotSync.exe configure did not end")
        check(not (desktop / USER / "HotSyncActions.txt").exists(), "Cancel stored no action")
        drive(env, "wait", MAIN, "close", "gone", MAIN)
        ended(zenset, "the running Zenset")
    finally:
        subprocess.run([WINE, "taskkill", "/im", "HotSync.exe"], env=env, **quiet)
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        stop_inn(inn, wipe=True)
    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
