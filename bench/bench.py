"""Side-by-side speed of quillet, its peers and the floor of a C call.

    python bench/bench.py [--quick] [--core-json FILE] [--out-dir DIR]

Every contender runs in this one process, interleaved round-robin over repetitions, so
load from elsewhere on the machine hits all of them alike. Results are medians, reported
as ratios to the floor measured the same way:

* one address per call: ``len(s)`` per address, driven through the same harness;
* a whole list per call: ``list(map(len, L))`` per address.

Harnesses. A contender that returns for every address of a workload is driven twice: by
``deque(map(f, L), maxlen=0)``, which adds almost nothing of its own, and by the plain loop
a user writes, ``for s in L: f(s)``; each is reported in its own table, as a ratio to
``len(s)`` driven the same way. One that raises for some address is driven by a Python loop
with ``try``/``except``, and its ratio is to ``len(s)`` driven by that same loop (marked † in
both tables). Calls with a keyword are written out in the plain loop, and wrapped in a
lambda under ``map``; under ``map`` their positional call runs through the same kind of
lambda too, so that a keyword call is compared with a positional one driven alike.

Outputs: a Markdown table on stdout and in OUT/latest.md, OUT/latest.json, and a chart
OUT/latest.png (log scale).
"""

from __future__ import annotations

import argparse
import collections
import datetime
import gc
import json
import math
import os
import platform
import re
import statistics
import subprocess
import sys
import time
from collections.abc import Callable
from dataclasses import dataclass, field
from importlib import metadata
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import arrow_columns
import quillet
import workloads

MACHINE_KIND = "python-native"

# What most hand-written validators look like: the widely copied pattern, compiled once.
TYPICAL_REGEX = re.compile(r"[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}")

_consume = collections.deque(maxlen=0).extend

MILLION = 1_000_000


@dataclass
class Contender:
    name: str
    # One address per call: a callable of one str. Whole list: a callable of one list.
    fn: Callable
    group: str  # "quillet", "peer", "regex", "call" (the cost of a call alone) or "floor"
    # Exceptions that mean "rejected"; the harness catches them and only them.
    rejects: tuple[type[BaseException], ...] = ()
    # Too slow to be run many times over a million addresses.
    slow: bool = False
    # Keyword arguments of every call (one address per call only).
    kwargs: dict = field(default_factory=dict)
    # Driven under `map` through a lambda, as a keyword call is, and by no plain loop (where
    # it would be the positional row again): the positional reference of the keyword rows.
    wrapped: bool = False

    def call(self, s):
        return self.fn(s, **self.kwargs)


@dataclass
class Case:
    """One workload as the contenders see it."""

    name: str
    label: str
    kind: str  # "single" (one address per call) or "list" (the whole list per call)
    texts: list[str]
    contenders: list[Contender] = field(default_factory=list)


# ---------------------------------------------------------------------------------------
# Contenders


def _peer_versions() -> dict[str, str]:
    out = {}
    for dist in ("email-validator", "emval"):
        try:
            out[dist] = metadata.version(dist)
        except metadata.PackageNotFoundError:
            out[dist] = "not installed"
    return out


def _lambda_name(function: str) -> str:
    return f"lambda s: {function}(s)"


def _positional_name(keyword_row: str) -> str:
    """'is_valid(s, allow_smtputf8=True)' -> 'is_valid'."""
    return keyword_row.split("(", 1)[0]


def single_contenders() -> list[Contender]:
    out = [Contender("floor: len(s)", len, "floor")]
    out += quillet_single_contenders(quillet)
    out.append(Contender("regex fullmatch", TYPICAL_REGEX.fullmatch, "regex"))
    out += _call_floor_contenders()
    out += _peer_contenders()
    return out


