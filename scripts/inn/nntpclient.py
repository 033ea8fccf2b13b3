"""A small NNTP client for the test news servers: commands and replies, multi-line blocks,
login, and articles sent by POST or IHAVE with their lines dot-stuffed."""
import socket


class Nntp:
    def __init__(self, host="127.0.0.1", port=None, unix=None, user=None, password=None,
                 timeout=60):
        if unix:
            self.s = socket.socket(socket.AF_UNIX)
            self.s.connect(str(unix))
        else:
            self.s = socket.create_connection((host, port), timeout=timeout)
        self.f = self.s.makefile("rb")
        g = self.line()
        if g[:3] not in ("200", "201"):
            raise SystemExit("greeting: " + g)
        if user:
            self.login(user, password)

    def raw_line(self):
        """The next line as bytes, with its line end."""
        l = self.f.readline()
        if not l:
            raise SystemExit("connection closed by the server")
        return l

    def line(self):
        return self.raw_line().decode("latin-1").rstrip("\r\n")

    def cmd(self, c):
        self.s.sendall(c.encode("latin-1") + b"\r\n")
        return self.line()

    def login(self, user, password):
        r = self.cmd("AUTHINFO USER " + user)
        if r.startswith("381"):
            r = self.cmd("AUTHINFO PASS " + password)
        if not r.startswith("281"):
            raise SystemExit("login refused: " + r)

    def block(self):
        """A multi-line reply's lines as bytes with their line ends, dot-stuffing undone."""
        out = []
        while True:
            l = self.raw_line()
            if l == b".\r\n":
                return out
            out.append(l[1:] if l.startswith(b".") else l)

    def send_text(self, raw):
        """Sends an article given with LF line ends (bytes or text) and its final "."."""
        if isinstance(raw, str):
            raw = raw.encode("latin-1")
        if raw.endswith(b"\n"):
            raw = raw[:-1]
        out = bytearray()
        for l in raw.split(b"\n"):
            out += (b"." if l.startswith(b".") else b"") + l + b"\r\n"
        self.s.sendall(bytes(out) + b".\r\n")
        return self.line()

    def post(self, raw):
        r = self.cmd("POST")
        return self.send_text(raw) if r.startswith("340") else r

    def ihave(self, message_id, raw):
        r = self.cmd("IHAVE " + message_id)
        return self.send_text(raw) if r.startswith("335") else r

    def articles(self, group, command="ARTICLE"):
        """Every article of the group as raw bytes (CR LF line ends)."""
        r = self.cmd("GROUP " + group).split()
        out = []
        for n in range(int(r[2]), int(r[3]) + 1):
            if self.cmd("%s %d" % (command, n))[:3] in ("220", "221"):
                out.append(b"".join(self.block()))
        return out

    def headers(self, group):
        """Every article of the group as a dict of its headers (first of each name)."""
        arts = []
        for raw in self.articles(group, "HEAD"):
            h = {}
            for l in raw.decode("latin-1").split("\r\n"):
                if ": " in l:
                    k, v = l.split(": ", 1)
                    h.setdefault(k, v)
            arts.append(h)
        return arts

    def quit(self):
        try:
            self.cmd("QUIT")
        except (SystemExit, OSError):
            pass
        self.s.close()
