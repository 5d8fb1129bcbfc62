"""Two builds of the module side by side in one process: the speed of a change.

    python bench/compare_builds.py OLD_MODULE_FILE NEW_MODULE_FILE [--quick] [--only NAMES]
                                   [--repetitions N]

Each file is a built extension (quillet.cpython-*.so), for instance from `pip wheel` or
`pip install --target` run on two checkouts. Both are loaded into this interpreter, and every
quillet row of bench/bench.py (its contenders, workloads and harnesses: `map`, the plain loop
`for s in L: f(s)`, the loop with `try` for a call that raises for some address, whole
lists) runs for both builds, old and new interleaved round-robin in every repetition, so
load from elsewhere on the machine hits both alike. `batch_is_valid` also runs on the
million typical addresses as a pyarrow, pandas and polars column, where those are installed.

Prints a Markdown table of the median thread CPU time per address of each build and the
median ratio of new to old over the repetitions; a row whose ratio lies outside 1 ± 5% is
flagged.
"""

from __future__ import annotations

import argparse
import dataclasses
import importlib
import os
import platform
import shutil
import statistics
import sys
import tempfile
import types
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

BUILDS = ("old", "new")
TOLERANCE = 0.05
HARNESS_NAMES = {
    "map": "`map`",
    "plain": "plain loop",
    "loop": "loop with `try`",
    "list": "one call for all",
}


def load_build(tag: str, module_file: Path, folder: Path) -> types.ModuleType:
    """The extension in `module_file`, imported as `<tag>.quillet`.

    The module initializes in a single phase, so the interpreter keeps one module per
    shared object, and the dynamic loader one shared object per file: each build is loaded
    from a copy of its own, which also lets a build be compared with itself."""
    copy = folder / tag / module_file.name
    copy.parent.mkdir()
    shutil.copyfile(module_file, copy)
    # A package whose only folder holds the copy; the last part of the name is the one the
    # initialization function is looked up by.
    package = types.ModuleType(tag)
    package.__path__ = [str(copy.parent)]
    sys.modules[tag] = package
    return importlib.import_module(f"{tag}.quillet")


def tagged(contenders, tag: str):
    return [dataclasses.replace(c, name=f"{c.name} [{tag}]") for c in contenders]


def untagged(name: str) -> tuple[str, str]:
    call, tag = name.rsplit(" [", 1)
    return call, tag.rstrip("]")


def column_cases(bench, typical_million: list[str], builds: dict) -> list:
    """batch_is_valid on the million typical addresses as a column of each library present."""
    import arrow_columns

    cases = []
    for library in arrow_columns.LIBRARIES:
        try:
            column, _ = arrow_columns.make_column(library, typical_million)
        except ImportError:
            print(f"note: {library} is not installed; its column is left out", file=sys.stderr)
            continue
        contenders = [
            bench.Contender(f"batch_is_valid [{tag}]", module.batch_is_valid, "quillet")
            for tag, module in builds.items()
        ]
        cases.append(
            bench.Case(
                f"typical-1m-{library}",
                f"typical ×1,000,000, {library} column",
                "list",
                column,
                contenders,
            )
        )
    return cases


def table(measured: list[tuple[str, list[dict]]]) -> tuple[list[str], list[float]]:
    """The Markdown table, and the ratio of each row."""
    ratios = []
    lines = [
        "| workload | call | harness | old ns/address | new ns/address | new/old | |",
        "|---|---|---|---:|---:|---:|---|",
    ]
    for label, rows in measured:
        by_row = {}
        for row in rows:
            call, tag = untagged(row["contender"])
            by_row.setdefault((call, row["harness"]), {})[tag] = row
        for (call, harness), by_tag in by_row.items():
            old, new = by_tag["old"]["median_ns"], by_tag["new"]["median_ns"]
            # Old and new ran in the same round of every repetition: the ratio of each round's
            # pair, rather than of the two medians, leaves out what the machine's load did
            # between rounds.
            pairs = zip(by_tag["new"]["samples_ns"], by_tag["old"]["samples_ns"], strict=True)
            ratio = statistics.median(n / o for n, o in pairs)
            ratios.append(ratio)
            flag = "outside ±5%" if abs(ratio - 1) > TOLERANCE else ""
            lines.append(
                f"| {label} | {call} | {HARNESS_NAMES[harness]} | {old:.1f} | {new:.1f} "
                f"| {ratio:.3f} | {flag} |"
            )
    return lines, ratios


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("old", type=Path, help="the module file of the old build")
    parser.add_argument("new", type=Path, help="the module file of the new build")
    parser.add_argument("--quick", action="store_true", help="fewer and shorter samples")
    parser.add_argument("--only", default=None, help="comma-separated workload names to run")
    parser.add_argument(
        "--repetitions",
        type=int,
        default=None,
        help="repetitions of each workload of 1,000 addresses (default 25, quick 9)",
    )
    args = parser.parse_args(argv)

    repetitions = args.repetitions or (9 if args.quick else 25)
    million_repetitions = 5 if args.quick else 9
    sample_ns = 2e6 if args.quick else 10e6

    with tempfile.TemporaryDirectory(prefix="quillet-ab-") as folder:
        builds = {
            tag: load_build(tag, path.resolve(), Path(folder))
            for tag, path in zip(BUILDS, (args.old, args.new))
        }
        if builds["old"].is_valid is builds["new"].is_valid:
            sys.exit("error: the two builds were loaded as one module")
        # bench.py and arrow_columns.py import quillet for their own runs: they get the new
        # build rather than a third module.
        sys.modules["quillet"] = builds["new"]
        import bench

        singles, lists = [], []
        for tag, module in builds.items():
            singles += tagged(bench.quillet_single_contenders(module), tag)
            lists += tagged(bench.quillet_list_contenders(module), tag)
        cases = bench.make_cases(singles, lists)
        typical_million = next(c.texts for c in cases if c.name == "typical-1m")
        cases += column_cases(bench, typical_million, builds)
        if args.only:
            wanted = set(args.only.split(","))
            cases = [c for c in cases if c.name in wanted]

        print(
            f"old: {args.old}\nnew: {args.new}\n\nPython {platform.python_version()} · "
            f"{os.cpu_count()} cores · {repetitions} interleaved repetitions "
            f"({million_repetitions} over a million addresses) · "
            f"load average {os.getloadavg()[0]:.2f} before",
            flush=True,
        )
        measured = []
        for case in cases:
            print(f"-- {case.label}", file=sys.stderr, flush=True)
            plans = bench.plan_case(case, sample_ns, include_slow=True)
            is_big = len(case.texts) >= bench.MILLION
            bench.run_case(case, plans, million_repetitions if is_big else repetitions)
            measured.append((case.label, bench.summarize(case, plans)))
            del plans

    lines, ratios = table(measured)
    print(
        f"load average {os.getloadavg()[0]:.2f} after\n\n"
        "Each cell: the median thread CPU time per address over the repetitions; new/old is the\n"
        "median over the repetitions of the ratio of the two builds' times in that repetition.\n"
    )
    print("\n".join(lines))
    outside = sum(abs(r - 1) > TOLERANCE for r in ratios)
    print(
        f"\n{len(ratios)} rows; new/old median {statistics.median(ratios):.3f}, "
        f"from {min(ratios):.3f} to {max(ratios):.3f}; {outside} outside ±5%."
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
