#!/usr/bin/env bash
# Sets everything up and runs every test: the C++ core through CTest (a plain build and an
# AddressSanitizer + UBSan build), then the Python tests on every Python 3.12+ found.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_primary
CMAKE="$ROOT/.venv/bin/cmake"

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

run_python_tests() {
    local venv="$1"
    log "Python tests on $("$venv/bin/python" --version)"
    # pytest exits 5 when it collected nothing; that is a failure here too.
    (cd "$ROOT" && "$venv/bin/python" -m pytest -q -p no:cacheprovider)
}

run_python_tests "$ROOT/.venv"
while read -r version python; do
    [ "$python" = "$PRIMARY_PYTHON" ] && continue
    install_into_venv "$ROOT/.venv-$version" "$python"
    run_python_tests "$ROOT/.venv-$version"
done < <(find_pythons)
log "all tests passed"
