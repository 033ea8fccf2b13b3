"""What the end-to-end tests share: the build's folders, the checks and their tally, and
running a HotSync of HotSync.exe with the real Zennet.dll under Wine."""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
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


def reg_value(env, key, name, view=None):
    """A registry value's text as `reg query` shows it (view "32" or "64" for one registry
    view), or None without it."""
    r = subprocess.run([WINE, "reg", "query", key, "/v", name] +
                       (["/reg:" + view] if view else []),
                       env=env, capture_output=True, text=True, errors="replace")
    for line in r.stdout.splitlines():  # "    <name>    REG_SZ    <value>"
        head, sep, value = line.strip().partition("    REG_")
        if sep and head == name:
            return value.split("    ", 1)[1] if "    " in value else ""
    return None


def fresh_prefix(env):
    """Makes the Wine prefix $WINEPREFIX of env, with its 32-bit part, its registry on disk."""
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A loaded machine's 32-bit Wine now and then fails to make a prefix (wineboot exits
    # 53): the prefix is wiped and made again, up to three times.
    for _ in range(3):
        booted = subprocess.run([WINE, "wineboot", "-i"], env=env, **quiet).returncode
        run("wineserver", "-w", env=env)
        if booted == 0:
            break
        print("wineboot -i exited %d; making the prefix again" % booted)
        subprocess.run(["wineserver", "-k"], env=env, **quiet)
        shutil.rmtree(env["WINEPREFIX"], ignore_errors=True)
        time.sleep(2)
    else:
        raise SystemExit("wineboot -i could not make the prefix %s" % env["WINEPREFIX"])
    # The test display has no window manager: Wine would wait two seconds for one each
    # time a window it leaves to the manager is hidden.
    subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                    "/t", "REG_SZ", "/d", "N", "/f"], env=env, **quiet)
    subprocess.run(["bash", SRC / "scripts" / "i386.sh", "--wineprefix", env["WINEPREFIX"]],
                   env=env, **quiet)
    # Wine's desktop process held until the prefix's wineserver ends (as scripts/
    # test_suite.sh holds the suite's): it would close a second after the last program
    # with a window ends, and a program starting at that moment can fail to start.
    _desktop_keepers.append(subprocess.Popen([WINE, str(BIN / "znkeepdesk.exe")], env=env,
                                             stdin=subprocess.PIPE, **quiet))


_desktop_keepers = []


def ended(process, what, limit=120):
    """Checks that process ends, with exit code 0, within limit seconds (a safety net)."""
    try:
        process.wait(timeout=limit)
        check(process.returncode == 0, "%s exits 0 (%s)" % (what, process.returncode))
    except subprocess.TimeoutExpired:
        check(False, what + " did not end")


def close_program(env, image, process, limit=60):
    """Asks the program's windows to close (as the user's close box does) until the process
    has ended."""
    end = time.time() + limit
    while process.poll() is None and time.time() < end:
        subprocess.run([WINE, "taskkill", "/im", image], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        time.sleep(1)
    return process.poll() is not None


def start_inn(port, folder, *options):
    """A fresh INN on 127.0.0.1:port under folder (scripts/inn/start-inn.sh's options)."""
    run("bash", SRC / "scripts" / "inn" / "start-inn.sh", str(port), folder, "--fresh", *options,
        stdout=subprocess.DEVNULL)


def stop_inn(folder, wipe=False):
    """Stops the INN under folder; wipe also removes its spool and files."""
    subprocess.run(["bash", str(SRC / "scripts" / "inn" / "stop-inn.sh"), str(folder)] +
                   (["--wipe"] if wipe else []),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def post_fixtures(*args):
    """scripts/inn/post-fixtures.py with these arguments."""
    run("python3", SRC / "scripts" / "inn" / "post-fixtures.py", *args, stdout=subprocess.DEVNULL)


def ihave(inn, articles):
    """Feeds articles (bytes with LF line ends) straight into the innd under the folder inn,
    as a peer does: no login, no checks of a reader's posting."""
    c = Nntp(unix=Path(inn) / "run" / "nntpin")
    for art in articles:
        mid = [l.split(b" ", 1)[1] for l in art.split(b"\n") if l.lower().startswith(b"message-id: ")][0]
        r = c.ihave(mid.decode(), art)
        check(r[:3] == "235", "IHAVE %s: %s" % (mid.decode(), r))
    c.quit()


class Proxy:
    """Passes bytes between the conduit and a server on 127.0.0.1:upstream, listening on
    port (0: one of its own choosing, in .port). passing(data), if given, sees each piece
    from the server before it goes on; piece: the most bytes of the server's sent at once,
    each on its own, as a long way over the Internet delivers them."""

    def __init__(self, port, upstream, passing=None, piece=None):
        self.upstream, self.passing, self.piece = upstream, passing, piece
        self.listener = socket.create_server(("127.0.0.1", port))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            server = socket.create_connection(("127.0.0.1", self.upstream))
            threading.Thread(target=self.pipe, args=(client, server, False), daemon=True).start()
            threading.Thread(target=self.pipe, args=(server, client, True), daemon=True).start()

    def pipe(self, src, dst, from_server):
        piece = self.piece if from_server and self.piece else 65536
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                if from_server and self.passing:
                    self.passing(data)
                for at in range(0, len(data), piece):
                    dst.sendall(data[at:at + piece])
                    if len(data) > piece:
                        time.sleep(0.002)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()


def drive(env, *steps):
    """Plays zndrive's steps on the display (each waits for its window up to 60 s); a
    failed step is a failed check, named with zndrive's words."""
    # Into a file, not a pipe: Wine's helper processes started meanwhile would hold a pipe
    # open after zndrive has ended.
    with tempfile.TemporaryFile() as out:
        r = subprocess.run([WINE, str(BIN / "zndrive.exe")] + [str(s) for s in steps], env=env,
                           timeout=600, stdout=out, stderr=subprocess.STDOUT)
        out.seek(0)
        said = out.read().decode("utf-8", "replace").strip()
    check(r.returncode == 0, "zndrive: %s" % said)
    return r.returncode == 0


def zn_dat_lines(user_folder):
    """The lines of a user's Zennet\\zn.dat (its bytes stored complemented), none when missing."""
    path = Path(user_folder) / "Zennet" / "zn.dat"
    if not path.exists():
        return []
    return [bytes(b ^ 0xFF for b in line).decode("cp1252")
            for line in path.read_bytes().split(b"\r\n") if line]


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