def quillet_single_contenders(module) -> list[Contender]:
    """The rows of one address per call that time the module given (bench/compare_builds.py
    passes two builds of it)."""
    validator = module.EmailValidator()
    return [
        Contender("is_valid", module.is_valid, "quillet"),
        Contender(_lambda_name("is_valid"), module.is_valid, "quillet", wrapped=True),
        Contender(
            "is_valid(s, allow_smtputf8=True)",
            module.is_valid,
            "quillet",
            kwargs={"allow_smtputf8": True},
        ),
        Contender(
            "is_valid(s, allow_smtputf8=False)",
            module.is_valid,
            "quillet",
            kwargs={"allow_smtputf8": False},
        ),
        Contender("is_valid_ultra", module.is_valid_ultra, "quillet"),
        Contender("validate_email", module.validate_email, "quillet", (ValueError,)),
        Contender(
            _lambda_name("validate_email"),
            module.validate_email,
            "quillet",
            (ValueError,),
            wrapped=True,
        ),
        Contender(
            "validate_email(s, allow_smtputf8=True)",
            module.validate_email,
            "quillet",
            (ValueError,),
            kwargs={"allow_smtputf8": True},
        ),
        Contender(
            "EmailValidator().validate_email", validator.validate_email, "quillet", (ValueError,)
        ),
    ]


def _call_floor_contenders() -> list[Contender]:
    """do_nothing (bench/call_floor.c, built by scripts/bench.sh), called the ways is_valid
    is: the interpreter's own share of each kind of call."""
    try:
        from call_floor import do_nothing
    except ImportError:
        return []
    return [
        Contender("do_nothing", do_nothing, "call"),
        Contender(_lambda_name("do_nothing"), do_nothing, "call", wrapped=True),
        Contender(
            "do_nothing(s, allow_smtputf8=True)",
            do_nothing,
            "call",
            kwargs={"allow_smtputf8": True},
        ),
    ]


def _peer_contenders() -> list[Contender]:
    out = []
    try:
        import email_validator

        def ev(s, _validate=email_validator.validate_email):
            return _validate(s, check_deliverability=False)

        out.append(
            Contender(
                "email-validator", ev, "peer", (email_validator.EmailNotValidError,), slow=True
            )
        )
    except ImportError:
        print("note: email-validator is not installed; its row is left out", file=sys.stderr)
    try:
        import emval

        # emval looks the domain up by default; its validator object is built once, as a
        # caller checking many addresses would.
        checker = emval.EmailValidator(deliverable_address=False)
        # emval reports a rejected address as SyntaxError (ValueError for some inputs).
        out.append(Contender("emval", checker.validate_email, "peer", (SyntaxError, ValueError)))
    except ImportError:
        print("note: emval is not installed; its row is left out", file=sys.stderr)
    return out


def _as_bool(fn: Callable, rejects: tuple) -> Callable[[str], bool]:
    def check(s):
        try:
            fn(s)
        except rejects:
            return False
        return True

    return check


def list_contenders(singles: list[Contender]) -> list[Contender]:
    """Whole-list forms: quillet's batch call, the same checks mapped over the list, and
    every peer turned into a list of booleans the way a caller would write it."""
    by_name = {c.name: c for c in singles}
    out = [Contender("floor: list(map(len, L))", lambda L: list(map(len, L)), "floor")]
    out += quillet_list_contenders(quillet)
    out.append(
        Contender(
            "regex fullmatch",
            lambda L, f=TYPICAL_REGEX.fullmatch: [f(s) is not None for s in L],
            "regex",
        )
    )
    for c in singles:
        if c.group != "peer":
            continue
        check = _as_bool(by_name[c.name].fn, c.rejects)
        out.append(Contender(c.name, lambda L, f=check: list(map(f, L)), "peer", slow=c.slow))
    return out


def quillet_list_contenders(module) -> list[Contender]:
    """The whole-list rows that time the module given."""
    return [
        Contender("batch_is_valid", module.batch_is_valid, "quillet"),
        Contender(
            "batch_is_valid(L, allow_smtputf8=True)",
            lambda L, f=module.batch_is_valid: f(L, allow_smtputf8=True),
            "quillet",
        ),
        Contender(
            "list(map(is_valid, L))", lambda L, f=module.is_valid: list(map(f, L)), "quillet"
        ),
        Contender(
            "list(map(is_valid_ultra, L))",
            lambda L, f=module.is_valid_ultra: list(map(f, L)),
            "quillet",
        ),
    ]


