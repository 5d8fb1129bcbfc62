"""Benchmark rows for data-frame columns: batch_is_valid on a pyarrow array, a pandas Series
and a polars Series of a million typical addresses, read in place through the Arrow
interface, against the floor (list(map(len, L)) on the same addresses as a list) and
against passing the column through its list conversion; then the cost of turning the
result list (True, False and None) into each library's boolean column.

    python bench/arrow_columns.py [--quick] [--conversions]

--conversions measures the conversions of the result list alone.

bench.py calls `measure` and `markdown` to add these rows to its report."""

from __future__ import annotations

import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import quillet
import workloads

COUNT = 1_000_000
LIBRARIES = ("pyarrow", "pandas", "polars")
# Peak memory a call may add beyond its result list.
SLACK_BYTES = 1 << 20


def make_column(library: str, texts: list[str]):
    """The column and its list conversion."""
    if library == "pyarrow":
        import pyarrow as pa

        column = pa.array(texts)
        return column, column.to_pylist
    if library == "pandas":
        import pandas as pd

        column = pd.Series(texts)  # pandas 3: Arrow-backed strings by default
        return column, column.tolist
    import polars as pl

    column = pl.Series(texts)
    return column, column.to_list


def _cpu_ns(fn) -> int:
    start = time.thread_time_ns()
    fn()
    return time.thread_time_ns() - start


def measure_speed(repetitions: int) -> dict:
    """Median thread CPU time per address of each form, the three forms of a library
    interleaved with the floor in every repetition."""
    texts = workloads.make("typical", COUNT)
    floor = []
    rows = {}
    for library in LIBRARIES:
        column, to_list = make_column(library, texts)
        direct, via_list = [], []
        for _ in range(repetitions):
            floor.append(_cpu_ns(lambda: list(map(len, texts))))
            direct.append(_cpu_ns(lambda column=column: quillet.batch_is_valid(column)))
            via_list.append(_cpu_ns(lambda to_list=to_list: quillet.batch_is_valid(to_list())))
        rows[library] = {
            "direct_ns": statistics.median(direct) / COUNT,
            "via_list_ns": statistics.median(via_list) / COUNT,
        }
    floor_ns = statistics.median(floor) / COUNT
    for row in rows.values():
        row["ratio_to_floor"] = row["direct_ns"] / floor_ns
        row["speedup_over_list"] = row["via_list_ns"] / row["direct_ns"]
    return {"floor_ns": floor_ns, "rows": rows}


# Run in a fresh process per library: the column is built, the peak is reset to the current
# resident size (writing 5 to clear_refs), and the peak after one call is what it added.
_PROBE = """
import gc, json, sys
sys.path.insert(0, {here!r})
import arrow_columns, quillet, workloads
from resident import status

column, _ = arrow_columns.make_column({library!r}, workloads.make("typical", {count}))
gc.collect()
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")
before = status("VmRSS")
result = quillet.batch_is_valid(column)
print(json.dumps({{"added": status("VmHWM") - before, "result": sys.getsizeof(result)}}))
"""


def measure_memory(library: str) -> dict:
    code = _PROBE.format(here=str(HERE), library=library, count=COUNT)
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    probe = json.loads(out.stdout)
    budget = probe["result"] + SLACK_BYTES
    return {
        "added_peak_bytes": probe["added"],
        "result_list_bytes": probe["result"],
        "budget_bytes": budget,
        "within_budget": probe["added"] <= budget,
    }


