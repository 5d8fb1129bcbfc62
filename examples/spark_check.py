"""Checks a Parquet file of e-mail addresses on Spark.

Every input row gives exactly one output row: the input's columns and a new boolean column,
true or false for an address and null for a missing (null) one. Spark hands each task the
rows as Arrow record batches (mapInArrow); each batch's address column goes to
quillet.batch_is_valid as it is, in one call, and quillet reads its Arrow buffers in place.
The output is a Parquet folder of part files, in Spark's way. An existing output is replaced.

    python examples/spark_check.py addresses.parquet checked.parquet
    python examples/spark_check.py addresses.parquet checked.parquet --master spark://host:7077

Without --master, Spark runs in this process's machine, local[N] with N the number of cores
(--master local[2] for two). On a cluster, every executor needs quillet installed in its
Python, and the paths must name the same files for every executor (a shared file system or
an object store). The input may be a folder of Parquet files. Spark's CSV reader skips blank
lines, which a one-column CSV uses for a missing address, so this example takes Parquet only;
the Dask example (distributed_check.py) reads such a CSV row for row.

Only module functions travel to the executors: they pickle by reference. An EmailValidator
does not pickle, so the batch function passes allow_smtputf8 to batch_is_valid instead.
"""

from __future__ import annotations

import argparse
import functools
import os
import sys
import time
from collections.abc import Iterator, Sequence

import pyarrow as pa
import quillet
from pyspark.sql import DataFrame, SparkSession
from pyspark.sql.types import BooleanType, StructField, StructType


def check_batches(
    batches: Iterator[pa.RecordBatch], column: str, verdict_column: str, allow_smtputf8: bool
) -> Iterator[pa.RecordBatch]:
    """Each batch with its verdicts appended, row for row."""
    for batch in batches:
        verdicts = quillet.batch_is_valid(batch.column(column), allow_smtputf8=allow_smtputf8)
        yield batch.append_column(verdict_column, pa.array(verdicts, pa.bool_()))


def check(frame: DataFrame, column: str, verdict_column: str, allow_smtputf8: bool) -> DataFrame:
    """The lazy checked frame: the input's columns plus the verdict column."""
    if column not in frame.columns:
        raise KeyError(f"no column {column!r} in the input (columns: {', '.join(frame.columns)})")
    if verdict_column in frame.columns:
        raise ValueError(f"the input already has a column {verdict_column!r}")
    schema = StructType([*frame.schema.fields, StructField(verdict_column, BooleanType(), True)])
    checked = functools.partial(
        check_batches, column=column, verdict_column=verdict_column, allow_smtputf8=allow_smtputf8
    )
    return frame.mapInArrow(checked, schema)


def session(master: str) -> SparkSession:
    if master.startswith("local"):
        # The Python workers of a local run use this interpreter, where quillet is installed.
        os.environ.setdefault("PYSPARK_PYTHON", sys.executable)
    return (
        SparkSession.builder.master(master)
        .appName("quillet check")
        .config("spark.ui.showConsoleProgress", str(sys.stderr.isatty()).lower())
        .getOrCreate()
    )


def parse_arguments(argv: Sequence[str] | None) -> argparse.Namespace:
    """The command line's options; a mistake in them exits with status 2 and a message."""
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input", help="Parquet file or folder of addresses")
    parser.add_argument("output", help="Parquet folder to write")
    parser.add_argument(
        "--column", default="email", help="the address column (default: %(default)s)"
    )
    parser.add_argument(
        "--verdict-column", default="is_valid", help="the new column (default: %(default)s)"
    )
    parser.add_argument(
        "--allow-smtputf8",
        action=argparse.BooleanOptionalAction,
        default=True,
        help="accept non-ASCII local parts (default: yes)",
    )
    parser.add_argument(
        "--master", default="local[*]", help="Spark master URL (default: %(default)s)"
    )
    return parser.parse_args(argv)


def main(argv: Sequence[str] | None = None) -> int:
    """Runs one check of a file (argv without the program's name) and prints its figures."""
    options = parse_arguments(argv)
    spark = session(options.master)
    try:
        start = time.perf_counter()
        frame = spark.read.parquet(options.input)
        checked = check(frame, options.column, options.verdict_column, options.allow_smtputf8)
        checked.write.mode("overwrite").parquet(options.output)
        elapsed = time.perf_counter() - start
        verdicts = spark.read.parquet(options.output).groupBy(options.verdict_column).count()
        counts = {row[0]: row[1] for row in verdicts.collect()}
    finally:
        spark.stop()
    rows = sum(counts.values())
    rate = rows / elapsed if elapsed > 0 else float("inf")
    print(
        f"{rows:,} rows: {counts.get(True, 0):,} valid, {counts.get(False, 0):,} not,"
        f" {counts.get(None, 0):,} missing"
    )
    print(f"{elapsed:.2f} s: {rate:,.0f} rows/s; verdicts in {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
