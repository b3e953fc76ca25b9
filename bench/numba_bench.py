"""korvab.spectra(precision="double") on every thread against a numba prange loop of the plain double
recurrence over the oscillators, run by hand (never by ctest or CI):

    apt-get install python3-numba          # Debian's numba (with its OpenMP and workqueue layers)
    /usr/bin/python3 bench/numba_bench.py [--build build] [--rounds 7]

The numba loop is the recurrence most Python spectrum code compiles: for each oscillator (prange over
periods x damping ratios), the textbook transition matrices of a ground acceleration linear over the
step, one step per interval, the peaks of |x|, |x'| and |x'' + a| at the points; compiled with
fastmath=False, the compile time left out (one call before the timing). Each contender runs in a
process of its own: korvab, and numba under each threading layer it has (omp, workqueue); the faster
layer at each size is the one compared. Two sizes: a 20,000-point record at 143 periods x 5 damping
ratios, and El Centro (1,560 points at 0.02 s) at the same periods and ratios. korvab also computes
the peaks between the points, which the numba loop does not.

The machine may be shared: each figure is the best of its rounds, and the load is printed.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
DAMPING = [0.0, 0.02, 0.05, 0.1, 0.2]


def synthetic():
    """A 20,000-point record at 0.01 s, in g: decaying sinusoids under an envelope (as
    bench/precise_bench.cpp's, in g)."""
    t = np.arange(20000) * 0.01
    envelope = t * np.exp(-t / 40.0) / 40.0
    cm = 300.0 * envelope * (np.sin(2.1 * t) + 0.7 * np.sin(7.3 * t + 1.0) + 0.5 * np.sin(19.0 * t + 2.0)
                             + 0.3 * np.sin(41.0 * t))
    return cm / 981.0, 0.01


def elcentro():
    path = ROOT.parent / "shared" / "data" / "elcentro_ns.txt"
    if not path.exists():
        path = ROOT / "examples" / "elcentro" / "elcentro_ns.txt"
    return np.loadtxt(path), 0.02


RECORDS = {"20000": synthetic, "elcentro": elcentro}


def standard_periods():
    with open(ROOT / "data" / "FREQ.DAT") as f:
        return 1.0 / np.array([float(v) for v in f.read().split()])


def run_korvab(name, rounds, build):
    sys.path.insert(0, os.path.join(build, "python"))
    import korvab

    acc, dt = RECORDS[name]()
    periods = standard_periods()
    korvab.spectra(acc, dt, damping=DAMPING, periods=periods, precision="double")
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        korvab.spectra(acc, dt, damping=DAMPING, periods=periods, precision="double")
        best = min(best, time.perf_counter() - start)
    return {"seconds": best, "threads": os.cpu_count()}


def run_numba(name, rounds, layer):
    os.environ["NUMBA_THREADING_LAYER"] = layer
    import numba

    @numba.njit(parallel=True, fastmath=False)
    def spectra(acc, dt, periods, damping):
        n = acc.shape[0]
        count = periods.shape[0] * damping.shape[0]
        out = np.zeros((count, 3))
        for j in numba.prange(count):
            T = periods[j % periods.shape[0]]
            z = damping[j // periods.shape[0]]
            w = 2.0 * np.pi / T
            s1 = np.sqrt(1.0 - z * z)
            wd = w * s1
            e = np.exp(-z * w * dt)
            s, c = np.sin(wd * dt), np.cos(wd * dt)
            a11 = e * (z / s1 * s + c)
            a12 = e * s / wd
            a21 = -w / s1 * e * s
            a22 = e * (c - z / s1 * s)
            t1 = (2.0 * z * z - 1.0) / (w * w * dt)
            t2 = 2.0 * z / (w ** 3 * dt)
            b11 = e * ((t1 + z / w) * s / wd + (t2 + 1.0 / w ** 2) * c) - t2
            b12 = -e * (t1 * s / wd + t2 * c) - 1.0 / w ** 2 + t2
            b21 = -(a11 - 1.0) / (w * w * dt) - a12
            b22 = -b21 - a12
            x = 0.0
            v = 0.0
            rd = 0.0
            rv = 0.0
            aa = 0.0
            for i in range(n - 1):
                a0 = acc[i]
                a1 = acc[i + 1]
                x1 = a11 * x + a12 * v + b11 * a0 + b12 * a1
                v1 = a21 * x + a22 * v + b21 * a0 + b22 * a1
                x = x1
                v = v1
                rd = max(rd, abs(x))
                rv = max(rv, abs(v))
                aa = max(aa, abs(2.0 * z * w * v + w * w * x))
            out[j, 0] = rd
            out[j, 1] = rv
            out[j, 2] = aa
        return out

    g, dt = RECORDS[name]()
    acc = np.ascontiguousarray(g * 981.0)
    periods = standard_periods()
    damping = np.array(DAMPING)
    spectra(acc, dt, periods, damping)  # compiles
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        spectra(acc, dt, periods, damping)
        best = min(best, time.perf_counter() - start)
    return {"seconds": best, "layer": numba.threading_layer(), "threads": numba.get_num_threads()}


def child(args):
    try:
        if args.contender == "korvab":
            result = run_korvab(args.record, args.rounds, args.build)
        else:
            result = run_numba(args.record, args.rounds, args.contender)
    except Exception as error:  # a threading layer this numba lacks, or no numba at all
        result = {"error": f"{type(error).__name__}: {error}"}
    print(json.dumps(result))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--contender", help=argparse.SUPPRESS)
    parser.add_argument("--record", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child(args)
        return 0
    try:
        import numba  # noqa: F401
    except ImportError:
        print("numba_bench: numba is not installed (apt-get install python3-numba)", file=sys.stderr)
        return 2
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} processors; best of {args.rounds} rounds")
    for name in RECORDS:
        results = {}
        for contender in ("korvab", "omp", "workqueue"):
            out = subprocess.run([sys.executable, __file__, "--child", "--contender", contender, "--record", name,
                                  "--rounds", str(args.rounds), "--build", args.build],
                                 capture_output=True, text=True, check=False)
            lines = out.stdout.strip().splitlines()
            results[contender] = json.loads(lines[-1]) if lines else {"error": out.stderr.strip()[-300:]}
        for contender, r in results.items():
            if "error" in r:
                print(f"{name:9} {contender:10} unavailable: {r['error']}")
            else:
                extra = f" (layer {r['layer']})" if "layer" in r else ""
                print(f"{name:9} {contender:10} {r['seconds'] * 1e3:9.2f} ms on {r['threads']} threads{extra}")
        layers = [r["seconds"] for c, r in results.items() if c != "korvab" and "error" not in r]
        if layers and "error" not in results["korvab"]:
            print(f"{name:9} korvab / fastest numba layer: {results['korvab']['seconds'] / min(layers):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
