#!/usr/bin/env python3
"""Compares two variants of the benchmarks on a machine whose speed drifts: runs each variant's
korvab_bench in turn, in a random order within each repetition, and reports every benchmark's
median time per variant and the median over the repetitions of the ratio B / A.

A variant is NAME=BENCH, optionally followed by environment settings after commas:
    bench/interleave.py --repetitions 20 --filter 'FastStandardSetStep|ThreadedRunStep' \\
        avx2=build/korvab_bench,KORVAB_KERNEL=avx2 avx512=build/korvab_bench,KORVAB_KERNEL=avx512
    bench/interleave.py --filter 'WholeRun(Fast|ElCentro)' before=../old/build/korvab_bench after=build/korvab_bench
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys


def variant(text):
    name, _, rest = text.partition("=")
    bench, *settings = rest.split(",")
    env = dict(s.split("=", 1) for s in settings)
    return name, bench, env


def run(bench, env, pattern):
    out = subprocess.run([bench, f"--benchmark_filter={pattern}", "--benchmark_format=json"],
                         env={**os.environ, **env}, check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["real_time"] for b in json.loads(out)["benchmarks"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repetitions", type=int, default=20)
    parser.add_argument("--filter", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("variants", nargs=2, type=variant)
    args = parser.parse_args()
    random.seed(args.seed)
    times = {name: [] for name, _, _ in args.variants}
    for r in range(args.repetitions):
        order = list(args.variants)
        random.shuffle(order)
        for name, bench, env in order:
            times[name].append(run(bench, env, args.filter))
        print(f"repetition {r + 1} of {args.repetitions}", file=sys.stderr)
    (a, _, _), (b, _, _) = args.variants
    print(f"{'benchmark':40} {a + ' median':>14} {b + ' median':>14} {'median ' + b + '/' + a:>16}")
    for bench in times[a][0]:
        ta = [t[bench] for t in times[a]]
        tb = [t[bench] for t in times[b]]
        ratio = statistics.median(y / x for x, y in zip(ta, tb))
        print(f"{bench:40} {statistics.median(ta):14.3f} {statistics.median(tb):14.3f} {ratio:16.4f}")


if __name__ == "__main__":
    main()
