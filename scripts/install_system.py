#!/usr/bin/env python3
"""Installs a build into the Wine prefix $WINEPREFIX the way an installation would (the setup
program ZennetSetup.exe does it for users; tests of it install only the platform):

- the platform (our stand-ins): HotSync.exe, sync20.dll, hslog20.dll and pdcmn21.dll into
  C:\\Program Files\\HotSync; instaide.dll and condmgr.dll, which Zenset and _znsetup import,
  into the Windows system folder of the build's kind (system32 for x86-64, syswow64 for
  i686);
- the system: Zenset.exe, Zennet.dll, _znsetup.exe and Zennet.prc into one folder
  (default C:\\Program Files\\Zennet), and that folder as the "Path" value of the App Paths
  key of Zenset.exe (in both registry views, so that 32-bit and 64-bit programs read it).

usage: install_system.py [--bin DIR] [--folder WINDOWS_PATH] [--platform-only]
  --bin            the build's bin folder (default build/i686-deliverables/bin)
  --platform-only  the stand-ins only, for a setup program to install the system onto
  ZN_WINE   the Wine to run `reg` with (default scripts/wine)
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

SRC = Path(__file__).resolve().parents[1]
APP_PATHS = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\Zenset.exe"
SYSTEM_FILES = ["Zenset.exe", "Zennet.dll", "_znsetup.exe", "Zennet.prc"]
HOTSYNC_FILES = ["HotSync.exe", "sync20.dll", "hslog20.dll", "pdcmn21.dll"]
SHARED_LIBRARIES = ["instaide.dll", "condmgr.dll"]


def machine(pe: Path) -> int:
    data = pe.read_bytes()[:4096]
    at = struct.unpack_from("<I", data, 0x3C)[0]
    if data[at:at + 4] != b"PE\0\0":
        raise SystemExit("%s is not a Windows program" % pe)
    return struct.unpack_from("<H", data, at + 4)[0]


def unix_path(prefix: Path, windows: str) -> Path:
    if len(windows) < 3 or windows[1:3] != ":\\" or windows[0].upper() != "C":
        raise SystemExit("the folder must be on drive C: %s" % windows)
    return prefix / "drive_c" / Path(*windows[3:].split("\\"))


def copy(files, source: Path, target: Path):
    target.mkdir(parents=True, exist_ok=True)
    for name in files:
        if not (source / name).is_file():
            raise SystemExit("missing in the build: %s" % (source / name))
        shutil.copy2(source / name, target / name)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bin", type=Path, default=SRC / "build" / "i686-deliverables" / "bin")
    ap.add_argument("--folder", default=r"C:\Program Files\Zennet")
    ap.add_argument("--platform-only", action="store_true")
    a = ap.parse_args()
    prefix = Path(os.environ.get("WINEPREFIX", Path.home() / ".wine"))
    if not (prefix / "system.reg").is_file():
        raise SystemExit("no Wine prefix at %s (run wineboot first)" % prefix)
    wine = os.environ.get("ZN_WINE") or str(SRC / "scripts" / "wine")

    kind = machine(a.bin / "Zennet.dll")
    system = {0x8664: "system32", 0x14C: "syswow64"}.get(kind)
    if system is None:
        raise SystemExit("unknown machine type %#x of Zennet.dll" % kind)
    copy(HOTSYNC_FILES, a.bin, unix_path(prefix, r"C:\Program Files\HotSync"))
    copy(SHARED_LIBRARIES, a.bin, prefix / "drive_c" / "windows" / system)
    if a.platform_only:
        print("installed the platform: %s, %s" % (", ".join(HOTSYNC_FILES),
                                                  ", ".join(SHARED_LIBRARIES)))
        return 0
    copy(SYSTEM_FILES, a.bin, unix_path(prefix, a.folder))
    for view in ("/reg:64", "/reg:32"):
        subprocess.run([wine, "reg", "add", APP_PATHS, "/v", "Path", "/t", "REG_SZ",
                        "/d", a.folder, "/f", view],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print("installed into %s: %s" % (a.folder, ", ".join(SYSTEM_FILES)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
