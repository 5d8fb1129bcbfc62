"""Checks a CSV or Parquet file of e-mail addresses on a Dask cluster.

Every input row gives exactly one output row, in the input's order: the input's columns and a
new nullable boolean column, true or false for an address and null for a missing one. Each
partition's address column goes to quillet.batch_is_valid as it is, in one call (quillet reads
the column's Arrow buffers in place, with no list of Python strings). The output's format
follows its extension. Without --scheduler the work runs on a local cluster of worker
processes (one thread each: batch_is_valid keeps the GIL, so processes, not threads, run in
parallel).

    python examples/distributed_check.py addresses.parquet checked.parquet --workers 4
    python examples/distributed_check.py addresses.csv checked.csv --scheduler tcp://host:8786

Missing and empty addresses. In Parquet a missing address is a null. A CSV is read the way
pyarrow writes one: an unquoted empty field (a blank line, in a file of one column) is a
missing address, null in the output; a quoted empty field ("") is an empty address, which is
checked and is false. No other text means missing: NA, null or None are addresses to check.
A CSV output is written the same way, so it reads back as it was.

Partitions. A CSV is cut at the line breaks nearest every --blocksize of input, so no address
in it may hold a line break (Parquet has no such limit). A Parquet file (or folder of files)
is read by row groups, one partition each; a file of fewer row groups than workers has each
cut into pieces, so that every worker gets a share (each piece reads its row group up to its
own end, so write files of several row groups where you can). Each partition is written as soon as it is
checked: a Parquet output is a folder of part files that any Parquet reader opens as one
table; a CSV output is one file, appended to in row order. Nothing holds the whole file. An
existing output is replaced. On a terminal, a progress bar shows the partitions done.

With --scheduler, the input and output paths are opened by the workers, so they must name
the same file for every worker (a shared file system or an fsspec URL).
"""

from __future__ import annotations

import argparse
import io
import math
import sys
import time
from collections.abc import Sequence
from dataclasses import dataclass
from pathlib import PurePath

import dask
import dask.dataframe as dd
import fsspec
import pandas as pd
import pyarrow as pa
import pyarrow.csv as pa_csv
import pyarrow.dataset as pa_dataset
import pyarrow.parquet as pq
import quillet
from dask.distributed import Client, LocalCluster, progress
from fsspec.utils import read_block

FORMATS = {".csv": "csv", ".parquet": "parquet", ".pq": "parquet"}
# Enough of a CSV's start to read its header and the types of its other columns.
CSV_SAMPLE_BYTES = 1 << 16


def file_format(path: str) -> str:
    """'csv' or 'parquet', from the path's extension."""
    suffix = PurePath(path).suffix.lower()
    if suffix not in FORMATS:
        raise ValueError(f"{path}: the extension must be one of {', '.join(FORMATS)}")
    return FORMATS[suffix]


def csv_convert_options(column_types: dict[str, pa.DataType]) -> pa_csv.ConvertOptions:
    """Only an unquoted empty field is null; "" stays an empty string."""
    return pa_csv.ConvertOptions(
        column_types=column_types,
        null_values=[""],
        strings_can_be_null=True,
        quoted_strings_can_be_null=False,
    )


# A blank line is a row with one empty field (a missing address), not nothing.
CSV_PARSE_OPTIONS = pa_csv.ParseOptions(ignore_empty_lines=False)


def csv_schema(path: str, column: str) -> pa.Schema:
    """The CSV's columns, the address column as text and the others typed from the file's start;
    a column empty there is read as text."""
    with fsspec.open(path, "rb") as file:
        sample = file.read(CSV_SAMPLE_BYTES)
        if file.read(1):
            sample = sample[: sample.rfind(b"\n") + 1]
    table = pa_csv.read_csv(
        io.BytesIO(sample),
        parse_options=CSV_PARSE_OPTIONS,
        convert_options=csv_convert_options({column: pa.string()}),
    )
    return pa.schema(
        pa.field(f.name, pa.string() if pa.types.is_null(f.type) else f.type) for f in table.schema
    )


@dataclass(frozen=True)
class CsvBlock:
    """About `length` bytes of a CSV from `offset`, widened to whole lines."""

    path: str
    offset: int
    length: int
    schema: pa.Schema


