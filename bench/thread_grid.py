#!/usr/bin/env python3
"""Whole runs of korvab, by default against --threads 1, over a grid of decks: 1,000, 5,000 and 20,000
points x 1, 10 and 143 periods x 1 and 5 damping ratios, and the empty deck (NEQ = 0). The decks are
made here, in a scratch folder: the record is oscillator_bench.cpp's 20,000-point `Record` (the first
N points of it), written in (8F10.6) as its PrepareRunDirectory writes it; 10 periods are log-spaced
from 0.01 to 20 s, 143 the standard set (FREQ.DAT); the ratios 0.05, or 0, 0.02, 0.05, 0.10, 0.20.

Each round runs every deck under both variants in a random order (each run `--repeat` times, the
median kept); a deck's figure is the median over the rounds of the round's ratio variant / base.

    bench/thread_grid.py build/korvab                       # default against --threads 1
    bench/thread_grid.py --env KORVAB_THREAD_STEPS=0 build/korvab   # every motion on the workers
    bench/thread_grid.py --hundred build-busy/korvab        # and the 100-motion deck's busy share

--hundred also runs the deck of 100 copies of the 20,000-point motion (143 periods, 5 ratios) with the
default threads; with a program built with -DKORVAB_BUSY_COUNT=ON it gives the workers' time inside
jobs over workers x wall (the pool's own count, active waiting excluded).
"""

import argparse
import math
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
FREQ_DAT = os.path.join(HERE, "..", "tests", "decks", "reference", "elcentro_as_it_stands", "FREQ.DAT")
NPOINTS = 20000
DT = 0.01


def record_values():
    """The bench's Record in g, as PrepareRunDirectory writes it: ACC[k] (a float, cm/s2) / 981."""
    seed = 12345
    out = []
    for k in range(1, NPOINTS + 1):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        noise = ((seed >> 8) & 0xFFFF) / 65536.0 - 0.5
        t = float(np.float32(k - 1) * np.float32(DT))  # (k - 1) * DT in float, as the bench has it
        g = 0.3 * math.exp(-0.02 * t) * (math.sin(6.1 * t) + 0.5 * math.sin(17.3 * t)) + 0.05 * noise
        out.append(float(np.float32(g * 981.0)) / 981.0)
    return out


def option_card(title, res, neq):
    return f"{title:<60} {res}   {' '}{0:2d}       {neq:5d}\n"


def motion_text(values, npts, name):
    lines = [f"{name:<60}{'(8F10.6)':<15}{'':5}\n", f"{npts:5d}{0:5d}{DT:10.2f}{'BENCH':<20}\n", "\n"]
    for k in range(0, npts, 8):
        lines.append("".join(f"{v:10.6f}" for v in values[k:k + 8]) + "\n")
    return "".join(lines)


def ratios_line(n):
    return "1 0.05\n" if n == 1 else "5 0.0 0.02 0.05 0.1 0.2\n"


def periods_text(n):
    if n == 143:
        return ""  # the standard set, from FREQ.DAT
    if n == 1:
        return "1 1.0\n"
    per = [0.01 * 2000.0 ** (k / (n - 1)) for k in range(n)]
    return f"{n} " + " ".join(f"{p:.6g}" for p in per) + "\n"


def make_decks(folder, values, hundred):
    decks = {}
    shutil.copy(FREQ_DAT, os.path.join(folder, "FREQ.DAT"))

    def write(name, text):
        with open(os.path.join(folder, name + ".inp"), "w") as f:
            f.write(text)
        decks[name] = name + ".inp"

    write("empty", option_card("EMPTY DECK", "U", 0) + "1 0.05\n" + "1 1.0\n")
    for npts in (1000, 5000, 20000):
        for nper in (1, 10, 143):
            for nratio in (1, 5):
                res = " " if nper == 143 else "U"
                text = option_card(f"GRID {npts} POINTS", res, 1) + ratios_line(nratio) + periods_text(nper)
                write(f"p{npts}_n{nper}_d{nratio}", text + motion_text(values, npts, "SYNTHETIC"))
    if hundred:
        motion = motion_text(values, NPOINTS, "SYNTHETIC 20000 POINTS")
        write("hundred", option_card("ONE HUNDRED MOTIONS", " ", 100) + ratios_line(5) + motion * 100)
    return decks


def run_once(program, folder, deck, extra, env):
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(program, [program, *extra, deck, "report.lst"], env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
        _, status = os.waitpid(pid, 0)
        took = time.perf_counter() - start
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"thread_grid: {program} {deck} ended with status {os.waitstatus_to_exitcode(status)}")
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each variant per round (median)")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the variant's runs")
    parser.add_argument("--base", default="--threads 1", help="the base variant's options")
    parser.add_argument("--filter", default="", help="only the decks whose name holds this")
    parser.add_argument("--hundred", action="store_true")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    random.seed(args.seed)
    print(f"load: {open('/proc/loadavg').read().split()[:3]}, {os.cpu_count()} processors", file=sys.stderr)

    folder = tempfile.mkdtemp(prefix="thread_grid.")
    try:
        os.chdir(folder)
        decks = make_decks(folder, record_values(), args.hundred)
        env = {k: v for k, v in os.environ.items() if not k.startswith("KORVAB_")}
        variant_env = dict(env, **dict(e.split("=", 1) for e in args.env))
        variants = {"base": (args.base.split(), env), "variant": ([], variant_env)}
        names = [n for n in decks if n != "hundred" and args.filter in n]
        times = {n: {"base": [], "variant": []} for n in names}
        for r in range(args.rounds):
            order = [(n, v) for n in names for v in variants]
            random.shuffle(order)
            for n, v in order:
                extra, e = variants[v]
                times[n][v].append(statistics.median(run_once(program, folder, decks[n], extra, e)
                                                     for _ in range(args.repeat)))
            print(f"round {r + 1} of {args.rounds}", file=sys.stderr)
        print(f"{'deck':16} {'base ms':>9} {'variant ms':>11} {'median ratio':>13}")
        worst = 0.0
        for n in names:
            base, var = times[n]["base"], times[n]["variant"]
            ratio = statistics.median(y / x for x, y in zip(base, var))
            worst = max(worst, ratio)
            print(f"{n:16} {statistics.median(base) * 1e3:9.2f} {statistics.median(var) * 1e3:11.2f} {ratio:13.3f}")
        print(f"largest median ratio: {worst:.3f}")
        if args.hundred:
            report = os.path.join(folder, "busy.txt")
            walls = []
            for _ in range(3):
                walls.append(run_once(program, folder, decks["hundred"], [], dict(variant_env, KORVAB_BUSY_REPORT=report)))
            print(f"hundred: wall {statistics.median(walls) * 1e3:.1f} ms (median of 3)")
            if os.path.exists(report):
                f = open(report).read().split()
                fig = dict(zip(f[0::2], f[1::2]))
                threads, wall = int(fig["threads"]), float(fig["wall"])
                workers, caller = float(fig["workers"]), float(fig["caller"])
                if threads > 1 and wall > 0:
                    print(f"hundred: {threads} threads, wall {wall * 1e3:.1f} ms in the pool's count; workers busy "
                          f"{workers / ((threads - 1) * wall) * 100:.1f} % of workers x wall; all threads "
                          f"{(workers + caller) / (threads * wall) * 100:.1f} % of threads x wall")
            else:
                print("hundred: no busy figures (a program built without KORVAB_BUSY_COUNT)")
    finally:
        os.chdir("/")
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
