#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Regenerates src/cli/search-text.ld, the order of twinsift-cli's code.

The kernel maps a program's text in 64 KiB windows around each page it runs
(fault-around), so a duplicate search that runs 200 KB of code spread over a
1.6 MB text segment keeps most of the segment resident. The linker script
puts the functions a search runs together at the start of the text; the
build compiles the core and the tool with -ffunction-sections (and the
static C++ library has one section per function) so that each can be moved.

What it does:
  1. builds twinsift-cli as the benchmark does (Release, no GUI) in BUILD
     (default build-text-order), with a link map;
  2. makes a small corpus in a temporary folder: equal files of sizes from 1
     byte to 20 MB (groups of two and three, some in a hidden folder), unique
     sizes, equal sizes with different heads, equal heads with different
     tails, a folder of 3,000 small files, empty files, a symbolic link;
  3. runs `dupes --hidden --quiet` and `dupes --hidden --json` on it, and on
     each FOLDER given (e.g. /tmp/twinsift-bench/large), under
     valgrind --tool=callgrind;
  4. writes the input sections of every function that ran, found through
     the link map by address (so C1/C2 aliases, clones and cold parts are
     named as the linker knows them).

  tools/search-text-order.py [--build BUILD] [FOLDER...]

Needs valgrind and python3. Names in the list that a later change removes or
renames match nothing and are harmless; a function a search newly runs
stays in the ordinary .text, which costs memory, not correctness. Rerun it
after large changes to the search and commit the result.
"""

import argparse
import bisect
import os
import random
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(ROOT, "src", "cli", "search-text.ld")


def run(cmd, **kw):
    print("+", " ".join(cmd), file=sys.stderr)
    return subprocess.run(cmd, check=True, **kw)


def build(folder):
    mapfile = os.path.join(folder, "twinsift-cli.map")
    run(["cmake", "-S", ROOT, "-B", folder, "-DCMAKE_BUILD_TYPE=Release", "-DTWINSIFT_GUI=OFF",
         "-DBUILD_TESTING=OFF", "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map=" + mapfile], stdout=subprocess.DEVNULL)
    run(["cmake", "--build", folder, "-j", "4", "--target", "twinsift-cli"], stdout=subprocess.DEVNULL)
    return os.path.join(folder, "twinsift-cli"), mapfile


def make_corpus(base):
    rng = random.Random(7)

    def write(path, data):
        path = os.path.join(base, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    for i, n in enumerate([1, 100, 4096, 5000, 70000, 300000, 3000000, 20000000]):
        data = rng.randbytes(n)
        write(f"pairs/p{i}-a.bin", data)
        write(f"copies/p{i}-b.bin", data)
        if i % 3 == 0:
            write(f".hidden/p{i}-c.bin", data)
    for i in range(10):
        write(f"singles/s{i}.bin", rng.randbytes(1000 + i * 37))
    for i, n in enumerate([4096, 200000, 5000000]):
        write(f"decoys/h{i}-a.bin", rng.randbytes(n))
        write(f"decoys/h{i}-b.bin", rng.randbytes(n))
    for i, n in enumerate([70000, 1000000, 20000000]):
        data = bytearray(rng.randbytes(n))
        write(f"decoys/t{i}-a.bin", bytes(data))
        data[-1] ^= 1
        write(f"decoys/t{i}-b.bin", bytes(data))
    for i in range(3000):  # a folder large enough for its entries to be examined side by side
        write(f"many/m{i}", rng.randbytes(i % 300))
    write("empty/e0", b"")
    write("empty/e1", b"")
    os.symlink("../pairs/p1-a.bin", os.path.join(base, "singles", "link"))


def executed_functions(outfile, program):
    """Names (and bare addresses) of the functions of program that ran."""
    names = set()
    ob = None
    tables = {"ob": {}, "fn": {}}
    for line in open(outfile, errors="replace"):
        m = re.match(r"^(c?)(ob|fn)=(?:\((\d+)\))?\s*(.*)$", line.rstrip("\n"))
        if not m:
            continue
        called, kind, ident, name = m.groups()
        if ident and name:
            tables[kind][ident] = name
        elif ident:
            name = tables[kind][ident]
        if called:
            continue
        if kind == "ob":
            ob = name
        elif ob == program or (ob == "???" and not name.startswith("0x")):
            # valgrind takes an object's code for its .text section: what an
            # earlier list moved out of it shows under an unknown object, by
            # name (a bare address there may be anyone's).
            name = re.sub(r"'\d+$", "", name)  # callgrind's recursion depth
            names.add("_start" if name == "(below main)" else name)
    return names


def symbol_addresses(program):
    out = subprocess.run(["nm", "--defined-only", program], check=True, capture_output=True, text=True).stdout
    addresses = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwWiI":
            addresses.setdefault(parts[2], int(parts[0], 16))
    return addresses


def input_sections(mapfile):
    """(start, size, section, file) of each code input section in the link map."""
    sections = []
    pending = None
    for line in open(mapfile, errors="replace"):
        m = re.match(r"^ (\.text\S*)\s*$", line)
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^ (\.text\S*)?\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and (m.group(1) or pending):
            start, size = int(m.group(2), 16), int(m.group(3), 16)
            if size and start:
                sections.append((start, size, m.group(1) or pending, m.group(4).strip()))
        pending = None
    sections.sort()
    return sections


def pattern(section, file):
    if section != ".text":
        return f"*({section})"
    # A whole object's code (an assembly or C member of an archive, the C
    # start files): named by archive and member, e.g.
    # *libstdc++.a:eh_alloc.o(.text), or by file, e.g. */Scrt1.o(.text).
    m = re.match(r"^.*/([^/()]+\.a)\(([^()]+)\)$", file)
    if m:
        return f"*{m.group(1)}:{m.group(2)}(.text)"
    m = re.match(r"^.*/([^/()]+\.o)$", file)
    return f"*/{m.group(1)}(.text)" if m else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-text-order"))
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()

    program, mapfile = build(os.path.abspath(args.build))
    ran = set()
    with tempfile.TemporaryDirectory(prefix="twinsift-text-order.") as tmp:
        corpus = os.path.join(tmp, "corpus")
        make_corpus(corpus)
        for i, folder in enumerate([corpus] + args.folders):
            for mode in ("--quiet", "--json"):
                out = os.path.join(tmp, f"callgrind.{i}{mode}")
                run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + out, program,
                     "dupes", "--hidden", mode, folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                ran |= executed_functions(out, os.path.realpath(program))

    addresses = symbol_addresses(program)
    starts = set()
    for name in ran:
        if name in addresses:
            starts.add(addresses[name])
        elif re.match(r"^0x[0-9a-f]+$", name):  # no symbol of a size: its address in the file
            starts.add(int(name, 16))
    sections = input_sections(mapfile)
    chosen = {}
    keys = [s[0] for s in sections]
    for address in starts:
        k = bisect.bisect_right(keys, address) - 1
        if k >= 0 and sections[k][0] <= address < sections[k][0] + sections[k][1]:
            start, size, section, file = sections[k]
            p = pattern(section, file)
            if p:
                chosen[p] = (file, section)

    # The C start files' code runs in every process; valgrind does not always
    # name it in a way that finds it.
    for start_file in ("Scrt1.o", "crtbeginS.o"):
        chosen.setdefault(f"*/{start_file}(.text)", ("", start_file))
    lines = sorted(chosen, key=lambda p: (chosen[p][0], chosen[p][1]))
    with open(OUTPUT, "w") as f:
        f.write("/* The code a duplicate search runs, together at the start of twinsift-cli's\n"
                "   text. Generated by tools/search-text-order.py; rerun it rather than edit. */\n")
        f.write("SECTIONS\n{\n  .text.search :\n  {\n")
        for p in lines:
            f.write(f"    {p}\n")
        f.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"{OUTPUT}: {len(lines)} sections of {len(ran)} functions", file=sys.stderr)


if __name__ == "__main__":
    main()
