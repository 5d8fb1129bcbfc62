#!/usr/bin/env bash
# Sets everything up and runs every test: the generated Unicode tables against a fresh run of
# their generator, the C++ core through CTest (a plain build and an AddressSanitizer + UBSan
# build), the fuzz targets briefly, then the Python tests: against the wheel in a fresh
# virtualenv (with the stub checks) and on every other Python 3.12+ found.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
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
    "$ROOT/.venv/bin/ctest" --test-dir "$ROOT/build/$name" --output-on-failure --no-tests=error
}

run_core_tests core-release -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_core_tests core-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=ON

# Every fuzz target for a few seconds on its seeds (scripts/fuzz.sh runs them for longer).
bash "$ROOT/scripts/fuzz.sh" 5

# Runs from a directory outside the source tree, so quillet comes from the virtualenv alone.
# pytest exits 5 when it collected nothing; that is a failure here too.
run_python_tests() {
    local venv="$1"
    log "Python tests on $("$venv/bin/python" --version)"
    (cd "$SCRATCH" && "$venv/bin/python" -m pytest -q -p no:cacheprovider \
        --rootdir "$ROOT" -c "$ROOT/pyproject.toml" "$ROOT/tests/python")
}

# The wheel, installed alone into a fresh virtualenv: a file that only the source tree has
# cannot hide. Its stub is checked against the module and against typed code.
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
log "building the wheel"
"$ROOT/.venv/bin/python" -m pip wheel -q --disable-pip-version-check --no-build-isolation \
    --no-deps -w "$SCRATCH/wheelhouse" "$ROOT"
"$PRIMARY_PYTHON" -m venv "$SCRATCH/venv"
"$SCRATCH/venv/bin/python" -m pip install -q --disable-pip-version-check \
    "${PYTHON_TEST_TOOLS[@]}" "$SCRATCH"/wheelhouse/quillet-*.whl
run_python_tests "$SCRATCH/venv"
# The module carries its own Unicode engine; ICU serves only the C++ tests and benchmarks.
log "the module links no ICU"
module="$(cd "$SCRATCH" && "$SCRATCH/venv/bin/python" -c 'import quillet; print(quillet.__file__)')"
dynamic_section="$(readelf -d "$module")"
if grep -i 'libicu' <<<"$dynamic_section"; then
    echo "$module links ICU" >&2
    exit 1
fi
log "type stub: stubtest and mypy --strict"
(cd "$SCRATCH" && "$SCRATCH/venv/bin/python" -m mypy.stubtest quillet \
    && "$SCRATCH/venv/bin/python" -m mypy --strict "$ROOT/tests/typing/usage.py")

while read -r version python; do
    [ "$python" = "$PRIMARY_PYTHON" ] && continue
    install_into_venv "$ROOT/.venv-$version" "$python"
    run_python_tests "$ROOT/.venv-$version"
done < <(find_pythons)
log "all tests passed"