def make_cases(singles: list[Contender], lists: list[Contender]) -> list[Case]:
    """The workloads: five kinds of address one per call, and two of them as whole lists."""
    return [
        Case("typical", "typical ASCII", "single", workloads.make("typical", 1000), singles),
        Case("long", "long ASCII", "single", workloads.make("long", 1000), singles),
        Case("invalid", "invalid ASCII", "single", workloads.make("invalid", 1000), singles),
        Case("intl", "internationalized", "single", workloads.make("intl", 1000), singles),
        Case("mixed", "mixed", "single", workloads.make("mixed", 1000), singles),
        Case("typical-1k", "typical ×1,000", "list", workloads.make("typical", 1000), lists),
        Case("mixed-1k", "mixed ×1,000", "list", workloads.make("mixed", 1000), lists),
        Case("typical-1m", "typical ×1,000,000", "list", workloads.make("typical", MILLION), lists),
        Case("mixed-1m", "mixed ×1,000,000", "list", workloads.make("mixed", MILLION), lists),
    ]


# ---------------------------------------------------------------------------------------
# Harnesses


def _written_call(c: Contender) -> str:
    return "f(s" + "".join(f", {k}={v!r}" for k, v in c.kwargs.items()) + ")"


def _map_runner(c: Contender):
    fn = c.fn
    if c.kwargs or c.wrapped:
        # map passes no keywords: a caller wraps the call in a lambda (functools.partial
        # would take its much slower path for stored keywords).
        namespace = {"f": c.fn}
        exec(f"fn = lambda s, f=f: {_written_call(c)}", namespace)
        fn = namespace["fn"]

    def run(texts):
        _consume(map(fn, texts))

    return run


def _compile_loop(c: Contender, body: str, rejects: tuple) -> Callable[[list[str]], None]:
    """A loop over `texts` whose body holds the call written out, keywords included, as a
    caller would write it; `f` is a local, so no lookup costs anything in the loop."""
    source = "def run(texts, f=f, rejects=rejects):\n    for s in texts:\n"
    namespace = {"f": c.fn, "rejects": rejects}
    exec(source + body.format(call=_written_call(c)), namespace)
    return namespace["run"]


def _plain_loop_runner(c: Contender):
    return _compile_loop(c, "        {call}\n", ())


def _loop_runner(c: Contender, rejects):
    # The same loop drives the floor (`len` never raises), so the try block costs both
    # sides alike.
    body = "        try:\n            {call}\n        except rejects:\n            pass\n"
    return _compile_loop(c, body, rejects)


def _list_runner(fn):
    def run(texts):
        fn(texts)

    return run


def _raises_for_some(c: Contender, texts: list[str]) -> tuple[bool, int]:
    """Whether `c` raises for some address, and how many it accepts."""
    accepted = 0
    raised = False
    for s in texts:
        try:
            result = c.call(s)
        except c.rejects:
            raised = True
            continue
        if c.group == "floor":
            accepted += 1
        elif isinstance(result, bool):
            accepted += result
        else:
            accepted += result is not None
    return raised, accepted


# ---------------------------------------------------------------------------------------
# Measurement


@dataclass
class Plan:
    name: str
    runner: Callable[[list[str]], None]
    harness: str  # "map", "plain" (loop), "loop" (loop with try/except) or "list"
    group: str
    accepted: int | None = None
    passes: int = 1
    samples: list[float] = field(default_factory=list)  # CPU ns per address
    wall_samples: list[float] = field(default_factory=list)  # wall ns per address


