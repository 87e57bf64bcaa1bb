#!/usr/bin/python3
"""Generates a test site: gensite.py ROOT FILES FOLDERS [MIN_KB MAX_KB]

FOLDERS folders in two levels below ROOT, FILES files spread evenly over ROOT and the folders,
with fixed contents and last-write times, so that every run builds the same tree."""
import os
import random
import sys

root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
min_kb = int(sys.argv[4]) if len(sys.argv) > 4 else 0
max_kb = int(sys.argv[5]) if len(sys.argv) > 5 else 0
rng = random.Random(42)
os.makedirs(root, exist_ok=True)
top = max(1, int(folders ** 0.5))
dirs = [root]
for i in range(folders):
    if i < top:
        path = os.path.join(root, "ordner%03d" % i)
    else:
        path = os.path.join(root, "ordner%03d" % (i % top), "unter%05d" % i)
    os.makedirs(path, exist_ok=True)
    dirs.append(path)
stamp = 1577880000  # 2020-01-01
for i in range(files):
    d = dirs[i % len(dirs)]
    name = os.path.join(d, "seite%06d.%s" % (i, ("html", "css", "png", "js")[i % 4]))
    size = rng.randint(min_kb * 1024, max_kb * 1024) if max_kb else 16
    with open(name, "wb") as f:
        f.write(os.urandom(size) if max_kb else b"x" * size)
    os.utime(name, (stamp + i * 2, stamp + i * 2))
