"""Response spectra of a folder of records on a Dask cluster, gathered into one table.

    python3 batch_spectra.py RECORDS TABLE.csv [--damping 0.02,0.05] [--workers 2]
    python3 batch_spectra.py RECORDS TABLE.csv --scheduler tcp://HOST:8786
    python3 batch_spectra.py RECORDS TABLE.csv --scheduler-file scheduler.json

Each record is a text file RECORDS/*.txt of accelerations in g, any number a line, with a comment
line "# dt = STEP" giving the time step in seconds (other lines starting with # are left out). Each
record is one task: its spectra at the standard 143 periods and the damping ratios asked for. The
table has one row per record, damping ratio and period: record, damping, period, rd (cm), rv and prv
(cm/s), aa and paa (g), ratio, t_rd, t_rv and t_aa (s), and the record's pga_g (g) and t_pga (s).

Without --scheduler or --scheduler-file the script starts a local cluster of worker processes; with
one, it connects to a cluster started by Dask's own tools (see docs/python.md: on Slurm, a scheduler
and workers started by srun). The code is the same either way.
"""

import argparse
import csv
import pathlib
import re

COLUMNS = ("record", "damping", "period", "rd", "rv", "prv", "aa", "paa", "ratio", "t_rd", "t_rv", "t_aa",
           "pga_g", "t_pga")


def read_record(path):
    """The accelerations (g) and the time step (s) of a record file."""
    import numpy as np
    text = pathlib.Path(path).read_text()
    step = re.search(r"^#\s*dt\s*=\s*(\S+)", text, re.M)
    if not step:
        raise ValueError(f"{path}: no line '# dt = STEP'")
    values = [float(v) for line in text.splitlines() if not line.startswith("#") for v in line.split()]
    return np.array(values), float(step.group(1))


def record_rows(path, damping):
    """The table rows of one record: runs on a worker. One thread a task: the cluster's workers run
    the tasks side by side."""
    import korvab
    acc, dt = read_record(path)
    s = korvab.spectra(acc, dt, damping=damping, threads=1)
    name = pathlib.Path(path).stem
    rows = []
    for k, ratio in enumerate(s.damping):
        for j, period in enumerate(s.periods):
            rows.append((name, ratio, period, s.rd[k, j], s.rv[k, j], s.prv[k, j], s.aa[k, j], s.paa[k, j],
                         s.ratio[k, j], s.t_rd[k, j], s.t_rv[k, j], s.t_aa[k, j], s.pga_g, s.t_pga))
    return rows


def batch(records, damping, client):
    """Maps record_rows over the records on the client's cluster and gathers the rows in order."""
    paths = sorted(str(p) for p in pathlib.Path(records).glob("*.txt"))
    if not paths:
        raise SystemExit(f"{records}: no records (*.txt)")
    futures = client.map(record_rows, paths, damping=damping)
    return [row for rows in client.gather(futures) for row in rows]


def write_table(rows, path):
    """The table as CSV; every float32 with the 9 significant digits that give it back exactly."""
    with open(path, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(COLUMNS)
        for row in rows:
            writer.writerow([row[0]] + [f"{float(v):.9g}" for v in row[1:]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("records", help="folder of records, *.txt")
    parser.add_argument("table", help="the CSV table to write")
    parser.add_argument("--damping", default="0.05", help="damping ratios, comma separated (default 0.05)")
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
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        rows = batch(args.records, damping, client)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    write_table(rows, args.table)
    print(f"{args.table}: {len(rows)} rows")


if __name__ == "__main__":
    main()
