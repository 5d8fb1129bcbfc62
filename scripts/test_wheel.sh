#!/usr/bin/env bash
# Builds every wheel (scripts/wheels.sh: four Pythons, two architectures) and tests each in
# its own interpreter, installed alone into a fresh virtualenv outside the source tree with
# the system's ICU made unreachable, so that a library only this machine has cannot pass
# for a dependency the wheel satisfies:
#
# - x86-64: the whole Python suite and the stub checks (stubtest, mypy --strict), on
#   pyenv's 3.12 and 3.13 here and on 3.14 and 3.15 in the Debian unstable chroot;
# - aarch64, under qemu-user in the arm64 chroot: the validate_email and is_valid tests on
#   every version Debian ships, the whole suite on one of them.
#
#   bash scripts/test_wheel.sh                  builds the eight wheels into dist/, tests them
#   bash scripts/test_wheel.sh --built ARCH     tests the wheels of one architecture in dist/
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/pythons.sh"
# The aarch64 version whose wheel runs the whole suite under emulation.
AARCH64_FULL_SUITE=3.14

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

wheel_of() { ls "$ROOT"/dist/quillet-*-"cp${1/./}"-"cp${1/./}"-manylinux_*_"$2".whl; }

# Tests every x86-64 wheel: in pyenv's interpreters here, in the chroot's otherwise. The
# Spark example's test runs once, with the first Python found; Java is installed before
# the system's ICU is hidden for the run.
test_x86_64_wheels() {
    find_primary_python
    local spark_version version spark
    spark_version="$("$PRIMARY_PYTHON" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
    command -v java >/dev/null 2>&1 || ensure_debian_packages "${SPARK_DEBIAN_PACKAGES[@]}"
    for version in "${SUPPORTED_PYTHONS[@]}"; do
        log "the $version x86_64 wheel in its own interpreter"
        if from_pyenv "$version"; then
            spark=()
            [ "$version" = "$spark_version" ] && spark=(--spark)
            run_without_system_icu bash "$ROOT/scripts/test_installed_wheel.sh" \
                "$(pyenv_python "$version")" "$(wheel_of "$version" x86_64)" "${spark[@]}"
        else
            run_in_chroot x86_64 bash /quillet/scripts/test_installed_wheel.sh \
                "python$version" "/quillet/dist/$(basename "$(wheel_of "$version" x86_64)")"
        fi
    done
}

# Tests the aarch64 wheel of Python $1 under qemu-user: the validate_email and is_valid
# tests, or with $2 = suite every test. pip runs here, natively, and installs the wheel and
# the test tools for the target into a fresh virtualenv made in the chroot: under
# emulation pip alone took minutes.
test_aarch64_wheel() {
    local version="$1" scope="$2" venv="aarch64-venv-$1"
    rm -rf "${QUILLET_CACHE:?}/$venv"
    run_in_chroot aarch64 "python$version" -m venv --without-pip "/cache/$venv"
    local target=(--target "$QUILLET_CACHE/$venv/lib/python$version/site-packages"
        --python-version "$version" --implementation cp --abi "cp${version/./}"
        --only-binary=:all: --no-compile --platform manylinux2014_aarch64)
    local glibc
    # pip takes every platform tag it may choose: each manylinux the chroot's glibc allows.
    for glibc in $(seq 17 "$(chroot_glibc_minor aarch64)"); do
        target+=(--platform "manylinux_2_${glibc}_aarch64")
    done
    pip_for_target() {
        "$ROOT/.venv/bin/python" -m pip install -q --disable-pip-version-check --upgrade \
            "${target[@]}" "$@"
    }
    pip_for_target "${PYTHON_TEST_ESSENTIALS[@]}" "$(wheel_of "$version" aarch64)"
    local tests=(/quillet/tests/python/test_validate_email.py /quillet/tests/python/test_is_valid.py)
    if [ "$scope" = suite ]; then
        tests=(/quillet/tests/python)
        install_optional_test_tools pip_for_target
    fi
    log "Python tests on Python $version (aarch64, qemu-user)"
    run_in_chroot aarch64 sh -c 'cd /tmp && PYTHONDONTWRITEBYTECODE=1 "$@"' test \
        "/cache/$venv/bin/python" -m pytest -q -p no:cacheprovider --rootdir /quillet \
        -c /quillet/pyproject.toml "${tests[@]}"
    rm -rf "${QUILLET_CACHE:?}/$venv"
}

# Tests every aarch64 wheel that has an interpreter to run in.
test_aarch64_wheels() {
    local version
    for version in "${SUPPORTED_PYTHONS[@]}"; do
        if [[ ! " ${DEBIAN_PYTHONS[*]} " =~ " $version " ]]; then
            # See "Which Linux" in the README: no aarch64 interpreter of this version is
            # obtainable here, so its wheel is built and repaired but not run.
            log "the $version aarch64 wheel: no aarch64 interpreter to run it in"
            continue
        fi
        if [ "$version" = "$AARCH64_FULL_SUITE" ]; then
            test_aarch64_wheel "$version" suite
        else
            test_aarch64_wheel "$version" basic
        fi
    done
}

case "${1:-}" in
    --built)
        ensure_chroot "${2:?which architecture}"
        "test_${2}_wheels"
        ;;
    "")
        bash "$ROOT/scripts/wheels.sh"
        test_x86_64_wheels
        test_aarch64_wheels
        ;;
    *) echo "usage: bash scripts/test_wheel.sh [--built x86_64|aarch64]" >&2; exit 2 ;;
esac
log "wheels passed"