# Ways of making a boolean column with nulls from the result list, by library; the first of
# each is the obvious one, the others go through Arrow. The README shows the fastest.
def conversions() -> dict[str, dict[str, object]]:
    import pandas as pd
    import polars as pl
    import pyarrow as pa

    return {
        "pyarrow": {
            "pa.array(result, pa.bool_())": lambda r: pa.array(r, pa.bool_()),
        },
        "pandas": {
            'pd.array(result, dtype="boolean")': lambda r: pd.array(r, dtype="boolean"),
            "pa.array(result, pa.bool_()).to_pandas(types_mapper={pa.bool_(): pd.BooleanDtype()}.get)": (
                lambda r: pa.array(r, pa.bool_()).to_pandas(
                    types_mapper={pa.bool_(): pd.BooleanDtype()}.get
                )
            ),
            "pd.arrays.ArrowExtensionArray(pa.array(result, pa.bool_()))": (
                lambda r: pd.arrays.ArrowExtensionArray(pa.array(r, pa.bool_()))
            ),
        },
        "polars": {
            "pl.Series(result)": lambda r: pl.Series(r),
            "pl.Series(result, dtype=pl.Boolean)": lambda r: pl.Series(r, dtype=pl.Boolean),
        },
    }


def measure_conversions(repetitions: int) -> dict:
    """Median thread CPU time per row of each conversion of a million-row result with one
    null in twenty, every way interleaved in every repetition."""
    import pyarrow as pa

    texts = workloads.make("typical", COUNT)
    result = quillet.batch_is_valid(
        pa.array([None if i % 20 == 0 else t for i, t in enumerate(texts)])
    )
    ways = conversions()
    times: dict[tuple[str, str], list[int]] = {
        (library, code): [] for library, codes in ways.items() for code in codes
    }
    for _ in range(repetitions):
        for (library, code), samples in times.items():
            convert = ways[library][code]
            samples.append(_cpu_ns(lambda convert=convert: convert(result)))
    rows: dict[str, dict[str, float]] = {library: {} for library in ways}
    for (library, code), samples in times.items():
        rows[library][code] = statistics.median(samples) / COUNT
    return rows


def measure(quick: bool) -> dict:
    result = measure_speed(3 if quick else 9)
    for library in LIBRARIES:
        result["rows"][library]["memory"] = measure_memory(library)
    result["conversions"] = measure_conversions(3 if quick else 9)
    return result


def markdown(result: dict) -> str:
    mib = 1 << 20
    lines = [
        f"### Data-frame columns ({COUNT:,} typical addresses; floor: `list(map(len, L))` "
        f"on the same addresses as a list, {result['floor_ns']:.1f} ns per address)",
        "",
        "| column | `batch_is_valid(column)` | through the list conversion | speed-up | "
        "peak memory added (budget: result list + 1 MiB) |",
        "|---|---:|---:|---:|---:|",
    ]
    conversion = {"pyarrow": ".to_pylist()", "pandas": ".tolist()", "polars": ".to_list()"}
    for library, row in result["rows"].items():
        memory = row["memory"]
        lines.append(
            f"| {library} | {row['ratio_to_floor']:.2f}× ({row['direct_ns']:.1f} ns) "
            f"| `{conversion[library]}`: {row['via_list_ns']:.1f} ns "
            f"| {row['speedup_over_list']:.1f}× "
            f"| {memory['added_peak_bytes'] / mib:.1f} MiB of {memory['budget_bytes'] / mib:.1f} "
            f"MiB, {'met' if memory['within_budget'] else 'NOT met'} |"
        )
    return "\n".join(lines) + "\n\n" + conversions_markdown(result["conversions"])


def conversions_markdown(rows: dict) -> str:
    lines = [
        f"### From the result list to a boolean column with nulls ({COUNT:,} rows, "
        "one null in twenty)",
        "",
        "| column | conversion | per row |",
        "|---|---|---:|",
    ]
    for library, codes in rows.items():
        for code, per_row_ns in codes.items():
            lines.append(f"| {library} | `{code}` | {per_row_ns:.1f} ns |")
    return "\n".join(lines)


if __name__ == "__main__":
    if "--conversions" in sys.argv:
        print(conversions_markdown(measure_conversions(3 if "--quick" in sys.argv else 9)))
    else:
        print(markdown(measure("--quick" in sys.argv)))
