#!/usr/bin/env bash
# Installs one wheel alone into a fresh virtualenv of the given interpreter, with the test
# tools from PyPI, and tests it there from outside the source tree. Runs the same way on
# this machine and inside the x86-64 chroot (where the project is mounted read-only), so it
# needs nothing but the interpreter, pip and the project's tests.
#
#   bash scripts/test_installed_wheel.sh PYTHON WHEEL [--spark]
#
# It runs the Python tests, then the stub checks (stubtest, mypy --strict). With --spark it
# adds pyspark (and Java, when missing) so that the Spark example's test runs too; one
# interpreter's run is enough for it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
python="$1" wheel="$2" spark="${3:-}"
export PYTHONDONTWRITEBYTECODE=1

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
VENV="$SCRATCH/venv"
"$python" -m venv "$VENV"
pip_install() {
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check --only-binary=:all: "$@"
}

pip_install "${PYTHON_TEST_ESSENTIALS[@]}" "$wheel"
install_optional_test_tools pip_install
[ "$spark" = --spark ] && install_spark_test_tools "$VENV"
run_python_tests "$VENV"

log "type stub: stubtest and mypy --strict"
cd "$SCRATCH"
"$VENV/bin/python" -m mypy.stubtest quillet
"$VENV/bin/python" -m mypy --strict --cache-dir "$SCRATCH/mypy" "$ROOT/tests/typing/usage.py"
