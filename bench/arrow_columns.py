"""Benchmark rows for data-frame columns: batch_is_valid on a pyarrow array, a pandas Series
and a polars Series of a million typical addresses, read in place through the Arrow
interface, against the floor (list(map(len, L)) on the same addresses as a list) and
against passing the column through its list conversion.

    python bench/arrow_columns.py [--quick]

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


def measure(quick: bool) -> dict:
    result = measure_speed(3 if quick else 9)
    for library in LIBRARIES:
        result["rows"][library]["memory"] = measure_memory(library)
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
    return "\n".join(lines)


if __name__ == "__main__":
    print(markdown(measure("--quick" in sys.argv)))