def read_csv_block(block: CsvBlock) -> pd.DataFrame:
    with fsspec.open(block.path, "rb") as file:
        data = read_block(file, block.offset, block.length, delimiter=b"\n")
    if block.offset == 0:
        data = data[data.find(b"\n") + 1 :] if b"\n" in data else b""
    if not data:
        return block.schema.empty_table().to_pandas()
    table = pa_csv.read_csv(
        io.BytesIO(data),
        read_options=pa_csv.ReadOptions(column_names=block.schema.names),
        parse_options=CSV_PARSE_OPTIONS,
        convert_options=csv_convert_options(dict(zip(block.schema.names, block.schema.types))),
    )
    return table.to_pandas()


def read_csv(path: str, column: str, blocksize: int) -> dd.DataFrame:
    schema = csv_schema(path, column)
    size = fsspec.core.url_to_fs(path)[0].size(path)
    blocks = [CsvBlock(path, offset, blocksize, schema) for offset in range(0, size, blocksize)]
    return dd.from_map(
        read_csv_block,
        blocks or [CsvBlock(path, 0, 0, schema)],
        meta=schema.empty_table().to_pandas(),
    )


@dataclass(frozen=True)
class ParquetPiece:
    """Rows [start, stop) of one row group of one Parquet file."""

    path: str
    row_group: int
    start: int
    stop: int


def parquet_pieces(path: str, workers: int) -> tuple[list[ParquetPiece], pa.Schema]:
    """One piece per row group, in file and row order; when there are fewer row groups than
    workers, each row group is cut into pieces of equal rows, so that every worker has one."""
    filesystem, location = fsspec.core.url_to_fs(path)
    dataset = pa_dataset.dataset(location, format="parquet", filesystem=filesystem)
    groups = [
        (fragment.path, number, fragment.metadata.row_group(number).num_rows)
        for fragment in sorted(dataset.get_fragments(), key=lambda fragment: fragment.path)
        for number in range(fragment.metadata.num_row_groups)
    ]
    cuts = max(1, math.ceil(workers / len(groups))) if groups else 1
    pieces = []
    for file, number, rows in groups:
        step = max(1, math.ceil(rows / cuts))
        pieces += [
            ParquetPiece(filesystem.unstrip_protocol(file), number, start, min(start + step, rows))
            for start in range(0, max(rows, 1), step)
        ]
    return pieces, dataset.schema


def read_parquet_piece(piece: ParquetPiece) -> pd.DataFrame:
    """A whole row group in one read; a part of one by reading the row group up to the
    piece's end."""
    with fsspec.open(piece.path, "rb") as file:
        reader = pq.ParquetFile(file)
        if piece.start == 0 and piece.stop == reader.metadata.row_group(piece.row_group).num_rows:
            return reader.read_row_group(piece.row_group).to_pandas()
        parts, seen = [], 0
        size = piece.stop - piece.start
        for batch in reader.iter_batches(batch_size=size, row_groups=[piece.row_group]):
            start, stop = max(piece.start - seen, 0), min(piece.stop - seen, batch.num_rows)
            if start < stop:
                parts.append(batch.slice(start, stop - start))
            seen += batch.num_rows
            if seen >= piece.stop:
                break
        return pa.Table.from_batches(parts, schema=reader.schema_arrow).to_pandas()


def read_parquet(path: str, workers: int) -> dd.DataFrame:
    pieces, schema = parquet_pieces(path, workers)
    meta = schema.empty_table().to_pandas()
    return dd.from_map(read_parquet_piece, pieces, meta=meta) if pieces else dd.from_pandas(meta)


def read_addresses(
    path: str, column: str, blocksize: int | str, min_partitions: int = 1
) -> dd.DataFrame:
    """The input as a Dask frame, every row and column kept, the address column as text: a
    CSV in blocks of about blocksize bytes, a Parquet file by row groups, cut into at least
    min_partitions pieces."""
    if file_format(path) == "csv":
        return read_csv(path, column, dask.utils.parse_bytes(blocksize))
    return read_parquet(path, min_partitions)


def verdict_array(addresses: pd.Series, allow_smtputf8: bool) -> pd.arrays.BooleanArray:
    """True, False, or NA for a missing address: one batch_is_valid call on the column itself,
    and its list turned into a nullable boolean array through Arrow (the fast way)."""
    verdicts = quillet.batch_is_valid(addresses, allow_smtputf8=allow_smtputf8)
    return pd.BooleanDtype().__from_arrow__(pa.array(verdicts, pa.bool_()))


def check_partition(
    frame: pd.DataFrame, column: str, verdict_column: str, allow_smtputf8: bool
) -> pd.DataFrame:
    """One partition with its verdicts added, row for row."""
    return frame.assign(**{verdict_column: verdict_array(frame[column], allow_smtputf8)})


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
    meta = frame._meta.assign(**{verdict_column: pd.Series(dtype="boolean")})
    return frame.map_partitions(check_partition, column, verdict_column, allow_smtputf8, meta=meta)


