#!/usr/bin/env bash
# Builds the wheel, repairs it with auditwheel to the manylinux policy the README names,
# installs it alone into a fresh virtualenv outside the source tree and runs the Python tests
# and the stub checks there with the system's ICU made unreachable. A dependency that only
# this machine satisfies fails the run: auditwheel refuses a symbol newer than the policy,
# a library it would have to carry inside the wheel stops the stage, and a library that
# slipped through both cannot be loaded during the tests.
#
#   bash scripts/test_wheel.sh          leaves the repaired wheel in dist/
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The oldest policy the module honours when built here: see "Installing" in the README.
WHEEL_POLICY="manylinux_2_24_$(uname -m)"

ensure_debian_packages "${BUILD_PACKAGES[@]}"
setup_tools
PY="$ROOT/.venv/bin/python"
export PATH="$ROOT/.venv/bin:$PATH"

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

log "building the wheel"
"$PY" -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
    -w "$SCRATCH/built" "$ROOT"
built=("$SCRATCH"/built/quillet-*.whl)
auditwheel show "${built[0]}"

# The module carries its own Unicode engine: it links the C and C++ runtimes and nothing else.
"$PY" -m zipfile -e "${built[0]}" "$SCRATCH/unpacked"
needed="$(readelf -d "$SCRATCH"/unpacked/quillet.*.so | awk '/NEEDED/ {print $NF}' | tr -d '[]')"
unexpected="$(grep -v -E '^(libc|libm|libstdc\+\+|libgcc_s|ld-linux[-a-z0-9_]*)\.so' <<<"$needed" || true)"
if [ -n "$unexpected" ]; then
    echo "error: the module links more than the C and C++ runtimes:" $unexpected >&2
    exit 1
fi

log "repairing it for $WHEEL_POLICY"
mkdir -p "$ROOT/dist"
rm -f "$ROOT"/dist/quillet-*.whl
auditwheel repair --plat "$WHEEL_POLICY" -w "$SCRATCH/repaired" "${built[0]}"
wheel=("$SCRATCH"/repaired/quillet-*.whl)
# auditwheel copies any library outside the policy into quillet.libs/; the module is meant
# to need nothing beyond the C and C++ runtimes, so a copied library is a fault.
carried="$("$PY" -m zipfile -l "${wheel[0]}" | awk '$1 ~ /^quillet\.libs\/./ {print $1}')"
if [ -n "$carried" ]; then
    echo "error: the repaired wheel carries libraries of its own:" $carried >&2
    exit 1
fi
cp "${wheel[0]}" "$ROOT/dist/"
log "wheel: dist/$(basename "${wheel[0]}") ($(stat -c %s "${wheel[0]}") bytes)"

# Runs a command in a mount namespace where every ICU library the loader knows of reads as
# empty, then exits with its status. Each bind mount is checked, so the hiding cannot fail
# silently.
run_without_system_icu() {
    local icu_files=() unshare_args=(--mount)
    # ldconfig lives in sbin, which an ordinary user's PATH may lack.
    mapfile -t icu_files < <(PATH="$PATH:/usr/sbin:/sbin" ldconfig -p \
        | awk '/libicu/ {print $NF}' | xargs -r readlink -f | sort -u)
    # Without root, a user namespace of its own lets the mounts be made.
    if [ "$(id -u)" -ne 0 ]; then unshare_args=(--user --map-root-user --mount); fi
    unshare "${unshare_args[@]}" -- bash -c '
        set -e
        while [ "$1" != "--" ]; do
            mount --bind /dev/null "$1"
            [ ! -s "$1" ] || { echo "error: $1 is still readable" >&2; exit 1; }
            shift
        done
        shift
        exec "$@"' hide-icu "${icu_files[@]}" -- "$@"
}

VENV="$SCRATCH/venv"
"$PRIMARY_PYTHON" -m venv "$VENV"
"$VENV/bin/python" -m pip install -q --disable-pip-version-check \
    "${PYTHON_TEST_TOOLS[@]}" "${wheel[0]}"
run_python_tests "$VENV" run_without_system_icu
log "type stub: stubtest and mypy --strict"
(cd "$SCRATCH" && run_without_system_icu "$VENV/bin/python" -m mypy.stubtest quillet \
    && "$VENV/bin/python" -m mypy --strict "$ROOT/tests/typing/usage.py")
log "wheel passed"
