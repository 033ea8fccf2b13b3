#!/usr/bin/env python3
"""Prints what a handheld folder holds after a HotSync: newsgroups with their numbers,
flags and counts, the latest batch marker, and each newsgroup's articles by thread."""
import struct
import sys
from pathlib import Path


def read_pdb(path):
    data = path.read_bytes()
    if len(data) < 78:
        raise ValueError(f"{path}: too short for a database header")
    name = data[:32].split(b"\0", 1)[0].decode("latin-1")
    dbtype, creator = data[60:64].decode("latin-1"), data[64:68].decode("latin-1")
    (count,) = struct.unpack(">H", data[76:78])
    entries = []
    for i in range(count):
        off = 78 + 8 * i
        offset, attr = struct.unpack(">IB", data[off:off + 5])
        uid = int.from_bytes(data[off + 5:off + 8], "big")
        entries.append((offset, attr, uid))
    records = []
    for i, (offset, _attr, uid) in enumerate(entries):
        end = entries[i + 1][0] if i + 1 < len(entries) else len(data)
        records.append((uid, data[offset:end]))
    return name, dbtype, creator, records


def write_pdb(path, name, dbtype, creator, records):
    """Writes a record database: records is a list of (unique ID, bytes)."""
    header = name.encode("latin-1")[:31].ljust(32, b"\0")
    header += struct.pack(">HHIIIIII", 0, 1, 0, 0, 0, 0, 0, 0)
    header += dbtype.encode("latin-1") + creator.encode("latin-1")
    seed = max([uid for uid, _ in records] + [0]) + 1
    header += struct.pack(">IIH", seed, 0, len(records))
    offset = len(header) + 8 * len(records) + 2
    entries, body = b"", b""
    for uid, data in records:
        entries += struct.pack(">IB", offset + len(body), 0) + uid.to_bytes(3, "big")
        body += data
    path.write_bytes(header + entries + b"\0\0" + body)


def strings(record, n):
    parts = record.split(b"\0")
    return [p.decode("cp1252", "replace") for p in parts[:n]]


def main():
    if len(sys.argv) != 2:
        print("usage: handheld_listing.py HANDHELD_FOLDER", file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    dbs = {}
    for name in ("ZNMain", "ZNNumbers", "ZNInfo", "ZNSecondary", "ZNPosted"):
        p = folder / f"{name}.pdb"
        if p.exists():
            dbs[name] = read_pdb(p)
    if "ZNInfo" in dbs and dbs["ZNInfo"][3]:
        print("Latest batch:", strings(dbs["ZNInfo"][3][0][1], 1)[0])
    counts = [strings(r, 1)[0] for _, r in dbs.get("ZNNumbers", (0, 0, 0, []))[3]]
    groups = {}
    print("Newsgroups:")
    for i, (_uid, rec) in enumerate(dbs.get("ZNMain", (0, 0, 0, []))[3]):
        raw_name, number = rec.split(b"\0")[:2]
        flags = []
        if b"\x09" not in raw_name:
            flags.append("leave old")
        if b"\x08" in raw_name:
            flags.append("old to new")
        if b"\x0b" in raw_name:
            flags.append("by subject")
        name = raw_name.split(b"\x08")[0].split(b"\x09")[0].split(b"\x0b")[0].decode("cp1252")
        count = counts[i] if i < len(counts) else "?"
        groups[number.decode()] = name
        print(f"  [{number.decode()}] {name}: {count} articles ({', '.join(flags) or 'no options'})")
    by_group = {}
    for _uid, rec in dbs.get("ZNSecondary", (0, 0, 0, []))[3]:
        f = strings(rec, 7)
        if len(f) < 7:
            continue
        by_group.setdefault(f[0], []).append(f)
    for number, arts in sorted(by_group.items(), key=lambda kv: int(kv[0]) if kv[0].isdigit() else 0):
        print(f"\n{groups.get(number, 'group ' + number)}:")
        arts.sort(key=lambda f: (-int(f[1]), int(f[2])))
        thread = None
        for f in arts:
            if f[1] != thread:
                thread = f[1]
                print(f"  thread {thread}")
            sender = f[6].split("\n", 1)[0].removeprefix("Sender: ").strip()
            subject = f[5].removeprefix("\u2022 ")
            print(f"    {int(f[2]):>3} batch {f[3]} seq {f[4]:>4}  {subject}  -- {sender}")
    if "ZNPosted" in dbs:
        print(f"\nWaiting to be posted: {len(dbs['ZNPosted'][3])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
