#!/usr/bin/env bash
# Runs the Python test suite against a quillet built with AddressSanitizer and UBSan, in a
# virtualenv of its own (.venv-asan), so the ordinary .venv is left alone. Slow, so not part
# of scripts/test.sh; run it after changes to the module layer or the core.
#
#   bash scripts/asan_pytest.sh [pytest arguments]     e.g. -k hardening
#
# The interpreter itself is not instrumented, so the sanitizer runtime is preloaded
# (it must come first among the loaded libraries). PYTHONMALLOC=malloc sends every Python
# object through the instrumented allocator, so an overrun or use-after-free of a Python
# object is caught too. Leak detection is off: the interpreter keeps memory until exit by
# design, and the leak tests of tests/python measure resident memory instead.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_debian_packages "${BUILD_PACKAGES[@]}"

find_primary_python
VENV="$ROOT/.venv-asan"
# A build tree of its own, beside the release one of the same interpreter.
install_into_venv "$VENV" "$PRIMARY_PYTHON" \
    -C cmake.define.QUILLET_SANITIZE=ON -C cmake.build-type=Debug \
    -C "build-dir=build/asan-{wheel_tag}"

ASAN_RUNTIME="$(g++ -print-file-name=libasan.so)"
log "pytest under AddressSanitizer ($ASAN_RUNTIME)"
cd "$ROOT"
LD_PRELOAD="$ASAN_RUNTIME" PYTHONMALLOC=malloc \
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$VENV/bin/python" -m pytest -q -p no:cacheprovider "$@"
