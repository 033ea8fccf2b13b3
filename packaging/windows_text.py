#!/usr/bin/env python3
"""Writes a UTF-8 text file as a Windows text file: the Windows-1252 code page and CR LF
line ends, so that Notepad on any Windows shows it as written. A character the code page
lacks, a tab or a line longer than 80 characters stops the build.

usage: windows_text.py SOURCE TARGET
"""
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, target = sys.argv[1:]
    text = open(source, encoding="utf-8", newline="").read()
    lines = text.replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for n, line in enumerate(lines, 1):
        where = "%s:%d" % (source, n)
        if "\t" in line or "\r" in line:
            sys.exit("%s: tab or stray carriage return" % where)
        if len(line) > 80:
            sys.exit("%s: longer than 80 characters" % where)
        try:
            line.encode("cp1252")
        except UnicodeEncodeError as e:
            sys.exit("%s: %r is not in the Windows-1252 code page" % (where, line[e.start]))
    with open(target, "wb") as out:
        out.write("".join(line + "\r\n" for line in lines).encode("cp1252"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
