#!/usr/bin/env python3
"""End to end: the setup program ZennetSetup.exe in a fresh Wine prefix, against INN.

1. scripts/install_system.py --platform-only puts the platform's stand-ins in place. The
   setup program, silent, installs the system into a folder whose name has blanks: the five
   files, the App Paths key in both registry views, the Start-menu shortcuts, the
   uninstaller and its entry in Add/Remove Programs.
2. HotSync Manager runs resident; Zenset's first start registers the conduit through
   _znsetup; a HotSync of the desktop's user, with the registered conduit, brings the news
   to the handheld.
3. The uninstaller, silent, ends the conduit's registration and removes what setup added;
   the user's configuration and news stay, and so does a zn.dat beside the program with
   the folder holding it. Set up and removed once more, the folder goes too.

ZN_SETUP_E2E_PORT moves INN off 11841.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from e2e_support import (BIN, SRC, WINE, check, close_program, db, finish, fresh_prefix,
                         post_fixtures, reg_value, run, start_inn, stop_inn, wait_for, winpath)

PORT = int(os.environ.get("ZN_SETUP_E2E_PORT", "11841"))
USER = "Erin Tester"
FOLDER = r"C:\Program Files\My Zennet"
CONDUIT = r"HKCU\Software\StandIn\Conduit Manager\Conduits\Zvqk"
CONDUIT_MANAGER = r"HKCU\Software\StandIn\Conduit Manager"
APP_PATHS = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Zenset.exe"
UNINSTALL = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Zennet"
HOTSYNC = r"C:\Program Files\HotSync\HotSync.exe"
FILES = ["Readme.txt", "Uninstall.exe", "Zennet.dll", "Zennet.prc", "Zenset.exe", "_znsetup.exe"]
QUIET = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def unquoted_last(option, path):
    """An NSIS option that must come last and unquoted (/D=, _?=) although the path has
    blanks: Wine quotes an argument with blanks, so the path goes as words that Wine joins
    with single blanks."""
    return (option + path).split(" ")


def uninstall(env, work, folder):
    """The uninstaller as Add/Remove Programs runs it, waited for: it runs from a copy
    outside the folder, which it is told with _?=, so that it can remove itself and the
    folder (run in place, it would start such a copy itself and return at once)."""
    copy = work / "uninstall-copy" / "Uninstall.exe"
    copy.parent.mkdir(exist_ok=True)
    shutil.copy2(folder / "Uninstall.exe", copy)
    r = subprocess.run([WINE, winpath(copy), "/S"] + unquoted_last("_?=", FOLDER), env=env,
                       timeout=300, **QUIET)
    shutil.rmtree(copy.parent)
    return r.returncode


def hotsync(env, palm, log):
    """A HotSync of the desktop's user with the registered conduits."""
    if log.exists():
        log.unlink()
    r = subprocess.run([WINE, HOTSYNC, "sync", "--user", USER, "--handheld", winpath(palm),
                        "--log", winpath(log)], env=env, timeout=600, **QUIET)
    return r.returncode, log.read_text(encoding="cp1252") if log.exists() else ""


