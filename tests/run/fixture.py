#!/usr/bin/env python3
"""Writes a small PAF 2 database for the terminal tests.

usage: fixture.py DIR worked|hundred
  worked   NAME, Adams, Brown, Smith, Young with known uses
  hundred  NAME and 99 further names, each used once
"""
import os
import struct
import sys

IND_FIELDS = [0, 2, 4, 6, 8, 15, 17, 19, 21, 27, 29, 31, 33, 39, 41, 43, 45, 51, 53, 55, 57, 62, 67, 72]


def header(size, count):
    h = bytearray(b" " * size)
    digits = str(count).encode()
    h[1:1 + len(digits)] = digits
    h[11:12] = b"0"
    return bytes(h)


def write(directory, names, individuals):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "NAME2.DAT"), "wb") as f:
        f.write(header(21, len(names)))
        for n in names:
            f.write(b"\0\0" + n.encode("latin-1").ljust(17, b"\0") + b"\0\0")
    with open(os.path.join(directory, "INDIV2.DAT"), "wb") as f:
        f.write(header(92, len(individuals)))
        for refs in individuals:
            rec = bytearray(92)
            rec[10] = 0x20
            for offset, value in zip(IND_FIELDS, refs):
                rec[offset:offset + 2] = struct.pack("<H", value)
            f.write(bytes(rec))
    with open(os.path.join(directory, "MARR2.DAT"), "wb") as f:
        f.write(header(28, 0))


def main():
    directory, kind = sys.argv[1], sys.argv[2]
    if kind == "worked":
        write(directory, ["NAME", "Adams", "Brown", "Smith", "Young"],
              [[1, 3, 4], [1, 3, 4], [1, 3, 5], [0, 3], [3, 2]])
    else:
        names = ["NAME"] + ["Name%03d" % k for k in range(2, 101)]
        write(directory, names, [[k] for k in range(1, 101)])


main()
