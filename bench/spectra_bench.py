#!/usr/bin/env python3
"""Speed of korvab-spectra on folders of records against the peers' way of doing it, run by hand
(never by ctest):

    /usr/bin/python3 bench/spectra_bench.py [--build build] [--rounds 5] [--jobs 15] [--work DIR]
                                            [--spectra KORVAB_SPECTRA] [--scaling]

The folders, written here as two-column files (time in s, acceleration in g):
  long   200 records of 20,000 points at 0.01 s: the record of bench/oscillator_bench.cpp scaled by
         1 + k/1000 (k = 1 ... 200);
  short  2,000 records of 1,560 points at 0.02 s: El Centro (examples/elcentro) scaled the same way;
  and, for the memory, long20 (the first 20 of long) and short200 (the first 200 of short).
Each folder is computed at the 143 standard periods and 5 damping ratios (0, 0.02, 0.05, 0.1, 0.2):
  korvab  `korvab-spectra --units g --damping ... DIR -o FILE`, one process, in double precision;
  peer    build/peer_spectra (bench/peer_spectra.c: the plain scalar double recurrence, -O2) as one
          process per record, `--jobs` at a time (`xargs -P`), each writing its table (%.17g).
The rounds interleave the contenders in a random order; the figures are medians, and the ratio
korvab / peer is the median of each round's ratio. Printed: the times, the ratios, the time per
point and per oscillator interval of each folder, and the peak resident memory (korvab's process;
the largest peer process). Without build/korvab-spectra the peers alone are timed, and the script
says so.

--scaling also times both on the long folder on 1, 2, 4, 8 and every processor (taskset), the peers
`xargs -P` that many: the scaling to give on a machine with fewer than 15 processors.
"""

import argparse
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
PEAK_MEMORY = None  # build/peak_memory
DAMPING = "0,0.02,0.05,0.1,0.2"
RATIOS = 5


def long_record():
    """The synthetic 20,000-point record of bench/oscillator_bench.cpp, in g (double), at 0.01 s."""
    seed = np.empty(20000, dtype=np.uint64)
    s = 12345
    for i in range(seed.size):
        s = (s * 1103515245 + 12345) & 0xFFFFFFFF
        seed[i] = s
    noise = ((seed >> np.uint64(8)) & np.uint64(0xFFFF)) / 65536.0 - 0.5
    t = np.arange(seed.size) * 0.01
    return 0.3 * np.exp(-0.02 * t) * (np.sin(6.1 * t) + 0.5 * np.sin(17.3 * t)) + 0.05 * noise, 0.01


def elcentro():
    """El Centro 1940 NS of examples/elcentro, in g, at 0.02 s: 1,560 points."""
    values = []
    for line in (ROOT / "examples" / "elcentro" / "elcentro.dat").read_text().splitlines():
        if not line.startswith("#"):
            values += [float(line[i:i + 10]) for i in range(0, len(line) - 9, 10)]
    return np.array(values[:1560]), 0.02


def write_folder(folder, acc, dt, count):
    """count records of acc scaled by 1 + k/1000, k = 1 ... count, as lines of a time and a value."""
    folder.mkdir(parents=True, exist_ok=True)
    times = [f"{k * dt:.2f} " for k in range(acc.size)]
    for k in range(1, count + 1):
        scaled = acc * (1 + k / 1000)
        text = "".join(t + f"{v:.9g}\n" for t, v in zip(times, scaled))
        (folder / f"rec{k:04d}.txt").write_text(text)


def standard_periods():
    """The standard 143 periods (s), shortest first, from data/FREQ.DAT."""
    frequencies = [float(w) for w in (ROOT / "data" / "FREQ.DAT").read_text().split()[:143]]
    return [1.0 / f for f in reversed(frequencies)]


