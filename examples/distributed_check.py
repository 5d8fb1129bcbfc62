"""Checks a CSV or Parquet file of e-mail addresses on a Dask cluster.

Each partition's address column goes to quillet.batch_is_valid as it is, in one call (quillet
reads the column's Arrow buffers in place, with no list of Python strings); the verdicts are
written beside the addresses, in a new boolean column, to a CSV or Parquet output chosen by
its extension. Without --scheduler the work runs on a local cluster of worker processes
(one thread each: batch_is_valid keeps the GIL, so processes, not threads, run in parallel).

    python examples/distributed_check.py addresses.parquet checked.parquet --workers 4
    python examples/distributed_check.py addresses.csv checked.csv --scheduler tcp://host:8786

With --scheduler, the input and output paths are opened by the workers, so they must name
the same file for every worker (a shared file system or an fsspec URL). A CSV input is split
at line breaks, so no address in it may hold one; Parquet has no such limit. A Parquet output
is written the Dask way, as a folder of part files that any Parquet reader opens as one table.
An existing output is replaced.
"""

from __future__ import annotations

import argparse
import sys
import time
from collections.abc import Sequence
from pathlib import PurePath

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd
import quillet
from dask.distributed import Client, LocalCluster

FORMATS = {".csv": "csv", ".parquet": "parquet", ".pq": "parquet"}


def file_format(path: str) -> str:
    """'csv' or 'parquet', from the path's extension."""
    suffix = PurePath(path).suffix.lower()
    if suffix not in FORMATS:
        raise ValueError(f"{path}: the extension must be one of {', '.join(FORMATS)}")
    return FORMATS[suffix]


def read_addresses(path: str, column: str, blocksize: str) -> dd.DataFrame:
    """The input as a Dask frame, every column kept, the address column as text.

    A partition holds about blocksize of input: a CSV is cut at the line breaks nearest, a
    Parquet file only between its row groups (so one with a single row group is one partition)."""
    if file_format(path) == "csv":
        # No NA detection: an address such as "NA" or "null" or an empty cell is text to check.
        return dd.read_csv(
            path, blocksize=blocksize, dtype={column: str}, keep_default_na=False, na_filter=False
        )
    return dd.read_parquet(path, blocksize=blocksize)


def check_partition(
    frame: pd.DataFrame, column: str, verdict_column: str, allow_smtputf8: bool
) -> pd.DataFrame:
    """One partition with its verdicts added: one batch_is_valid call on the column itself,
    which quillet reads in place through the Arrow interface.

    A missing address (a null in Parquet) is not an address: batch_is_valid gives None
    there, which the bool array takes as False."""
    verdicts = quillet.batch_is_valid(frame[column], allow_smtputf8=allow_smtputf8)
    return frame.assign(**{verdict_column: np.array(verdicts, dtype=bool)})


def check(
    frame: dd.DataFrame, column: str, verdict_column: str, allow_smtputf8: bool
) -> dd.DataFrame:
    """The lazy checked frame: the input's columns plus the verdict column."""
    if column not in frame.columns:
        raise KeyError(
            f"no column {column!r} in the input (columns: {', '.join(map(str, frame.columns))})"
        )
    if verdict_column in frame.columns:
        raise ValueError(f"the input already has a column {verdict_column!r}")
    meta = frame._meta.assign(**{verdict_column: pd.Series(dtype=bool)})
    return frame.map_partitions(check_partition, column, verdict_column, allow_smtputf8, meta=meta)


def write_checked(frame: dd.DataFrame, path: str) -> list[object]:
    """The lazy writes of the checked frame, to one CSV file or a Parquet folder."""
    if file_format(path) == "csv":
        return frame.to_csv(path, single_file=True, index=False, compute=False)
    # overwrite: parts left from an earlier, longer run would otherwise join the table.
    return [
        frame.to_parquet(
            path, write_index=False, name_function=part_name, overwrite=True, compute=False
        )
    ]


def part_name(number: int) -> str:
    """Zero-padded, so that readers listing the folder by name see the parts in row order
    (part.10 would sort before part.2)."""
    return f"part.{number:06d}.parquet"


def run(options: argparse.Namespace) -> tuple[int, int]:
    """Reads, checks and writes on the current Dask client; returns (addresses, valid)."""
    frame = read_addresses(options.input, options.column, options.blocksize)
    checked = check(frame, options.column, options.verdict_column, options.allow_smtputf8)
    # Kept in the workers' memory (they spill to disk when short) so the file and the counts
    # come from one reading and one check: computed together, the CSV writer's graph and the
    # counts' graph would each read and check the whole input again.
    checked = checked.persist()
    dask.compute(*write_checked(checked, options.output))
    verdicts = checked[options.verdict_column]
    total, valid = dask.compute(verdicts.count(), verdicts.sum())
    return int(total), int(valid)


def parse_arguments(argv: Sequence[str] | None) -> argparse.Namespace:
    """The command line's options; a mistake in them exits with status 2 and a message."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", help="CSV or Parquet file of addresses (.csv, .parquet or .pq)")
    parser.add_argument("output", help="CSV or Parquet output, format by extension")
    parser.add_argument(
        "--column", default="email", help="the address column (default: %(default)s)"
    )
    parser.add_argument(
        "--verdict-column", default="is_valid", help="the new column (default: %(default)s)"
    )
    parser.add_argument(
        "--blocksize",
        default="8MiB",
        help="input per partition, as bytes or e.g. 8MiB (default: %(default)s)",
    )
    parser.add_argument(
        "--allow-smtputf8",
        action=argparse.BooleanOptionalAction,
        default=True,
        help="accept non-ASCII local parts (default: yes)",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument(
        "--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786"
    )
    # No default here: argparse only sees a clash with --scheduler for a value that is not the default.
    where.add_argument("--workers", type=int, help="local worker processes (default: 2)")
    options = parser.parse_args(argv)
    for path in (options.input, options.output):
        try:
            file_format(path)
        except ValueError as error:
            parser.error(str(error))
    if options.workers is None:
        options.workers = 2
    elif options.workers < 1:
        parser.error("--workers must be at least 1")
    return options


def connect(options: argparse.Namespace) -> tuple[Client, LocalCluster | None]:
    """A client of the given scheduler, or of a new local cluster of worker processes."""
    if options.scheduler:
        return Client(options.scheduler), None
    cluster = LocalCluster(
        n_workers=options.workers, threads_per_worker=1, processes=True, dashboard_address=None
    )
    return Client(cluster), cluster


def main(argv: Sequence[str] | None = None) -> int:
    """Runs one check of a file (argv without the program's name) and prints its figures."""
    options = parse_arguments(argv)
    client, cluster = connect(options)
    try:
        workers = len(client.scheduler_info()["workers"])
        # Timed from the first read to the last write; the cluster's start-up is left out.
        start = time.perf_counter()
        total, valid = run(options)
        elapsed = time.perf_counter() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    rate = total / elapsed if elapsed > 0 else float("inf")
    print(f"{total:,} addresses, {valid:,} valid, {total - valid:,} not, on {workers} workers")
    print(f"{elapsed:.2f} s: {rate:,.0f} addresses/s; verdicts in {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