# The clock of record is this thread's CPU time: on a shared machine, wall time also counts
# the slices the scheduler hands to other processes, which says nothing about the code.
# Wall time is kept beside it so the two can be compared.
def _time_once(runner, texts, passes) -> tuple[float, float]:
    wall, cpu = time.perf_counter_ns(), time.thread_time_ns()
    for _ in range(passes):
        runner(texts)
    return ((time.thread_time_ns() - cpu) / passes, (time.perf_counter_ns() - wall) / passes)


def plan_case(
    case: Case, sample_ns: float, include_slow: bool, include_peers: bool = True
) -> list[Plan]:
    plans = []
    if case.kind == "single":
        needs_loop = False
        prepared = []
        for c in case.contenders:
            raised, accepted = _raises_for_some(c, case.texts)
            needs_loop |= raised
            prepared.append((c, raised, accepted))
        for c, raised, accepted in prepared:
            if c.wrapped and raised:
                continue  # the loop writes the call out: the positional row is the reference
            if raised:
                plans.append(Plan(c.name, _loop_runner(c, c.rejects), "loop", c.group, accepted))
                continue
            plans.append(Plan(c.name, _map_runner(c), "map", c.group, accepted))
            if not c.wrapped:
                plans.append(Plan(c.name, _plain_loop_runner(c), "plain", c.group, accepted))
            if c.group == "floor" and needs_loop:
                plans.append(
                    Plan(c.name + " †", _loop_runner(c, (ValueError,)), "loop", "floor", accepted)
                )
    else:
        for c in case.contenders:
            if (c.slow and not include_slow) or (c.group == "peer" and not include_peers):
                continue
            start = time.perf_counter_ns()
            result = c.fn(case.texts)
            once = time.perf_counter_ns() - start
            accepted = None if c.group == "floor" else sum(map(bool, result))
            del result
            plans.append(Plan(c.name, _list_runner(c.fn), "list", c.group, accepted))
            # A first call over a million addresses is a fair calibration by itself, and
            # repeating it for one costs seconds.
            plans[-1].passes = max(1, math.ceil(sample_ns / max(once, 1)))
        return plans
    # Calibrate: enough passes per sample that a sample lasts about `sample_ns`.
    for p in plans:
        once = _time_once(p.runner, case.texts, 1)[1]
        p.passes = max(1, math.ceil(sample_ns / max(once, 1.0)))
    return plans


def run_case(case: Case, plans: list[Plan], repetitions: int) -> None:
    n = len(case.texts)
    gc_was_enabled = gc.isenabled()
    gc.disable()  # as timeit does: a collection would land on whichever contender ran then
    try:
        for rep in range(repetitions):
            # Round robin, starting one place later each time, so no contender always
            # follows the same neighbour.
            shift = rep % len(plans)
            for p in plans[shift:] + plans[:shift]:
                cpu, wall = _time_once(p.runner, case.texts, p.passes)
                p.samples.append(cpu / n)
                p.wall_samples.append(wall / n)
    finally:
        if gc_was_enabled:
            gc.enable()


def summarize(case: Case, plans: list[Plan]) -> list[dict]:
    floors = {p.harness: statistics.median(p.samples) for p in plans if p.group == "floor"}
    rows = []
    for p in plans:
        median = statistics.median(p.samples)
        floor = floors.get(p.harness, floors.get("map", floors.get("list")))
        q1, _, q3 = statistics.quantiles(p.samples, n=4) if len(p.samples) > 1 else (median,) * 3
        rows.append(
            {
                "contender": p.name,
                "group": p.group,
                "harness": p.harness,
                "median_ns": median,
                "q1_ns": q1,
                "q3_ns": q3,
                "ratio_to_floor": median / floor if floor else None,
                "floor_ns": floor,
                "accepted": p.accepted,
                "addresses": len(case.texts),
                "passes_per_sample": p.passes,
                "wall_median_ns": statistics.median(p.wall_samples),
                "samples_ns": p.samples,
                "wall_samples_ns": p.wall_samples,
            }
        )
    return rows


# ---------------------------------------------------------------------------------------
# Memory


