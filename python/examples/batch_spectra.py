"""Response spectra of a folder of records on a Dask cluster, gathered into one table.

    python3 batch_spectra.py RECORDS TABLE.csv [--damping 0.02,0.05] [--workers 2]
                             [--dt STEP] [--units g|cm/s2|m/s2] [--skip-unreadable]
                             [--precision double|program]
    python3 batch_spectra.py RECORDS TABLE.csv --scheduler tcp://HOST:8786
    python3 batch_spectra.py RECORDS TABLE.csv --scheduler-file scheduler.json

Every file of the folder RECORDS (hidden files left out) is a record as korvab.read_record reads it:
PEER NGA-West2 .AT2, COSMOS Volume 1 or 2, USGS SMC, or plain columns of values (with --dt) or of
times and values; --units names the units of files that do not say them. A file that is not a record
ends the batch with its message, or with --skip-unreadable is named on standard error
("FILE: skipped: REASON") and left out.

Each record is one task: its spectra at the standard 143 periods and the damping ratios asked for,
returned to the client as the arrays of a korvab.Spectra. The table has one row per record, damping
ratio and period: record (the file's name), damping, period, rd (cm), rv and prv (cm/s), aa and paa
(g), ratio, t_rd, t_rv and t_aa (s), and the record's pga_g (g) and t_pga (s). --precision double
(the default) computes in double precision, program gives the korvab program's float32 values. Every
real is written as the shortest decimal that reads back to the same value of its own type (float64,
or float32 as korvab --csv writes them).

Without --scheduler or --scheduler-file the script starts a local cluster of worker processes; with
one, it connects to a cluster started by Dask's own tools (see docs/python.md: on Slurm, a scheduler
and workers started by srun). The code is the same either way.
"""

import argparse
import csv
import logging
import pathlib
import re
import sys

COLUMNS = ("record", "damping", "period", "rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa",
           "pga_g", "t_pga")
VALUES = ("rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa")


def record_spectra(path, damping, dt=None, units=None, precision="double"):
    """The spectra of one record file, or the message that says why it is not a record (the file's
    name first): runs on a worker. One thread a task: the cluster's workers run the tasks side by
    side."""
    import korvab
    try:
        r = korvab.read_record(path, dt=dt, units=units)
    except (OSError, ValueError) as e:
        return str(e)
    if r.units not in ("g", "cm/s2", "m/s2"):
        return f"{path}: the file does not say its units: give --units"
    return korvab.spectra(r, damping=damping, threads=1, precision=precision)


def batch(records, damping, client, dt=None, units=None, skip_unreadable=False, precision="double"):
    """Maps record_spectra over the folder's files on the client's cluster and gathers them in order:
    a list of (file name, korvab.Spectra)."""
    paths = sorted(str(p) for p in pathlib.Path(records).iterdir() if p.is_file() and not p.name.startswith("."))
    if not paths:
        raise SystemExit(f"{records}: no files")
    futures = client.map(record_spectra, paths, damping=damping, dt=dt, units=units, precision=precision)
    done = []
    for path, result in zip(paths, client.gather(futures)):
        if isinstance(result, str):
            if not skip_unreadable:
                raise SystemExit(result)
            # PATH:LINE: REASON as PATH: skipped: line LINE: REASON
            where = re.match(rf"{re.escape(path)}:(\d+)?:? ?", result)
            reason = result[where.end():] if where else result
            if where and where.group(1):
                reason = f"line {where.group(1)}: {reason}"
            print(f"{path}: skipped: {reason}", file=sys.stderr)
            continue
        done.append((pathlib.Path(path).name, result))
    if not done:
        raise SystemExit(f"{records}: no file is a record")
    return done


def shortest(x):
    """The shortest decimal that reads back to x in its own type (float32 or float64), fixed or with
    an exponent, whichever is shorter (fixed on a tie): 0.02, 0.049999997, 1e-10."""
    import numpy as np
    fixed = np.format_float_positional(x, unique=True, trim="-")
    exponent = np.format_float_scientific(x, unique=True, trim="-")
    return fixed if len(fixed) <= len(exponent) else exponent


def write_table(spectra, path):
    """The table as CSV, one row per record, damping ratio and period."""
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(COLUMNS)
        for name, s in spectra:
            peaks = [shortest(s.pga_g), shortest(s.t_pga)]
            periods = [shortest(p) for p in s.periods]
            for k, ratio in enumerate(s.damping):
                columns = [[shortest(v) for v in getattr(s, field)[k]] for field in VALUES]
                ratio = shortest(ratio)
                for j, period in enumerate(periods):
                    writer.writerow([name, ratio, period, *(c[j] for c in columns), *peaks])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("records", help="folder of record files")
    parser.add_argument("table", help="the CSV table to write")
    parser.add_argument("--damping", default="0.05", help="damping ratios, comma separated (default 0.05)")
    parser.add_argument("--dt", type=float, help="the time step (s) of column files of values alone")
    parser.add_argument("--units", choices=("g", "cm/s2", "m/s2"), help="the units of files that do not say them")
    parser.add_argument("--skip-unreadable", action="store_true",
                        help="leave out the files that are not records, naming each on standard error")
    parser.add_argument("--precision", choices=("double", "program"), default="double",
                        help="double precision (the default) or the program's float32 values")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--scheduler-file", help="scheduler file of a running Dask cluster")
    parser.add_argument("--workers", type=int, default=2, help="worker processes of a local cluster (default 2)")
    args = parser.parse_args()
    damping = [float(d) for d in args.damping.split(",")]

    from distributed import Client, LocalCluster
    if args.scheduler or args.scheduler_file:
        client = Client(args.scheduler, scheduler_file=args.scheduler_file)
        cluster = None
    else:
        # A task's failure comes back through gather; what the local cluster logs besides (a worker's
        # heartbeat that finds the scheduler gone while the cluster shuts down) is left out.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=logging.CRITICAL)
        client = Client(cluster)
    try:
        spectra = batch(args.records, damping, client, dt=args.dt, units=args.units,
                        skip_unreadable=args.skip_unreadable, precision=args.precision)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    write_table(spectra, args.table)
    rows = sum(s.damping.size * s.periods.size for _, s in spectra)
    print(f"{args.table}: {len(spectra)} records, {rows} rows")


if __name__ == "__main__":
    main()
