#!/usr/bin/env python3
"""text/charset_tables.inc is what text/gen_charset_tables.py writes today: a table edited
by hand, or a generator changed without its tables, fails here with the first line that
differs and the Unicode versions of both."""
import difflib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

src = Path(os.environ.get("ZN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
committed = (src / "text" / "charset_tables.inc").read_text().splitlines()
with tempfile.TemporaryDirectory() as tmp:
    fresh_path = Path(tmp) / "charset_tables.inc"
    subprocess.run([sys.executable, str(src / "text" / "gen_charset_tables.py"), str(fresh_path)],
                   check=True)
    fresh = fresh_path.read_text().splitlines()

if committed == fresh:
    print("text/charset_tables.inc is what its generator writes")
    sys.exit(0)
version = lambda lines: next((l for l in lines if l.startswith("// Unicode")), "(no Unicode line)")
print("text/charset_tables.inc differs from what text/gen_charset_tables.py writes now")
print("  committed: " + version(committed))
print("  generated: " + version(fresh))
for line in list(difflib.unified_diff(committed, fresh, "committed", "generated", lineterm=""))[:20]:
    print("  " + line)
sys.exit(1)
