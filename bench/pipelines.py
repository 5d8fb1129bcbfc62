"""Throughput and peak memory of the two pipeline examples on one Parquet file, in one run:
examples/distributed_check.py (Dask, 2 worker processes), examples/spark_check.py (Spark
local[2], mapInArrow) and, for comparison, the same Spark job with a Python UDF that calls
is_valid once per row, and the same Spark job without any check.

    python bench/pipelines.py /tmp/pipelines [--rows 10000000] [--udf-rows N]

The input (mixed addresses, one null in twenty, written with pyarrow's default row groups)
and the outputs go under the folder given. Each job runs in its own process; rows/s is what
the job prints (first read to last write, start-up left out); CPU seconds are those of all
the job's processes, start-up included (on a shared machine they vary less than wall time);
the peak resident memory of each process of the job is sampled every 0.1 s: Dask's worker processes, Spark's JVM
(driver and executor in one, in local mode) and its Python workers. The table prints on
stdout; bench/results/pipelines.md keeps the figures of recorded runs, which the README
quotes."""

from __future__ import annotations

import argparse
import re
import subprocess
import sys
import threading
import time
from pathlib import Path

import psutil
import pyarrow as pa
import pyarrow.parquet as pq

HERE = Path(__file__).resolve().parent
EXAMPLES = HERE.parent / "examples"
sys.path.insert(0, str(HERE))

import workloads

BLOCK = 1_000_000


def write_input(path: Path, rows: int) -> None:
    """rows addresses, a million distinct ones repeated, one in twenty missing."""
    texts = workloads.make("mixed", BLOCK)
    block = pa.table({"email": pa.array([None if i % 20 == 0 else t for i, t in enumerate(texts)])})
    with pq.ParquetWriter(path, block.schema) as writer:
        for start in range(0, rows, BLOCK):
            writer.write_table(block.slice(0, min(BLOCK, rows - start)))


def kind_of(process: psutil.Process) -> str | None:
    command = " ".join(process.cmdline())
    if "spawn_main" in command:
        return "Dask worker"
    if "pyspark.daemon" in command or "pyspark.worker" in command:
        return "Spark Python worker"
    if process.name() == "java":
        return "Spark JVM"
    return None


def run_sampled(command: list[str]) -> tuple[str, float, dict[str, list[int]]]:
    """The command's output, the CPU time of all its processes (start-up included, as last
    sampled: a process's final 0.1 s can be missed) and, per kind of process, the peak RSS of
    each such process. The JVM is not waited for by its parent, so getrusage would miss it."""
    job = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    peaks: dict[int, tuple[str, int]] = {}
    cpu: dict[int, float] = {}
    done = threading.Event()

    def sample() -> None:
        root = psutil.Process(job.pid)
        while not done.is_set():
            try:
                processes = [root, *root.children(recursive=True)]
            except psutil.NoSuchProcess:
                break
            for process in processes:
                try:
                    times = process.cpu_times()
                    kind, rss = kind_of(process), process.memory_info().rss
                except psutil.Error:
                    continue
                cpu[process.pid] = times.user + times.system
                if kind:
                    peaks[process.pid] = (kind, max(rss, peaks.get(process.pid, (kind, 0))[1]))
            time.sleep(0.1)

    sampler = threading.Thread(target=sample)
    sampler.start()
    output, _ = job.communicate()
    done.set()
    sampler.join()
    if job.returncode:
        raise RuntimeError(f"{command} failed:\n{output}")
    by_kind: dict[str, list[int]] = {}
    for kind, rss in peaks.values():
        by_kind.setdefault(kind, []).append(rss)
    return output, sum(cpu.values()), by_kind


def rate(output: str) -> float:
    return float(re.search(r"([\d,]+) rows/s", output).group(1).replace(",", ""))


SPARK_JOB = """
import sys, time, os
os.environ.setdefault("PYSPARK_PYTHON", sys.executable)
import quillet
from pyspark.sql import SparkSession, functions as F
from pyspark.sql.types import BooleanType

def check_one(address):
    return None if address is None else quillet.is_valid(address)

spark = SparkSession.builder.master("local[2]").config("spark.ui.showConsoleProgress", "false").getOrCreate()
start = time.perf_counter()
frame = spark.read.parquet(sys.argv[1])
if len(sys.argv) > 4:
    frame = frame.limit(int(sys.argv[4]))
if sys.argv[3] == "udf":
    frame = frame.withColumn("is_valid", F.udf(check_one, BooleanType())("email"))
frame.write.mode("overwrite").parquet(sys.argv[2])
elapsed = time.perf_counter() - start
rows = spark.read.parquet(sys.argv[2]).count()
spark.stop()
print(f"{rows:,} rows, {elapsed:.2f} s: {rows / elapsed:,.0f} rows/s")
"""


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path)
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--udf-rows", type=int, help="rows for the UDF job (default: all)")
    options = parser.parse_args()
    options.folder.mkdir(parents=True, exist_ok=True)
    source = options.folder / f"addresses_{options.rows}.parquet"
    if not source.exists():
        write_input(source, options.rows)
    python = sys.executable
    jobs = {
        "Dask, 2 worker processes, `batch_is_valid` per partition": [
            python,
            str(EXAMPLES / "distributed_check.py"),
            str(source),
            str(options.folder / "dask_out.parquet"),
            "--workers",
            "2",
        ],
        "Spark local[2], `mapInArrow` + `batch_is_valid` per batch": [
            python,
            str(EXAMPLES / "spark_check.py"),
            str(source),
            str(options.folder / "spark_out.parquet"),
            "--master",
            "local[2]",
        ],
        "Spark local[2], Python UDF calling `is_valid` per row": [
            python,
            "-c",
            SPARK_JOB,
            str(source),
            str(options.folder / "udf_out.parquet"),
            "udf",
            *([str(options.udf_rows)] if options.udf_rows else []),
        ],
        "Spark local[2], read and write only, no check (Spark's own floor)": [
            python,
            "-c",
            SPARK_JOB,
            str(source),
            str(options.folder / "copy_out.parquet"),
            "copy",
        ],
    }
    mib = 1 << 20
    print("| job | rows | rows/s | CPU s per million rows | peak RSS per process |")
    print("|---|---:|---:|---:|---|")
    for name, command in jobs.items():
        output, cpu, peaks = run_sampled(command)
        rows = re.search(r"^([\d,]+) rows", output, re.MULTILINE).group(1)
        per_million = cpu / int(rows.replace(",", "")) * 1e6
        memory = "; ".join(
            f"{kind}: {', '.join(f'{rss / mib:,.0f}' for rss in sorted(values))} MiB"
            for kind, values in sorted(peaks.items())
        )
        print(
            f"| {name} | {rows} | {rate(output):,.0f} | {per_million:.1f} | {memory} |", flush=True
        )


if __name__ == "__main__":
    main()