def main():
    work = Path(tempfile.mkdtemp(prefix="zn-setup-e2e-"))
    work.chmod(0o755)  # INN runs as user news
    prefix, desktop, palm, inn = work / "prefix", work / "desktop", work / "palm", work / "inn"
    desktop.mkdir()
    palm.mkdir()
    (desktop / "handheld-users.txt").write_bytes((USER + "\r\n").encode())
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
               # No Mono or Gecko installer; the shortcuts stay in the prefix.
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
               ZN_DESKTOP_ROOT=winpath(desktop))
    env.pop("ZN_CONDMGR_KEY", None)
    drive_c = prefix / "drive_c"
    folder = drive_c / "Program Files" / "My Zennet"
    menu = drive_c / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Zennet"
    staged = Path(os.environ.get("ZN_BINARY_DIR", BIN.parent)) / "packaging" / "files"
    setup = [WINE, winpath(BIN / "ZennetSetup.exe"), "/S"] + unquoted_last("/D=", FOLDER)
    try:
        start_inn(PORT, inn)
        post_fixtures("--dir", inn, "--port", str(PORT), "--groups", "e2e.setup", "--bulk",
                      "e2e.setup=5")
        fresh_prefix(env)
        run("python3", SRC / "scripts" / "install_system.py", "--bin", BIN, "--platform-only",
            env=env, **QUIET)

        # 1. Setup, silent.
        r = subprocess.run(setup, env=env, timeout=300, **QUIET)
        check(r.returncode == 0, "setup exits 0 (%d)" % r.returncode)
        check(sorted(p.name for p in folder.iterdir()) == FILES if folder.is_dir() else False,
              "the files in %s" % FOLDER)
        for name in FILES:
            if name != "Uninstall.exe" and (folder / name).exists():
                check((folder / name).read_bytes() == (staged / name).read_bytes(),
                      "%s is the build's" % name)
        readme = (folder / "Readme.txt").read_bytes() if folder.is_dir() else b""
        check(readme.count(b"\r\n") > 100 and readme.count(b"\n") == readme.count(b"\r\n"),
              "Readme.txt has Windows line ends")
        for view in ("32", "64"):
            path = reg_value(env, APP_PATHS, "Path", view)
            check(path == FOLDER, "App Paths Path in the %s-bit view: %r" % (view, path))
        for name, want in (("DisplayName", "Zennet 1.51"), ("InstallLocation", FOLDER),
                           ("UninstallString", '"%s\\Uninstall.exe"' % FOLDER)):
            got = reg_value(env, UNINSTALL, name, "32")
            check(got == want, "Uninstall %s: %r" % (name, got))
        for link, target in (("Zenset.lnk", "Zenset.exe"), ("Readme.lnk", "Readme.txt")):
            data = (menu / link).read_bytes() if (menu / link).exists() else b""
            check(("%s\\%s\0" % (FOLDER, target)).encode() in data,
                  "Start menu shortcut %s to %s" % (link, target))

        # 2. HotSync Manager resident; Zenset's first start registers the conduit and queues
        # the handheld application; a HotSync with the registered conduit.
        manager = subprocess.Popen([WINE, HOTSYNC], env=env, **QUIET)
        wait_for("HotSync Manager's path", lambda: reg_value(env, CONDUIT_MANAGER, "HotSync Path"))
        zenset = subprocess.Popen([WINE, FOLDER + r"\Zenset.exe"], env=env, **QUIET)
        registered = wait_for("the conduit's registration", lambda: reg_value(env, CONDUIT, "File"))
        check(registered == FOLDER + r"\Zennet.dll", "registered %r" % registered)
        try:
            manager.wait(timeout=60)  # _znsetup asked it to quit and started it again
        except subprocess.TimeoutExpired:
            check(False, "the first HotSync Manager did not quit")
        wait_for("the queued handheld application",
                 (desktop / USER / "Install" / "Zennet.prc").exists)
        # Setup stops while Zenset runs: its files are in use.
        r = subprocess.run(setup, env=env, timeout=300, **QUIET)
        check(r.returncode == 2 and zenset.poll() is None,
              "setup stops while Zenset runs (%d)" % r.returncode)
        check(close_program(env, "Zenset.exe", zenset), "Zenset closed")

        (work / "user.json").write_text(json.dumps({
            "server": "127.0.0.1", "port": PORT, "name": USER, "email": "erin@example.org",
            "groups": [{"name": "e2e.setup", "max": 50, "size": 20000, "new_only": 1,
                        "leave_old": 1}]}))
        run("python3", SRC / "scripts" / "znconfig.py", work / "user.json", desktop / USER,
            **QUIET)
        code, log = hotsync(env, palm, work / "hotsync.log")
        print(log)
        check(code == 0, "the HotSync exits 0 (%d)" % code)
        check("Installed Zennet.prc" in log, "the handheld application was installed")
        check("conduit\t20\t0\tZennet" in log, "the conduit's summary")
        check(len(db(palm, "ZNSecondary")) == 5, "5 articles on the handheld (%d)" %
              len(db(palm, "ZNSecondary")))
        user_files = sorted(p.name for p in (desktop / USER / "Zennet").iterdir())

        # 3. The uninstaller, silent. A zn.dat beside the program (kept there while the
        # desktop has no handheld users) is a user's configuration.
        (folder / "zn.dat").write_bytes(b"\xd2\xf2\r\n")
        check(uninstall(env, work, folder) == 0, "the uninstaller exits 0")
        check(reg_value(env, CONDUIT, "File") is None, "the conduit's registration ended")
        code, log = hotsync(env, palm, work / "after.log")
        check("No conduit registered" in log and "conduit\t" not in log,
              "HotSync Manager runs no conduit now")
        check(sorted(p.name for p in folder.iterdir()) == ["zn.dat"] if folder.is_dir() else False,
              "only zn.dat is left in the folder")
        for view in ("32", "64"):
            check(reg_value(env, APP_PATHS, "Path", view) is None,
                  "no App Paths key in the %s-bit view" % view)
        check(reg_value(env, UNINSTALL, "DisplayName", "32") is None, "no Uninstall key")
        check(not menu.exists(), "no Start menu folder")
        check(sorted(p.name for p in (desktop / USER / "Zennet").iterdir()) == user_files and
              "zn.dat" in user_files, "the user's files stay: %s" % user_files)
        check(len(db(palm, "ZNSecondary")) == 5, "the handheld keeps its news")

        # Once more without a zn.dat beside the program: the folder goes too.
        (folder / "zn.dat").unlink()
        r = subprocess.run(setup, env=env, timeout=300, **QUIET)
        check(r.returncode == 0 and (folder / "Zenset.exe").exists(), "set up again")
        check(uninstall(env, work, folder) == 0, "uninstalled again")
        check(not folder.exists(), "the folder is gone")
    finally:
        subprocess.run([WINE, "taskkill", "/im", "HotSync.exe"], env=env, **QUIET)
        subprocess.run(["wineserver", "-k"], env=env, **QUIET)
        stop_inn(inn, wipe=True)
    return finish(work)


if __name__ == "__main__":
    sys.exit(main())