_MEMORY_PROBE = r"""
import gc, json, sys
sys.path.insert(0, {here!r})
import workloads, quillet
from resident import status

texts = workloads.make("typical", {count})
text_bytes = sum(len(s.encode()) for s in texts)
gc.collect()
gc.disable()
method = "clear_refs"
try:
    # Writing 5 resets the peak to the current resident size, so the peak read below
    # holds what the call added and nothing from building the list.
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    method = "none"
before_rss = status("VmRSS")
before_hwm = status("VmHWM")
result = None
if {run}:
    result = quillet.batch_is_valid(texts)
after_hwm = status("VmHWM")
print(json.dumps({{"method": method, "before_rss": before_rss, "before_hwm": before_hwm,
                  "after_hwm": after_hwm, "text_bytes": text_bytes, "count": len(texts),
                  "valid": None if result is None else sum(result)}}))
"""


def _probe(count: int, run: bool) -> dict:
    code = _MEMORY_PROBE.format(here=str(HERE), count=count, run=run)
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def measure_memory(count: int) -> dict:
    """Peak resident memory that one batch_is_valid call adds, measured in a fresh process
    right after its list is built."""
    with_call = _probe(count, True)
    if with_call["method"] == "clear_refs":
        added = with_call["after_hwm"] - with_call["before_rss"]
    else:
        # No way to reset the peak: compare with a twin process that builds the same list
        # and stops there.
        without = _probe(count, False)
        added = with_call["after_hwm"] - without["after_hwm"]
        with_call["method"] = "difference of two processes"
    text = with_call["text_bytes"]
    budget = text + 24 * count
    return {
        "addresses": count,
        "method": with_call["method"],
        "utf8_text_bytes": text,
        "added_peak_bytes": added,
        "added_over_text_per_address": (added - text) / count,
        "budget_bytes": budget,
        "within_budget": added <= budget,
        "valid": with_call["valid"],
    }


# ---------------------------------------------------------------------------------------
# Reporting


def _fmt_ns(ns: float) -> str:
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns"


def _fmt_ratio(r: float) -> str:
    if r >= 100:
        return f"{r:,.0f}×"
    if r >= 10:
        return f"{r:.1f}×"
    return f"{r:.2f}×"


def _keyword_table(results: dict) -> list[str]:
    """Each keyword call over the positional call of the same function driven by the same
    harness: under `map` both through a lambda, in the loops both written out."""
    cases = [c for c in results["cases"] if c["kind"] == "single"]
    harness_names = {"map": "`map`", "plain": "plain loop", "loop": "loop with `try` †"}
    keyword_rows: list[tuple[str, str]] = []
    for c in cases:
        for r in c["rows"]:
            key = (r["contender"], r["harness"])
            if "=" in r["contender"] and key not in keyword_rows:
                keyword_rows.append(key)
    if not keyword_rows:
        return []
    lines = [
        "### Keyword calls against the positional call through the same harness",
        "",
        "| call | harness | " + " | ".join(c["label"] for c in cases) + " |",
        "|---|---|" + "---:|" * len(cases),
    ]
    for name, harness in keyword_rows:
        positional = _positional_name(name)
        reference = _lambda_name(positional) if harness == "map" else positional
        cells = []
        for c in cases:
            rows = {(r["contender"], r["harness"]): r for r in c["rows"]}
            keyword, base = rows.get((name, harness)), rows.get((reference, harness))
            cells.append(
                "—"
                if keyword is None or base is None
                else _fmt_ratio(keyword["median_ns"] / base["median_ns"])
            )
        lines.append(f"| {name} | {harness_names[harness]} | " + " | ".join(cells) + " |")
    lines += [
        "",
        "Each cell: the keyword call's median over that of `f(s)`, the same function called "
        "positionally through the same harness (under `map`, the `lambda s: f(s)` row).",
        "The `do_nothing` rows time a C function with the same calling convention that does "
        "nothing (bench/call_floor.c): what the interpreter alone charges for a keyword.",
        "",
    ]
    return lines


