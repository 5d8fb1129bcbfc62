"""examples/distributed_check.py end to end: files in, verdicts out, on two worker processes."""

import random
import re
import sys
from pathlib import Path

import pytest

pytest.importorskip("dask.distributed")
pd = pytest.importorskip("pandas")
pa = pytest.importorskip("pyarrow")

import dask.dataframe as dd
import pyarrow.csv as pa_csv
import pyarrow.parquet as pq
import quillet
from dask.distributed import Client, LocalCluster, get_task_stream

# Worker processes start with the test's sys.path, so they import the example by name too.
EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import distributed_check

LOCAL_PARTS = [
    "user",
    "first.last",
    "x_y+tag",
    "o'neil",
    "a",
    "jörg",
    "用户",
    "почта",
    "δοκιμή",
    "x" * 64,
]
DOMAINS = [
    "example.com",
    "mail.example.org",
    "bücher.de",
    "例え.jp",
    "xn--bcher-kva.de",
    "[192.0.2.1]",
    "localhost",
]
# Besides invalid addresses, text that a CSV reader or writer could bend: separators, quotes,
# surrounding spaces, and the words a reader takes for a missing value.
ODD_TEXT = [
    "",
    "NA",
    "null",
    "NaN",
    "None",
    "#N/A",
    "a,b@example.com",
    '"quoted"@example.com',
    " user@example.com ",
]


def corrupt(address, rng):
    """One way of breaking an address, or none."""
    local, _, domain = address.partition("@")
    return rng.choice(
        [
            address,
            address,
            local + domain,
            f"{local}@@{domain}",
            f"{local}..x@{domain}",
            f".{address}",
            f"{local}@{domain}.",
            f"{local} x@{domain}",
            f"{local}@{'a' * 64}.{domain}",
            f"{'y' * 65}@{domain}",
        ]
    )


def make_addresses(count, seed=20240515):
    rng = random.Random(seed)
    addresses = list(ODD_TEXT)
    while len(addresses) < count:
        addresses.append(
            corrupt(f"{rng.choice(LOCAL_PARTS)}{rng.randrange(1000)}@{rng.choice(DOMAINS)}", rng)
        )
    rng.shuffle(addresses)
    return addresses


ADDRESSES = make_addresses(3000)
# Missing addresses, which both formats hold (a CSV as an unquoted empty field).
MISSING = [None, None]
# Parquet holds what a CSV line cannot: line breaks in an address.
PARQUET_ONLY = ["user\n@example.com", "user@exa\r\nmple.com"]


def input_addresses(source):
    addresses = ADDRESSES + MISSING + (PARQUET_ONLY if source == "parquet" else [])
    random.Random(7).shuffle(addresses)
    return addresses


def write_input(table, path, row_group_size=150):
    if path.suffix == ".csv":
        pa_csv.write_csv(table, path)
    else:
        # Small row groups, so the reader splits the file into several partitions.
        pq.write_table(table, path, row_group_size=row_group_size)


def write_stale_output(path):
    """An earlier run's output, which the new one must replace rather than add to."""
    stale = pa.table({"id": [-1], "email": ["stale@example.com"], "is_valid": [True]})
    if path.suffix == ".csv":
        pa_csv.write_csv(stale, path)
    else:
        path.mkdir()
        pq.write_table(stale, path / "part.999999.parquet")


def read_output(path):
    """The output as a pyarrow table; a CSV read the way the example writes it."""
    if path.suffix == ".csv":
        return pa_csv.read_csv(
            path,
            convert_options=pa_csv.ConvertOptions(
                column_types={"email": pa.string(), "is_valid": pa.bool_()},
                null_values=[""],
                strings_can_be_null=True,
                quoted_strings_can_be_null=False,
            ),
        )
    return pq.read_table(path)


def expected_verdicts(addresses, allow_smtputf8=True):
    return [
        None if a is None else quillet.is_valid(a, allow_smtputf8=allow_smtputf8) for a in addresses
    ]


