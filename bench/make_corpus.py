#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Deterministic corpora for bench/dupes.

  make_corpus.py small DIR   ~100,000 files of 1 byte to 256 KiB in a deep tree:
                             groups of copies, same-size files whose first KiB
                             is equal but whose tails differ, hidden files and
                             folders, two copies of an application bundle.
  make_corpus.py large DIR   24 files of 64-256 MiB: copies in pairs and
                             same-size, same-head decoys.

The same seed gives the same bytes on every machine. No hard links, no
symbolic links and no empty files, so that every tool sees the same files.
"""
import os
import random
import sys

POOL_SIZE = 64 << 20


def pool(seed):
    rng = random.Random(seed)
    return rng.randbytes(POOL_SIZE)


def content(data, rng, size):
    """`size` bytes cut from the pool at a random place (wrapping around)."""
    out = bytearray()
    while len(out) < size:
        at = rng.randrange(POOL_SIZE)
        out += data[at:at + min(size - len(out), POOL_SIZE - at)]
    return bytes(out)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def small(root):
    rng = random.Random(1)
    data = pool(2)
    folders = []
    for i in range(6000):
        depth = rng.randint(1, 9)
        parts = ["d%02d" % rng.randrange(12) for _ in range(depth)]
        if rng.random() < 0.02:
            parts[rng.randrange(depth)] = ".hidden%d" % rng.randrange(3)
        folders.append("/".join(parts))
    made = []  # (size, bytes) of earlier unique files
    count = 0
    while count < 100000:
        folder = folders[rng.randrange(len(folders))]
        name = "f%06d%s" % (count, rng.choice([".txt", ".jpg", ".mp3", ".zip", ".pdf", "", ".c"]))
        if rng.random() < 0.015:
            name = "." + name
        r = rng.random()
        if made and r < 0.22:
            body = made[rng.randrange(len(made))][1]            # a copy
        elif made and r < 0.27:
            size, src = made[rng.randrange(len(made))]
            if size > 1100:                                      # same size and head, other tail
                tail = bytearray(src)
                tail[rng.randrange(1024, size)] ^= 0xFF
                body = bytes(tail)
            else:
                body = src
        else:
            size = max(1, int(2 ** rng.uniform(0, 18)))          # log-uniform, 1 B .. 256 KiB
            body = content(data, rng, size)
            if len(made) < 20000:
                made.append((size, body))
        write(os.path.join(root, folder, name), body)
        count += 1
    for copy in ("Apps/Tool.app", "Backup/Tool.app"):
        brng = random.Random(3)
        for i in range(200):
            size = max(1, int(2 ** brng.uniform(0, 16)))
            write(os.path.join(root, copy, "Contents/Resources/r%03d.bin" % i), content(data, brng, size))


def large(root):
    rng = random.Random(4)
    data = pool(5)
    MiB = 1 << 20

    def body(size):
        out = bytearray(size)
        for at in range(0, size, 4 * MiB):
            n = min(4 * MiB, size - at)
            out[at:at + n] = content(data, rng, n)
        return out

    files = 0
    for i in range(6):                          # six pairs of copies
        size = rng.randint(64, 256) * MiB + rng.randrange(MiB)
        b = body(size)
        write(os.path.join(root, "pairs/p%d-a.bin" % i), b)
        write(os.path.join(root, "copies/p%d-b.bin" % i), b)
        files += 2
    for i in range(4):                          # decoy pairs: same size, same head, other tail
        size = rng.randint(64, 256) * MiB + rng.randrange(MiB)
        b = body(size)
        write(os.path.join(root, "decoys/q%d-a.bin" % i), b)
        b[size - 1 - rng.randrange(4096)] ^= 0xFF
        write(os.path.join(root, "decoys/q%d-b.bin" % i), b)
        files += 2
    while files < 24:                           # singles of a size another file has
        size = rng.randint(64, 256) * MiB
        write(os.path.join(root, "singles/s%d.bin" % files), body(size))
        files += 1


if __name__ == "__main__":
    kind, root = sys.argv[1], sys.argv[2]
    {"small": small, "large": large}[kind](root)