def run(args, cpus=None):
    """Runs a command through build/peak_memory; returns its wall time (s) and peak resident memory
    (MiB: of the process, or of the largest of the processes it waited for)."""
    if cpus is not None:
        allowed = sorted(os.sched_getaffinity(0))[:cpus]
        args = ["taskset", "-c", ",".join(map(str, allowed)), *args]
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run([str(PEAK_MEMORY), peak.name, *args], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
        if done.returncode != 0:
            error = done.stderr.decode(errors="replace").strip()[-2000:]
            sys.exit(f"{args[0]} ended with status {done.returncode}: {error}")
        return elapsed, int(peak.read()) / 1024.0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--spectra", help="the korvab-spectra to time (by default the build's)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=15)
    parser.add_argument("--work", help="where the folders are written (kept); by default a temporary folder")
    parser.add_argument("--scaling", action="store_true", help="also time on 1, 2, 4 ... processors")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    peer = build / "peer_spectra"
    command = pathlib.Path(args.spectra) if args.spectra else build / "korvab-spectra"
    global PEAK_MEMORY
    PEAK_MEMORY = build / "peak_memory"
    for tool in (peer, PEAK_MEMORY):
        if not tool.exists():
            sys.exit(f"{tool}: not built (cmake --build {build} --target {tool.name})")
    have_korvab = command.exists()
    if not have_korvab:
        print(f"{command}: not built: timing the peers alone")
    processors = len(os.sched_getaffinity(0))
    print(f"{processors} processors; peers {args.jobs} at a time; {args.rounds} rounds")

    work = pathlib.Path(args.work) if args.work else pathlib.Path(tempfile.mkdtemp(prefix="spectra_bench."))
    try:
        (long_acc, long_dt), (short_acc, short_dt) = long_record(), elcentro()
        folders = {"long": (long_acc, long_dt, 200), "short": (short_acc, short_dt, 2000),
                   "long20": (long_acc, long_dt, 20), "short200": (short_acc, short_dt, 200)}
        for name, (acc, dt, count) in folders.items():
            if not (work / name).is_dir() or len(os.listdir(work / name)) != count:
                write_folder(work / name, acc, dt, count)
        periods = work / "periods.txt"
        periods.write_text("".join(f"{p:.17g}\n" for p in standard_periods()))
        out = work / "out"

        def korvab(folder, cpus=None):
            return run([str(command), "--units", "g", "--damping", DAMPING, str(work / folder), "-o",
                        str(out / f"{folder}.csv")], cpus)

        def peers(folder, cpus=None):
            target = out / folder
            target.mkdir(parents=True, exist_ok=True)
            names = "\n".join(sorted(os.listdir(work / folder))) + "\n"
            names_file = out / f"{folder}.names"
            names_file.write_text(names)
            jobs = str(cpus or args.jobs)
            return run(["xargs", "-a", str(names_file), "-P", jobs, "-I{}", str(peer), str(periods), DAMPING,
                        f"{work / folder}/{{}}", f"{target}/{{}}"], cpus)

        out.mkdir(exist_ok=True)
        contenders = [("peer", "long"), ("peer", "short")]
        if have_korvab:
            contenders += [("korvab", "long"), ("korvab", "short")]
        times = {c: [] for c in contenders}
        memory = {c: 0.0 for c in contenders}
        rng = random.Random(args.seed)
        for _ in range(args.rounds):
            order = contenders[:]
            rng.shuffle(order)
            for who, folder in order:
                elapsed, rss = (korvab if who == "korvab" else peers)(folder)
                times[(who, folder)].append(elapsed)
                memory[(who, folder)] = max(memory[(who, folder)], rss)

        nper = len(standard_periods())
        print(f"\n{'':24s}{'median s':>10s}{'ns/point':>10s}{'ns/osc.int.':>12s}{'peak MiB':>10s}")
        for (who, folder), values in times.items():
            acc, _, count = folders[folder]
            points = count * acc.size
            intervals = count * (acc.size - 1) * nper * RATIOS
            m = statistics.median(values)
            label = f"{who} {folder} ({count} x {acc.size})"
            print(f"{label:24s}{m:10.3f}{m / points * 1e9:10.1f}{m / intervals * 1e9:12.3f}{memory[(who, folder)]:10.1f}")
        if have_korvab:
            print()
            for folder in ("long", "short"):
                ratios = [k / p for k, p in zip(times[("korvab", folder)], times[("peer", folder)])]
                print(f"korvab / peer, {folder}: {statistics.median(ratios):.3f} "
                      f"(rounds {min(ratios):.3f} to {max(ratios):.3f})")
            per_point = {f: statistics.median(times[("korvab", f)]) / (folders[f][2] * folders[f][0].size)
                         for f in ("long", "short")}
            print(f"korvab, time per point short / long: {per_point['short'] / per_point['long']:.3f}")
            # The memory against the number of records, at one length.
            for small, large in (("long20", "long"), ("short200", "short")):
                _, rss = korvab(small)
                print(f"korvab peak MiB, {folders[small][2]} records: {rss:.1f}; {folders[large][2]} records: "
                      f"{memory[('korvab', large)]:.1f} ({folders[small][0].size} points each)")

        if args.scaling:
            print("\nscaling on the long folder (median of the rounds, s):")
            counts = sorted({1, processors} | {c for c in (2, 4, 8) if c < processors})
            for cpus in counts:
                row = {}
                for who in (("korvab", "peer") if have_korvab else ("peer",)):
                    row[who] = statistics.median((korvab if who == "korvab" else peers)("long", cpus)[0]
                                                 for _ in range(max(1, args.rounds // 2)))
                print(f"  {cpus:3d} processors: " + ", ".join(f"{w} {t:.3f}" for w, t in row.items())
                      + (f", ratio {row['korvab'] / row['peer']:.3f}" if have_korvab else ""))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