def printed_counts(printed):
    match = re.search(
        r"^([\d,]+) rows: ([\d,]+) valid, ([\d,]+) not, ([\d,]+) missing, on (\d+) workers$",
        printed,
        re.MULTILINE,
    )
    assert match, printed
    assert re.search(r"^[\d.]+ s: [\d,]+ rows/s", printed, re.MULTILINE)
    return tuple(int(n.replace(",", "")) for n in match.groups())


def test_the_generated_list_covers_both_verdicts_in_both_scripts():
    for addresses in (
        [a for a in ADDRESSES if a.isascii()],
        [a for a in ADDRESSES if not a.isascii()],
    ):
        verdicts = {quillet.is_valid(a) for a in addresses}
        assert verdicts == {True, False}
    assert {quillet.is_valid(a, allow_smtputf8=False) for a in ADDRESSES if not a.isascii()} == {
        True,
        False,
    }


# Starting worker processes costs seconds, so one run starts its own cluster, as a user's
# would, and the others share this one through --scheduler.
@pytest.fixture(scope="module")
def scheduler():
    with LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster:
        yield cluster.scheduler_address


@pytest.mark.parametrize(
    ("source", "target", "options", "where"),
    [
        ("csv", "csv", [], "local"),
        ("parquet", "parquet", ["--no-allow-smtputf8"], "scheduler"),
        ("csv", "parquet", ["--allow-smtputf8"], "scheduler"),
        ("parquet", "csv", ["--no-allow-smtputf8"], "scheduler"),
    ],
)
def test_every_row_comes_out_once_in_order_with_its_verdict(
    source, target, options, where, tmp_path, request, capsys
):
    addresses = input_addresses(source)
    table = pa.table({"id": range(len(addresses)), "email": pa.array(addresses, pa.string())})
    source_path, target_path = tmp_path / f"in.{source}", tmp_path / f"out.{target}"
    write_input(table, source_path)
    write_stale_output(target_path)
    allow = "--no-allow-smtputf8" not in options
    placement = (
        ["--workers", "2"]
        if where == "local"
        else ["--scheduler", request.getfixturevalue("scheduler")]
    )

    argv = [str(source_path), str(target_path), "--blocksize", "4KiB", *options, *placement]
    assert distributed_check.main(argv) == 0

    out = read_output(target_path)
    assert out.column_names == ["id", "email", "is_valid"]
    assert out["is_valid"].type == pa.bool_()
    assert out["id"].to_pylist() == list(range(len(addresses)))
    assert out["email"].to_pylist() == addresses
    expected = expected_verdicts(addresses, allow)
    assert out["is_valid"].to_pylist() == expected

    rows, valid, invalid, missing, workers = printed_counts(capsys.readouterr().out)
    assert (rows, valid, invalid, missing, workers) == (
        len(addresses),
        expected.count(True),
        expected.count(False),
        len(MISSING),
        2,
    )


def test_a_blank_line_is_a_missing_address_and_quotes_an_empty_one(scheduler, tmp_path, capsys):
    source, target = tmp_path / "blank.csv", tmp_path / "out.csv"
    source.write_bytes(b'email\na@example.com\n\nnope\n""\nb@example.com\n')

    assert distributed_check.main([str(source), str(target), "--scheduler", scheduler]) == 0

    assert target.read_text() == (
        '"email","is_valid"\n"a@example.com",true\n,\n"nope",false\n"",false\n'
        '"b@example.com",true\n'
    )
    assert printed_counts(capsys.readouterr().out)[:4] == (5, 2, 2, 1)


def test_text_that_other_readers_take_for_missing_is_an_address(tmp_path):
    path = tmp_path / "in.csv"
    path.write_text("email,n\nNA,1\nnull,\nNone,3\n#N/A,4\n")
    frame = distributed_check.read_addresses(str(path), "email", "1MiB").compute()
    assert frame["email"].tolist() == ["NA", "null", "None", "#N/A"]
    assert [None if pd.isna(n) else n for n in frame["n"]] == [1, None, 3, 4]


def test_the_input_is_split_into_many_partitions(tmp_path):
    # Otherwise a single worker does all the work and the runs above prove nothing about two;
    # and past ten parts, an output folder whose part names sort out of row order shows.
    table = pa.table({"email": ADDRESSES})
    for suffix in ("csv", "parquet"):
        path = tmp_path / f"in.{suffix}"
        write_input(table, path)
        assert distributed_check.read_addresses(str(path), "email", "4KiB").npartitions > 10


