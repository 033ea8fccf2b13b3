#!/usr/bin/env python3
"""Writes a handheld user's zn.dat for samples and tests, from a JSON description:

{"server": "127.0.0.1", "port": 11119, "user": "", "password": "",
 "name": "Sam Sample", "email": "sam@example.org",
 "groups": [{"name": "zennet.test.general", "max": 50, "size": 20000,
             "new_only": 0, "leave_old": 1, "by_subject": 1, "old_to_new": 0,
             "disabled": 0,
             "alt": {"server": "localhost", "port": 11120, "user": "u", "password": "p"}}]}

Passwords go into the file in the older plain form, which the conduit accepts; the
desktop program replaces them with the protected form at its next save.

usage: znconfig.py DESCRIPTION.json USER_FOLDER   (writes USER_FOLDER/Zennet/zn.dat)
"""
import json
import sys
from pathlib import Path


def encode(line: str) -> bytes:
    return bytes(b ^ 0xFF for b in line.encode("cp1252")) + b"\r\n"


def escape(name: str) -> str:
    return name.replace("\\", "\\\\").replace('"', '\\"')


def lines(cfg):
    login = 1 if cfg.get("user") else 0
    yield f'{cfg.get("server", "")} {login} {cfg.get("user", "")} {cfg.get("password", "")}'
    yield f'{cfg.get("port", 119)} "{escape(cfg.get("name", ""))}" {cfg.get("email", "")}'
    for g in cfg.get("groups", []):
        flag = "x" if g.get("disabled") else "o"
        line = (f'{g["name"]} {g.get("max", 50)} {g.get("size", 20000)} {g.get("updated", "Never")} '
                f'{flag} {g.get("new_only", 0)} {g.get("leave_old", 1)} {g.get("by_subject", 1)} '
                f'{g.get("old_to_new", 0)}')
        alt = g.get("alt")
        if alt:
            auth = 1 if alt.get("user") else 0
            line += (f' {alt["server"]} {alt.get("port", 119)} {auth} '
                     f'{alt.get("user", "")} {alt.get("password", "")}')
        yield line


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    cfg = json.loads(Path(sys.argv[1]).read_text())
    folder = Path(sys.argv[2]) / "Zennet"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "zn.dat").write_bytes(b"".join(encode(l) for l in lines(cfg)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