@dataclass(frozen=True)
class Counts:
    rows: int = 0
    valid: int = 0
    missing: int = 0

    def __add__(self, other: Counts) -> Counts:
        return Counts(
            self.rows + other.rows, self.valid + other.valid, self.missing + other.missing
        )


def counts(frame: pd.DataFrame, verdict_column: str) -> Counts:
    verdicts = frame[verdict_column]
    return Counts(len(frame), int(verdicts.sum()), int(verdicts.isna().sum()))


def write_parquet_part(frame: pd.DataFrame, path: str, verdict_column: str) -> Counts:
    with fsspec.open(path, "wb") as file:
        pq.write_table(pa.Table.from_pandas(frame, preserve_index=False), file)
    return counts(frame, verdict_column)


def append_csv_part(
    frame: pd.DataFrame, path: str, verdict_column: str, first: bool, _after: Counts | None
) -> Counts:
    """Appends one partition; _after, the previous part's result, keeps the parts in order."""
    with fsspec.open(path, "wb" if first else "ab") as file:
        pa_csv.write_csv(
            pa.Table.from_pandas(frame, preserve_index=False),
            file,
            pa_csv.WriteOptions(include_header=first),
        )
    return counts(frame, verdict_column)


def part_name(number: int) -> str:
    """Zero-padded, so that readers listing the folder by name see the parts in row order
    (part.10 would sort before part.2)."""
    return f"part.{number:06d}.parquet"


def write_checked(frame: dd.DataFrame, path: str, verdict_column: str) -> list[object]:
    """The lazy writes, one per partition, each giving its partition's Counts."""
    filesystem, location = fsspec.core.url_to_fs(path)
    # Replaced, not added to: parts left from an earlier, longer run would join the table.
    if filesystem.exists(location):
        filesystem.rm(location, recursive=True)
    parts = frame.to_delayed()
    if file_format(path) == "parquet":
        filesystem.makedirs(location, exist_ok=True)
        write = dask.delayed(write_parquet_part)
        return [
            write(part, f"{path.rstrip('/')}/{part_name(number)}", verdict_column)
            for number, part in enumerate(parts)
        ]
    append = dask.delayed(append_csv_part)
    writes: list[object] = []
    for number, part in enumerate(parts):
        writes.append(
            append(part, path, verdict_column, number == 0, writes[-1] if writes else None)
        )
    return writes


def run(client: Client, options: argparse.Namespace) -> Counts:
    """Reads, checks and writes through the client, partition by partition."""
    frame = read_addresses(options.input, options.column, options.blocksize, options.workers)
    checked = check(frame, options.column, options.verdict_column, options.allow_smtputf8)
    futures = client.compute(write_checked(checked, options.output, options.verdict_column))
    if sys.stdout.isatty():
        progress(futures)
        print()
    return sum(client.gather(futures), Counts())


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
        help="CSV input per partition, as bytes or e.g. 8MiB (default: %(default)s)",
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
    try:
        dask.utils.parse_bytes(options.blocksize)
    except ValueError as error:
        parser.error(f"--blocksize: {error}")
    if options.workers is not None and options.workers < 1:
        parser.error("--workers must be at least 1")
    return options


def connect(options: argparse.Namespace) -> tuple[Client, LocalCluster | None]:
    """A client of the given scheduler, or of a new local cluster of worker processes."""
    if options.scheduler:
        return Client(options.scheduler), None
    cluster = LocalCluster(
        n_workers=options.workers or 2,
        threads_per_worker=1,
        processes=True,
        dashboard_address=None,
    )
    return Client(cluster), cluster


def main(argv: Sequence[str] | None = None) -> int:
    """Runs one check of a file (argv without the program's name) and prints its figures."""
    options = parse_arguments(argv)
    client, cluster = connect(options)
    try:
        options.workers = len(client.scheduler_info()["workers"])
        # Timed from the first read to the last write; the cluster's start-up is left out.
        start = time.perf_counter()
        total = run(client, options)
        elapsed = time.perf_counter() - start
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    rate = total.rows / elapsed if elapsed > 0 else float("inf")
    invalid = total.rows - total.valid - total.missing
    print(
        f"{total.rows:,} rows: {total.valid:,} valid, {invalid:,} not, {total.missing:,} missing,"
        f" on {options.workers} workers"
    )
    print(f"{elapsed:.2f} s: {rate:,.0f} rows/s; verdicts in {options.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
