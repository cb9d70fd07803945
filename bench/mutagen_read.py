"""Reads tags and stream information of the files named on stdin with mutagen,
as the tag-reading benchmark's peer; prints the CPU and wall seconds of the
loop alone (the interpreter's start is not counted)."""
import sys
import time

import mutagen

paths = [line.rstrip("\n") for line in sys.stdin if line.strip()]
cpu0, wall0 = time.process_time(), time.perf_counter()
seconds = 0.0
for p in paths:
    f = mutagen.File(p)
    seconds += f.info.length
    dict(f.tags or {})
print(f"{time.process_time() - cpu0:.6f} {time.perf_counter() - wall0:.6f} {seconds:.3f}")
