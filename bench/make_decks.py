#!/usr/bin/env python3
"""Writes the decks of the whole-process comparison with the reference program (bench/reference.c)
into a directory, each in a folder of its own with FREQ.DAT beside it:

    elcentro     examples/elcentro as it stands (1,560 points, 143 periods, 5 damping ratios)
    std20k       the bench's 20,000-point record, the 143 standard periods, 5 damping ratios
    small1k      its first 1,000 points, 10 periods log-spaced from 0.01 to 20 s, damping 0.05
    p10_20k      the 20,000 points, the 10 periods, 5 damping ratios
    m100         100 copies of the std20k motion in one deck

The 20,000-point record is the one of bench/oscillator_bench.cpp (`Record`), written in (8F10.6) as
its PrepareRunDirectory writes it. write_deck() makes any other deck of that record.

    bench/make_decks.py OUTDIR
"""

import math
import os
import shutil
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
DAMPING5 = (0.0, 0.02, 0.05, 0.1, 0.2)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def bench_record(npoints=20000, dt=0.01):
    """The bench's record in g as the deck writes it: ACC = float(g * 981), written as ACC / 981."""
    seed = 12345
    out = []
    for k in range(1, npoints + 1):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        noise = ((seed >> 8) & 0xFFFF) / 65536.0 - 0.5
        t = (k - 1) * dt
        g = 0.3 * math.exp(-0.02 * t) * (math.sin(6.1 * t) + 0.5 * math.sin(17.3 * t)) + 0.05 * noise
        out.append(f32(g * 981.0) / 981.0)
    return out


def log_periods(count, first=0.01, last=20.0):
    return [first * (last / first) ** (k / (count - 1)) for k in range(count)] if count > 1 else [first]


def write_deck(folder, values, *, periods=None, damping=DAMPING5, motions=1, dt=0.01, title="BENCHMARK RUN"):
    """A deck of `motions` copies of `values` (g, written (8F10.6) in the deck) at step dt; periods None
    for the standard set, else a user list. FREQ.DAT is copied beside it. Returns the deck's path."""
    os.makedirs(folder, exist_ok=True)
    shutil.copy(os.path.join(SOURCE, "tests/decks/reference/elcentro_as_it_stands/FREQ.DAT"), folder)
    path = os.path.join(folder, "bench.inp")
    body = []
    for k, v in enumerate(values, 1):
        body.append("%10.6f" % v)
        if k % 8 == 0 or k == len(values):
            body.append("\n")
    body = "".join(body)
    with open(path, "w") as deck:
        deck.write("%-60s %c   %c%2d%7s%5d\n" % (title, "U" if periods else " ", " ", 0, "", motions))
        deck.write(" ".join([str(len(damping))] + ["%g" % d for d in damping]) + "\n")
        if periods:
            deck.write("%d\n" % len(periods))
            for j in range(0, len(periods), 5):
                deck.write(" ".join("%.6g" % p for p in periods[j:j + 5]) + "\n")
        for m in range(motions):
            deck.write("%-60s%-15s%5s\n" % ("SYNTHETIC %d POINTS" % len(values), "(8F10.6)", ""))
            deck.write("%5d%5d%10.2f%-20s\n" % (len(values), 0, dt, "BENCH"))
            deck.write("\n")
            deck.write(body)
    return path


def write_all(outdir):
    record = bench_record()
    decks = {}
    elcentro = os.path.join(outdir, "elcentro")
    os.makedirs(elcentro, exist_ok=True)
    for name in ("FREQ.DAT", "elcentro.dat", "elcentro.inp"):
        shutil.copy(os.path.join(SOURCE, "examples/elcentro", name), elcentro)
    decks["elcentro"] = os.path.join(elcentro, "elcentro.inp")
    decks["std20k"] = write_deck(os.path.join(outdir, "std20k"), record)
    decks["small1k"] = write_deck(os.path.join(outdir, "small1k"), record[:1000], periods=log_periods(10),
                                  damping=(0.05,))
    decks["p10_20k"] = write_deck(os.path.join(outdir, "p10_20k"), record, periods=log_periods(10))
    decks["m100"] = write_deck(os.path.join(outdir, "m100"), record, motions=100)
    return decks


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, path in write_all(sys.argv[1]).items():
        print(name, path)
