"""examples/distributed_check.py end to end: files in, verdicts out, on two worker processes."""

import random
import re
import sys
from pathlib import Path

import pytest

pytest.importorskip("dask.distributed")
pd = pytest.importorskip("pandas")
pytest.importorskip("pyarrow")

import dask.dataframe as dd
import quillet
from dask.distributed import LocalCluster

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


def write_input(frame, path):
    if path.suffix == ".csv":
        frame.to_csv(path, index=False)
    else:
        # Small row groups, so the reader splits the file into several partitions.
        frame.to_parquet(path, index=False, row_group_size=150)


def write_stale_output(path):
    """An earlier run's output, which the new one must replace rather than add to."""
    stale = pd.DataFrame({"id": [-1], "email": ["stale@example.com"], "is_valid": [True]})
    if path.suffix == ".csv":
        stale.to_csv(path, index=False)
    else:
        path.mkdir()
        stale.to_parquet(path / "part.999999.parquet", index=False)


def read_output(path):
    if path.suffix == ".csv":
        return pd.read_csv(path, dtype={"email": str}, keep_default_na=False)
    return pd.read_parquet(path)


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


# Parquet holds what a CSV line cannot: line breaks in an address, and missing addresses.
PARQUET_ONLY = ["user\n@example.com", "user@exa\r\nmple.com", None]


@pytest.mark.parametrize(
    ("source", "target", "options", "where"),
    [
        ("csv", "csv", [], "local"),
        ("parquet", "parquet", ["--no-allow-smtputf8"], "scheduler"),
        ("csv", "parquet", ["--allow-smtputf8"], "scheduler"),
        ("parquet", "csv", ["--no-allow-smtputf8"], "scheduler"),
    ],
)
def test_every_verdict_matches_is_valid(source, target, options, where, tmp_path, request, capsys):
    addresses = ADDRESSES + (PARQUET_ONLY if source == "parquet" else [])
    frame = pd.DataFrame({"id": range(len(addresses)), "email": addresses})
    source_path, target_path = tmp_path / f"in.{source}", tmp_path / f"out.{target}"
    write_input(frame, source_path)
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
    assert list(out.columns) == ["id", "email", "is_valid"]
    assert out["id"].tolist() == list(range(len(addresses)))
    # A CSV writes a missing address as an empty cell; Parquet keeps it missing.
    expected_addresses = ["" if a is None and target == "csv" else a for a in addresses]
    assert [None if pd.isna(a) else a for a in out["email"]] == expected_addresses
    expected = [a is not None and quillet.is_valid(a, allow_smtputf8=allow) for a in addresses]
    assert out["is_valid"].tolist() == expected

    printed = capsys.readouterr().out
    count, valid, workers = re.search(
        r"^([\d,]+) addresses, ([\d,]+) valid, [\d,]+ not, on (\d+) workers$", printed, re.MULTILINE
    ).groups()
    assert (int(count.replace(",", "")), int(valid.replace(",", "")), int(workers)) == (
        len(addresses),
        sum(expected),
        2,
    )
    assert re.search(r"^[\d.]+ s: [\d,]+ addresses/s", printed, re.MULTILINE)


def test_the_input_is_split_into_many_partitions(tmp_path):
    # Otherwise a single worker does all the work and the runs above prove nothing about two;
    # and past ten parts, an output folder whose part names sort out of row order shows.
    frame = pd.DataFrame({"email": ADDRESSES})
    for suffix in ("csv", "parquet"):
        path = tmp_path / f"in.{suffix}"
        write_input(frame, path)
        assert distributed_check.read_addresses(str(path), "email", "4KiB").npartitions > 10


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
    frame = pd.DataFrame({"email": pd.Series(addresses, dtype=dtype)})
    checked = distributed_check.check_partition(frame, "email", "is_valid", False)
    assert checked["is_valid"].dtype == bool
    assert checked["is_valid"].tolist() == [
        a is not None and quillet.is_valid(a, allow_smtputf8=False) for a in addresses
    ]