def markdown(meta: dict, results: dict, memory: dict | None, core: list | None) -> str:
    lines = [
        "## Benchmark",
        "",
        f"{meta['date']} · machine kind `{meta['machine_kind']}` ({meta['cores']} cores, "
        f"{meta['cpu']}) · Python {meta['python']} · quillet {meta['quillet']} · "
        f"email-validator {meta['peers']['email-validator']} · emval {meta['peers']['emval']}"
        f" · {meta['repetitions']} interleaved repetitions{' (quick run)' if meta['quick'] else ''}"
        f" · load average {meta['load_before']} before, {meta['load_after']} after",
        "",
        "Each cell: median time per address as a multiple of the floor of the same column "
        "(smaller is better), and the median itself in parentheses. Times are the benchmark "
        "thread's CPU time, so other processes on the machine do not inflate them.",
        "",
    ]
    for kind, title, floor_note, harnesses in (
        (
            "single",
            "One address per call, driven by `map`",
            "floor: `len(s)` per address",
            ("map", "loop"),
        ),
        (
            "single",
            "One address per call, driven by a plain loop `for s in L: f(s)`",
            "floor: `len(s)` in the same loop",
            ("plain", "loop"),
        ),
        ("list", "A whole list per call", "floor: `list(map(len, L))` per address", ("list",)),
    ):
        cases = [c for c in results["cases"] if c["kind"] == kind]
        if not cases:
            continue
        names: list[str] = []
        for c in cases:
            for r in c["rows"]:
                if r["harness"] in harnesses and r["contender"] not in names:
                    names.append(r["contender"])
        lines += [f"### {title} ({floor_note})", ""]
        lines.append("| contender | " + " | ".join(c["label"] for c in cases) + " |")
        lines.append("|---|" + "---:|" * len(cases))
        for name in names:
            cells = []
            for c in cases:
                row = next(
                    (r for r in c["rows"] if r["contender"] == name and r["harness"] in harnesses),
                    None,
                )
                if row is None:
                    cells.append("—")
                    continue
                mark = " †" if row["harness"] == "loop" and not name.endswith("†") else ""
                cells.append(
                    f"{_fmt_ratio(row['ratio_to_floor'])} ({_fmt_ns(row['median_ns'])}){mark}"
                )
            lines.append(f"| {name} | " + " | ".join(cells) + " |")
        lines.append("")
        if kind == "single":
            lines += [
                "† the contender raises for some addresses of this workload, so it runs in a "
                "Python loop with `try`/`except` and its ratio is to `len(s)` in that same "
                "loop (the `floor: len(s) †` row).",
                "",
            ]
            if "map" in harnesses:
                lines += [
                    "`map` passes no keywords, so a call with a keyword runs as "
                    "`map(lambda s: f(s, keyword=value), L)` and pays for the lambda's frame; "
                    "its positional reference runs the same way (the `lambda s: f(s)` rows). "
                    "The plain loop below writes every call out.",
                    "",
                ]
        else:
            for c in cases:
                if c.get("skipped"):
                    lines += [
                        f"— on {c['label']}: {', '.join(c['skipped'])} left out, too slow to "
                        "repeat over a million addresses; a peer's cost per address is flat, "
                        "see the 1,000 column.",
                        "",
                    ]
    lines += _keyword_table(results)
    # Acceptance counts show the contenders judge the same texts, not different ones.
    lines += ["### Addresses accepted, per workload", ""]
    cases = results["cases"]
    lines.append("| contender | " + " | ".join(c["label"] for c in cases) + " |")
    lines.append("|---|" + "---:|" * len(cases))
    names = []
    for c in cases:
        for r in c["rows"]:
            if r["group"] not in ("floor", "call") and r["contender"] not in names:
                names.append(r["contender"])
    for name in names:
        cells = []
        for c in cases:
            row = next((r for r in c["rows"] if r["contender"] == name), None)
            cells.append(
                "—"
                if row is None or row["accepted"] is None
                else f"{row['accepted']:,}/{row['addresses']:,}"
            )
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    lines.append("")
    if memory:
        lines += [
            "### Memory",
            "",
            f"`batch_is_valid` on {memory['addresses']:,} typical addresses "
            f"({memory['utf8_text_bytes'] / 2**20:.1f} MiB of UTF-8 text) added "
            f"{memory['added_peak_bytes'] / 2**20:.1f} MiB of peak resident memory, "
            f"{memory['added_peak_bytes'] / memory['addresses']:.1f} bytes per address "
            f"(budget: the text plus 24 bytes per address, "
            f"{'met' if memory['within_budget'] else 'missed'}; measured by {memory['method']}).",
            "",
        ]
    if core:
        lines += [
            "### Core operations (C++, Google Benchmark)",
            "",
            "| operation | wall time per call | CPU time per call | throughput |",
            "|---|---:|---:|---:|",
        ]
        for b in core:
            rate = b.get("bytes_per_second")
            lines.append(
                f"| {b['name']} | {_fmt_ns(b['ns'])} | {_fmt_ns(b['cpu_ns'])} | "
                f"{'' if rate is None else f'{rate / 2**30:.2f} GiB/s'} |"
            )
        lines.append("")
    return "\n".join(lines)


