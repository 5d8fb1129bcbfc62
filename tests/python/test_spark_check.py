"""examples/spark_check.py: the batch function alone, and a whole run on Spark in local[2]."""

import shutil
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("pyspark")
pa = pytest.importorskip("pyarrow")

import pyarrow.parquet as pq
import quillet

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))
import spark_check

CASES = [
    "user@example.com",
    "jörg@bücher.de",
    "用户@例子.中国",
    "first..last@example.com",
    "nope",
    "",
    None,
    " user@example.com ",
    "user\n@example.com",
    "NA",
    None,
    "x" * 65 + "@example.com",
]


def expected(addresses, allow_smtputf8=True):
    return [
        None if a is None else quillet.is_valid(a, allow_smtputf8=allow_smtputf8) for a in addresses
    ]


@pytest.mark.parametrize("text_type", [pa.string(), pa.large_string()])
@pytest.mark.parametrize("allow_smtputf8", [True, False])
def test_each_batch_gets_its_verdicts_appended_row_for_row(text_type, allow_smtputf8):
    batches = [
        pa.record_batch({"id": range(start, start + 6), "email": pa.array(part, text_type)})
        for start, part in ((0, CASES[:6]), (6, CASES[6:]))
    ]
    out = list(spark_check.check_batches(iter(batches), "email", "ok", allow_smtputf8))
    assert [batch.schema.names for batch in out] == [["id", "email", "ok"]] * 2
    assert [v for batch in out for v in batch.column("ok").to_pylist()] == expected(
        CASES, allow_smtputf8
    )
    assert all(batch.column("ok").type == pa.bool_() for batch in out)


@pytest.mark.skipif(shutil.which("java") is None, reason="Spark needs a Java runtime")
def test_a_local_spark_run_keeps_every_row_and_every_null(tmp_path):
    addresses = CASES * 50
    source, target = tmp_path / "in.parquet", tmp_path / "out.parquet"
    pq.write_table(
        pa.table({"id": range(len(addresses)), "email": pa.array(addresses, pa.string())}),
        source,
        row_group_size=100,
    )
    (target / "stale").mkdir(parents=True)  # replaced, not added to

    # A process of its own, as a user runs it: the batch function then travels by value.
    run = subprocess.run(
        [sys.executable, str(EXAMPLES / "spark_check.py"), str(source), str(target)]
        + ["--master", "local[2]"],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert run.returncode == 0, run.stderr[-3000:]

    out = pq.read_table(target).sort_by("id")
    assert out.column_names == ["id", "email", "is_valid"]
    assert out["id"].to_pylist() == list(range(len(addresses)))
    assert out["email"].to_pylist() == addresses
    assert out["is_valid"].to_pylist() == expected(addresses)
    verdicts = expected(addresses)
    assert (
        f"{len(addresses):,} rows: {verdicts.count(True):,} valid, {verdicts.count(False):,} not,"
        f" {verdicts.count(None):,} missing"
    ) in run.stdout


def test_column_mistakes_are_refused_before_any_work():
    class Frame:  # what check reads of a Spark frame before it plans anything
        columns = ["email", "is_valid"]

    with pytest.raises(KeyError, match="no column 'address' in the input"):
        spark_check.check(Frame(), "address", "ok", True)
    with pytest.raises(ValueError, match="the input already has a column 'is_valid'"):
        spark_check.check(Frame(), "email", "is_valid", True)