@pytest.mark.parametrize(
    ("rows", "row_group_size", "workers", "partitions"),
    [
        (10, 10, 3, 3),  # one row group cut in three
        (10, 10, 4, 4),  # pieces of 3, 3, 3 and 1 rows
        (10, 5, 3, 4),  # two row groups, each cut in two
        (10, 5, 2, 2),  # enough row groups: none is cut
        (2, 2, 3, 2),  # fewer rows than workers
    ],
)
def test_parquet_pieces_hold_every_row_once_in_order(
    rows, row_group_size, workers, partitions, tmp_path
):
    path = tmp_path / "in.parquet"
    addresses = [f"user{i}@example.com" for i in range(rows)]
    write_input(pa.table({"email": addresses}), path, row_group_size)
    frame = distributed_check.read_addresses(str(path), "email", "8MiB", workers)
    assert frame.npartitions == partitions
    assert frame.compute()["email"].tolist() == addresses


def test_both_workers_check_a_parquet_file_of_one_row_group(tmp_path):
    addresses = input_addresses("parquet") * 20
    source, target = tmp_path / "one_group.parquet", tmp_path / "out.parquet"
    write_input(pa.table({"email": pa.array(addresses, pa.string())}), source, len(addresses))
    assert pq.ParquetFile(source).metadata.num_row_groups == 1
    options = distributed_check.parse_arguments([str(source), str(target), "--workers", "2"])

    # A cluster of its own: one that has already timed these tasks as short keeps them beside
    # their data, which is right for small pieces and shows nothing here.
    with (
        LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
        ) as cluster,
        Client(cluster) as client,
        get_task_stream(client) as stream,
    ):
        distributed_check.run(client, options)

    checkers = {task["worker"] for task in stream.data if "check_partition" in str(task["key"])}
    assert len(checkers) == 2
    assert read_output(target)["is_valid"].to_pylist() == expected_verdicts(addresses)


@pytest.mark.parametrize(
    ("columns", "column", "error"),
    [
        (["address"], "email", "no column 'email' in the input"),
        (["email", "is_valid"], "email", "the input already has a column 'is_valid'"),
    ],
)
def test_column_mistakes_are_refused_before_any_work(columns, column, error):
    frame = dd.from_pandas(
        pd.DataFrame({name: ["a@example.com"] for name in columns}), npartitions=1
    )
    with pytest.raises((KeyError, ValueError), match=re.escape(error)):
        distributed_check.check(frame, column, "is_valid", True)


@pytest.mark.parametrize(
    "argv",
    [
        ["in.txt", "out.csv"],
        ["in.csv", "out.json"],
        ["in.csv", "out.csv", "--workers", "0"],
        ["in.csv", "out.csv", "--blocksize", "lots"],
        ["in.csv", "out.csv", "--workers", "2", "--scheduler", "tcp://127.0.0.1:8786"],
    ],
)
def test_bad_command_lines_are_refused(argv, capsys):
    with pytest.raises(SystemExit) as exited:
        distributed_check.main(argv)
    assert exited.value.code == 2
    assert "error:" in capsys.readouterr().err


@pytest.mark.parametrize(
    "dtype",
    [
        "str",  # what the CSV reader gives: Arrow-backed strings
        object,  # a frame built by hand from Python strings
        "category",  # dictionary-encoded, as a Parquet file written from a categorical reads back
        "string[pyarrow]",  # pandas' nullable string type
    ],
)
def test_a_partition_column_of_any_string_dtype_is_checked_as_it_is(dtype):
    addresses = ADDRESSES[:300] + [None]
    # An index other than 0..n-1, as a partition after the first has.
    index = range(1000, 1000 + len(addresses))
    frame = pd.DataFrame({"email": pd.Series(addresses, dtype=dtype, index=index)})
    checked = distributed_check.check_partition(frame, "email", "is_valid", False)
    assert checked["is_valid"].dtype == "boolean"
    assert checked.index.equals(frame.index)
    assert [None if pd.isna(v) else v for v in checked["is_valid"]] == expected_verdicts(
        addresses, False
    )