def chart(results: dict, path: Path) -> None:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.ticker import FuncFormatter, LogLocator, NullFormatter

    cases = results["cases"]
    fig, axes = plt.subplots(len(cases), 1, figsize=(9, 1.0 + 2.3 * len(cases)), squeeze=False)
    # One scale for every panel, so a bar's length means the same in each.
    top = max(r["ratio_to_floor"] for c in cases for r in c["rows"])
    bottom = min(0.7, min(r["ratio_to_floor"] for c in cases for r in c["rows"]) / 1.5)
    colors = {
        "quillet": "#2a7ab9",
        "peer": "#d9822b",
        "regex": "#8c8c8c",
        "call": "#6a9f58",
        "floor": "#333333",
    }
    for ax, case in zip(axes[:, 0], cases):
        # One bar per contender: the plain-loop rows stay in the tables.
        shown = [r for r in case["rows"] if r["harness"] != "plain"]
        rows = sorted(shown, key=lambda r: r["ratio_to_floor"])
        names = [r["contender"] for r in rows]
        ratios = [r["ratio_to_floor"] for r in rows]
        ax.barh(names, ratios, color=[colors[r["group"]] for r in rows])
        ax.set_xscale("log")
        ax.set_xlim(bottom, top * 4)
        ax.xaxis.set_major_locator(LogLocator(base=10))
        ax.xaxis.set_major_formatter(FuncFormatter(lambda x, _: f"{x:g}×"))
        ax.xaxis.set_minor_formatter(NullFormatter())
        ax.set_title(
            f"{case['label']} — time per address / floor (log scale)", fontsize=9, loc="left"
        )
        ax.tick_params(axis="y", labelsize=7)
        ax.tick_params(axis="x", labelsize=7)
        ax.invert_yaxis()
        for y, r in enumerate(ratios):
            ax.text(r, y, f" {_fmt_ratio(r)}", va="center", fontsize=6)
    meta = results["meta"]
    fig.suptitle(
        f"quillet benchmark · {meta['date']} · {meta['machine_kind']} · Python {meta['python']}",
        fontsize=9,
    )
    fig.tight_layout(rect=(0, 0, 1, 0.985))
    fig.savefig(path, dpi=110)
    plt.close(fig)


def load_core(path: Path | None) -> list | None:
    """The Google Benchmark JSON of the C++ micro-benchmark, reduced to name, ns per call
    and throughput."""
    if path is None or not path.exists():
        return None
    try:
        data = json.loads(path.read_text())
    except ValueError:
        print(f"note: {path} holds no benchmark JSON; core section left out", file=sys.stderr)
        return None
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    out = []
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        out.append(
            {
                "name": b.get("run_name", b["name"]),
                "ns": b["real_time"] * scale.get(b.get("time_unit", "ns"), 1.0),
                # CPU time leaves out the slices a busy machine gives to other processes.
                "cpu_ns": b["cpu_time"] * scale.get(b.get("time_unit", "ns"), 1.0),
                "bytes_per_second": b.get("bytes_per_second"),
            }
        )
    return out


