#!/usr/bin/env bash
# Sets everything up and runs the benchmark: the C++ micro-benchmark of the core operations,
# then quillet against its peers and the floor in one Python process.
#
#   bash scripts/bench.sh            # full run: results in bench/results/latest.{md,json,png}
#   bash scripts/bench.sh --quick    # a short smoke run (figures too noisy to quote)
#
# Any argument is passed on to bench/bench.py. Not part of the tests or of CI: timings on a
# shared machine say nothing about correctness.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Google Benchmark for the core micro-benchmark; only this command needs it.
ensure_debian_packages libbenchmark-dev
setup_primary

PY="$ROOT/.venv/bin/python"
# The virtualenv's cmake and ninja, whatever else PATH holds.
export PATH="$ROOT/.venv/bin:$PATH"
log "installing the peers and matplotlib into .venv"
"$PY" -m pip install -q --disable-pip-version-check email-validator emval matplotlib

RESULTS="$ROOT/bench/results"
mkdir -p "$RESULTS"

QUICK=0
for arg in "$@"; do [ "$arg" = "--quick" ] && QUICK=1; done

log "C++ micro-benchmark of the core"
BUILD="$ROOT/build/bench-core"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLET_BUILD_PYTHON=OFF -DQUILLET_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" --target quillet_bench_core
core_args=(--benchmark_out="$RESULTS/core.json" --benchmark_out_format=json)
if [ "$QUICK" -eq 1 ]; then
    core_args+=(--benchmark_min_time=0.05)
else
    # Medians of a few repetitions ride out a neighbour's burst of work.
    core_args+=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
fi
"$BUILD/bench/core/quillet_bench_core" "${core_args[@]}"

log "the call floor: an extension function that does nothing"
FLOOR_DIR="$ROOT/build/bench-call-floor"
mkdir -p "$FLOOR_DIR"
include_dir=$("$PY" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
suffix=$("$PY" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
cc -O2 -shared -fPIC -I"$include_dir" "$ROOT/bench/call_floor.c" -o "$FLOOR_DIR/call_floor$suffix"

log "quillet against its peers and the floor"
PYTHONPATH="$FLOOR_DIR${PYTHONPATH:+:$PYTHONPATH}" "$PY" "$ROOT/bench/bench.py" --core-json "$RESULTS/core.json" "$@"
log "results: bench/results/latest.md, latest.json, latest.png"
