#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The bytes `twinsift-cli dupes --hidden` must read in FOLDER, for bench/cat-bound.

  dupes_reads.py FOLDER LIST    writes "BYTES<TAB>PATH\\0" records to LIST and
                                prints the file count and the total

The candidates are found as the search finds them: every non-empty regular
file, hidden ones included, links followed directly inside FOLDER only, a file
with several names once. A file whose size no other file has is never opened;
one that shares its size is read to its first KiB; files of one size and one
head are read side by side in chunks of 64 KiB until each is alone in its
class of equal bytes or at its end (as a group of more than 16 is read whole).
Files inside *.app folders are read whole (the bundles are compared as a whole).
"""
import os
import stat
import sys

HEAD = 1024
CHUNK = 64 << 10
LOCKSTEP_MAX = 16


def candidates(root):
    seen = set()
    out = []

    def add(path, st):
        if not stat.S_ISREG(st.st_mode) or st.st_size == 0 or (st.st_dev, st.st_ino) in seen:
            return
        seen.add((st.st_dev, st.st_ino))
        out.append((path, st.st_size))

    def walk(folder):
        try:
            entries = list(os.scandir(folder))
        except OSError:
            return
        for e in entries:
            if e.is_symlink():
                continue
            if e.is_dir(follow_symlinks=False):
                walk(e.path)
            else:
                add(e.path, e.stat(follow_symlinks=False))

    for e in os.scandir(root):
        try:
            st = os.stat(e.path)
        except OSError:
            continue
        if stat.S_ISDIR(st.st_mode):
            walk(e.path)
        else:
            add(e.path, st)
    return out


def read_side_by_side(paths, size):
    """{path: bytes read} for one class of equal size and head."""
    done = {}
    if len(paths) > LOCKSTEP_MAX:
        return {p: size for p in paths}
    files = {p: open(p, "rb") for p in paths}
    classes = [list(paths)]
    pos = 0
    chunk = min(CHUNK, size + 1)
    while classes:
        nxt = []
        for cls in classes:
            split = {}
            for p in cls:
                split.setdefault(files[p].read(chunk), []).append(p)
            for data, ps in split.items():
                for p in ps:
                    if len(ps) < 2 or len(data) < chunk:
                        done[p] = min(size, pos + chunk)
                if len(ps) >= 2 and len(data) == chunk:
                    nxt.append(ps)
        classes = nxt
        pos += chunk
    for f in files.values():
        f.close()
    return done


def main():
    root, listing = sys.argv[1], sys.argv[2]
    need = {}
    by_size = {}
    for path, size in candidates(root):
        if any(part.upper().endswith(".APP") and len(part) > 4 for part in path[len(root):].split("/")):
            need[path] = size
            continue
        by_size.setdefault(size, []).append(path)
    for size, paths in by_size.items():
        if len(paths) < 2:
            continue
        heads = {}
        for p in paths:
            need[p] = min(size, HEAD)
            with open(p, "rb") as f:
                heads.setdefault(f.read(HEAD), []).append(p)
        for same in heads.values():
            if len(same) >= 2:
                for p, n in read_side_by_side(same, size).items():
                    need[p] = max(need[p], n)
    with open(listing, "wb") as out:
        for p, n in need.items():
            out.write(b"%d\t%s\0" % (n, os.fsencode(p)))
    print(len(need), sum(need.values()))


if __name__ == "__main__":
    main()