def _cpu_model() -> str:
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def _load() -> str:
    try:
        return f"{os.getloadavg()[0]:.2f}"
    except OSError:
        return "n/a"


# ---------------------------------------------------------------------------------------


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument(
        "--quick",
        action="store_true",
        help="few repetitions and short samples: a smoke run, not figures",
    )
    parser.add_argument(
        "--core-json",
        type=Path,
        default=None,
        help="Google Benchmark JSON output of bench_core to include",
    )
    parser.add_argument("--out-dir", type=Path, default=HERE / "results")
    parser.add_argument("--no-memory", action="store_true", help="skip the memory probe")
    parser.add_argument(
        "--only", default=None, help="comma-separated workload names to run (for profiling)"
    )
    args = parser.parse_args(argv)

    repetitions = 5 if args.quick else 25
    sample_ns = 2e6 if args.quick else 10e6
    list_repetitions = 3 if args.quick else 9

    load_before = _load()
    singles = single_contenders()
    cases = make_cases(singles, list_contenders(singles))
    if args.only:
        wanted = set(args.only.split(","))
        cases = [c for c in cases if c.name in wanted]

    results = {"cases": []}
    for case in cases:
        is_big = len(case.texts) >= MILLION
        print(f"-- {case.label}: {len(case.texts):,} addresses", file=sys.stderr, flush=True)
        started = time.perf_counter()
        # Over a million addresses the peers take seconds a pass: a quick run leaves them
        # out there, a full run leaves out only the slowest.
        plans = plan_case(
            case, sample_ns, include_slow=not is_big, include_peers=not (is_big and args.quick)
        )
        run_case(case, plans, list_repetitions if is_big else repetitions)
        results["cases"].append(
            {
                "name": case.name,
                "label": case.label,
                "kind": case.kind,
                "addresses": len(case.texts),
                "utf8_bytes": sum(len(s.encode()) for s in case.texts),
                "skipped": sorted(
                    {c.name for c in case.contenders if c.name not in {p.name for p in plans}}
                ),
                "rows": summarize(case, plans),
            }
        )
        print(f"   {time.perf_counter() - started:.1f} s", file=sys.stderr, flush=True)
        del plans

    memory = None
    if not args.no_memory:
        print("-- memory of batch_is_valid", file=sys.stderr, flush=True)
        memory = measure_memory(MILLION)

    print("-- data-frame columns", file=sys.stderr, flush=True)
    results["arrow_columns"] = arrow_columns.measure(args.quick)

    results["meta"] = {
        "date": datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
        "machine_kind": MACHINE_KIND,
        "cores": os.cpu_count(),
        "cpu": _cpu_model(),
        "python": platform.python_version(),
        "quillet": quillet.__version__,
        "peers": _peer_versions(),
        "repetitions": repetitions,
        "list_repetitions_million": list_repetitions,
        "quick": args.quick,
        "load_before": load_before,
        "load_after": _load(),
        "regex": TYPICAL_REGEX.pattern,
        "clock": "thread CPU time (time.thread_time_ns); wall medians in wall_median_ns",
    }
    results["memory"] = memory
    core = load_core(args.core_json)
    results["core"] = core

    args.out_dir.mkdir(parents=True, exist_ok=True)
    text = markdown(results["meta"], results, memory, core)
    text += "\n\n" + arrow_columns.markdown(results["arrow_columns"])
    print(text)
    (args.out_dir / "latest.md").write_text(text + "\n")
    (args.out_dir / "latest.json").write_text(json.dumps(results, indent=1) + "\n")
    try:
        chart(results, args.out_dir / "latest.png")
    except ImportError:
        print("note: matplotlib is not installed; no chart", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
