#!/usr/bin/env python3
"""Whole-process times of korvab against the reference program (bench/reference.c) on the decks of
bench/make_decks.py: in every round each deck is run by korvab (all threads), by korvab --threads 1
and by the reference, in a random order, and the per-round ratios to the reference are kept; the
table gives each one's median time and the median of the per-round ratios (the machine's speed drifts
from one second to the next, so ratios are taken within a round).

    bench/deck_vs_reference.py --korvab build/korvab --reference build/reference [--rounds 21]
        [--decks elcentro,small1k] [--extra NAME=PATH ...]

--extra adds another korvab build (all threads and --threads 1), for example the one before a change.
"""

import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_decks  # noqa: E402


def run(args, cwd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} in {cwd}: status {done.returncode}")
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--korvab", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--decks", default="elcentro,small1k,p10_20k,std20k,m100")
    parser.add_argument("--extra", action="append", default=[], help="NAME=PATH of another korvab")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    programs = {"korvab": os.path.abspath(args.korvab)}
    for extra in args.extra:
        name, _, path = extra.partition("=")
        programs[name] = os.path.abspath(path)
    reference = os.path.abspath(args.reference)
    rng = random.Random(args.seed)
    with tempfile.TemporaryDirectory() as scratch:
        decks = make_decks.write_all(scratch)
        chosen = args.decks.split(",")
        variants = [("reference", lambda deck: [reference, os.path.basename(deck), "ref.out"])]
        for name, path in programs.items():
            variants.append((name, lambda deck, p=path: [p, os.path.basename(deck), "k.lst"]))
            variants.append((name + " -t1", lambda deck, p=path: [p, "--threads", "1", os.path.basename(deck), "k.lst"]))
        times = {(d, v): [] for d in chosen for v, _ in variants}
        cpu = {(d, v): [] for d in chosen for v, _ in variants}
        for _ in range(args.rounds):
            for d in chosen:
                order = list(variants)
                rng.shuffle(order)
                for v, make in order:
                    wall, used = run(make(decks[d]), os.path.dirname(decks[d]))
                    times[(d, v)].append(wall)
                    cpu[(d, v)].append(used)
        print(f"{'deck':10} {'variant':16} {'median ms':>10} {'cpu ms':>8} {'/ reference':>12}")
        for d in chosen:
            for v, _ in variants:
                ratios = [a / b for a, b in zip(times[(d, v)], times[(d, "reference")])]
                print(f"{d:10} {v:16} {1e3 * statistics.median(times[(d, v)]):10.2f} "
                      f"{1e3 * statistics.median(cpu[(d, v)]):8.2f} {statistics.median(ratios):12.3f}")


if __name__ == "__main__":
    main()
