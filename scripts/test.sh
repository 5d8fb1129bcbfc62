#!/usr/bin/env bash
# Sets everything up and runs every test: the generated Unicode tables against a fresh run of
# their generator, the C++ core through CTest (a plain build, a build with the scalar kernel
# alone and an AddressSanitizer + UBSan build), the fuzz targets briefly, every wheel (four
# Pythons, two architectures) tested in its own interpreter with the system's ICU hidden,
# the sdist's install and smoke test, the core suite cross-built for aarch64 under
# qemu, and last the format check.
#
#   bash scripts/test.sh           everything (what CI runs)
#   bash scripts/test.sh --quick   the release core tests and the Python tests on the first
#                                  Python found: the inner loop while working
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
QUICK=0
[ "${1:-}" = "--quick" ] && QUICK=1
setup_primary
CMAKE="$ROOT/.venv/bin/cmake"

# The committed Unicode tables must be what the generator writes from the pinned data.
log "generated Unicode tables are current"
GENERATED="$(mktemp -d)"
bash "$ROOT/tools/unicode/generate.sh" "$GENERATED"
(cd "$GENERATED" && find . -type f) | while read -r file; do
    if ! cmp -s "$GENERATED/$file" "$ROOT/$file"; then
        echo "error: $file differs from what tools/unicode/generate.sh writes;" \
            "run it and commit the result" >&2
        exit 1
    fi
done
rm -rf "$GENERATED"

run_core_tests() {
    local name="$1"; shift
    log "C++ core tests: $name"
    "$CMAKE" -S "$ROOT" -B "$ROOT/build/$name" -G Ninja -DQUILLET_BUILD_PYTHON=OFF \
        -DQUILLET_BUILD_TESTS=ON "$@" >/dev/null
    "$CMAKE" --build "$ROOT/build/$name"
    "$ROOT/.venv/bin/ctest" --test-dir "$ROOT/build/$name" --output-on-failure --no-tests=error \
        --parallel "$(nproc)"
}

run_core_tests core-release -DCMAKE_BUILD_TYPE=Release
if [ "$QUICK" = 1 ]; then
    run_python_tests "$ROOT/.venv"
    log "quick tests passed"
    exit 0
fi
# The portable kernel alone, as on a processor without the vector kernels: the build must not
# need them, and every test then runs on the scalar kernel only.
run_core_tests core-scalar -DCMAKE_BUILD_TYPE=Release -DQUILLET_SIMD=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_core_tests core-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON

# Every fuzz target for a few seconds on its seeds (scripts/fuzz.sh runs them for longer).
bash "$ROOT/scripts/fuzz.sh" 5

# Every wheel, each alone in a fresh virtualenv of its own interpreter with the system's ICU
# hidden; then the sdist, compiled from itself alone; then the core suite cross-built for
# aarch64. The aarch64 wheels run under emulation on one core for a quarter of an hour, so
# they run beside the rest (in a process group of their own, ended if this script stops),
# and their output follows it.
bash "$ROOT/scripts/wheels.sh"
AARCH64_LOG="$(mktemp)"
set -m
bash "$ROOT/scripts/test_wheel.sh" --built aarch64 >"$AARCH64_LOG" 2>&1 &
AARCH64_WHEELS=$!
set +m
trap 'kill -- -"$AARCH64_WHEELS" 2>/dev/null || true; rm -f "$AARCH64_LOG"' EXIT
bash "$ROOT/scripts/test_wheel.sh" --built x86_64
bash "$ROOT/scripts/test_sdist.sh"
bash "$ROOT/scripts/test_aarch64.sh"
status=0
wait "$AARCH64_WHEELS" || status=$?
log "the aarch64 wheels, tested beside the steps above"
cat "$AARCH64_LOG"
[ "$status" -eq 0 ] || exit "$status"

# Last, so a formatting slip does not hide the result of any test.
bash "$ROOT/scripts/format.sh" --check
log "all tests passed"
