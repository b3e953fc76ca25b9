#!/usr/bin/env python3
"""Whole-process times of two builds of korvab, run in the same session, interleaved.

    bench/compare_builds.py BASE/korvab NEW/korvab [--repetitions 20] [--runs 10]

Two decks, each in a scratch folder of its own: "empty" (the option card and the damping list with
NEQ 0: start-up, the standard period set and the option listing, no motion) and "elcentro" (the
example in examples/elcentro). A repetition runs each program --runs times, in pairs of one run of
each (which goes first alternates), so that the two runs of a pair see the machine alike: its ratio
is the median over its pairs of the new build's time over the base build's. The figure is the median
of that ratio over the repetitions (below 1: the new build is faster). Every process is spawned with
the default thread count, output to /dev/null. On a loaded machine compare a build with a copy of
itself first: the spread of that figure about 1 is what the comparison can resolve.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ELCENTRO = os.path.join(ROOT, "examples", "elcentro")

EMPTY_DECK = "%-60s  %c %c 0%12d\n5 0.0 0.02 0.05 0.1 0.2\n" % ("NO MOTION", " ", " ", 0)


def prepare(folder):
    """The two decks' folders under `folder`: {name: (directory, arguments)}."""
    decks = {}
    empty = os.path.join(folder, "empty")
    os.mkdir(empty)
    shutil.copy(os.path.join(ELCENTRO, "FREQ.DAT"), empty)
    with open(os.path.join(empty, "empty.inp"), "w") as f:
        f.write(EMPTY_DECK)
    decks["empty"] = (empty, ["empty.inp", "empty.lst"])
    elcentro = os.path.join(folder, "elcentro")
    shutil.copytree(ELCENTRO, elcentro)
    decks["elcentro"] = (elcentro, ["elcentro.inp", "elcentro.lst"])
    return decks


def run_once(program, directory, args):
    """Seconds one process takes from spawn to exit; the run must end with status 0."""
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        cwd = os.getcwd()
        os.chdir(directory)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(program, [program] + args, os.environ,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
            _, status = os.waitpid(pid, 0)
            took = time.perf_counter() - start
        finally:
            os.chdir(cwd)
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed in %s (status %d)" % (program, directory, os.waitstatus_to_exitcode(status)))
    return took


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base")
    parser.add_argument("new")
    parser.add_argument("--repetitions", type=int, default=20)
    parser.add_argument("--runs", type=int, default=10, help="runs of each build in a repetition")
    options = parser.parse_args()
    base, new = os.path.abspath(options.base), os.path.abspath(options.new)
    with tempfile.TemporaryDirectory(prefix="korvab-compare-") as folder:
        decks = prepare(folder)
        for name, (directory, args) in decks.items():
            for program in (base, new):  # warm the page cache and the file system
                run_once(program, directory, args)
            ratios, base_ms, new_ms = [], [], []
            for _ in range(options.repetitions):
                times = {base: [], new: []}
                pairs = []
                for run in range(options.runs):
                    for program in (base, new) if run % 2 == 0 else (new, base):
                        times[program].append(run_once(program, directory, args))
                    pairs.append(times[new][-1] / times[base][-1])
                ratios.append(statistics.median(pairs))
                base_ms.append(statistics.median(times[base]) * 1e3)
                new_ms.append(statistics.median(times[new]) * 1e3)
            print("%-9s base %.3f ms  new %.3f ms  ratio new/base: median %.4f (min %.4f, max %.4f) over %d repetitions"
                  % (name, statistics.median(base_ms), statistics.median(new_ms), statistics.median(ratios),
                     min(ratios), max(ratios), options.repetitions))


if __name__ == "__main__":
    main()
