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
#   bash scripts/test_wheel.sh          leaves the eight repaired wheels in dist/
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/pythons.sh"
# The aarch64 version whose wheel runs the whole suite under emulation.
AARCH64_FULL_SUITE=3.14

bash "$ROOT/scripts/wheels.sh"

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

# The Spark example's test runs once, with the first Python found: Java is installed here,
# before the system's ICU is hidden for the run.
find_primary_python
SPARK_VERSION="$("$PRIMARY_PYTHON" -c 'import sys; print(f"{sys.version_info[0]}.{sys.version_info[1]}")')"
command -v java >/dev/null 2>&1 || ensure_debian_packages "${SPARK_DEBIAN_PACKAGES[@]}"

for version in "${SUPPORTED_PYTHONS[@]}"; do
    log "the $version x86_64 wheel in its own interpreter"
    if from_pyenv "$version"; then
        spark=()
        [ "$version" = "$SPARK_VERSION" ] && spark=(--spark)
        run_without_system_icu bash "$ROOT/scripts/test_installed_wheel.sh" \
            "$(pyenv_python "$version")" "$(wheel_of "$version" x86_64)" full "${spark[@]}"
    else
        run_in_chroot x86_64 bash /quillet/scripts/test_installed_wheel.sh \
            "python$version" "/quillet/dist/$(basename "$(wheel_of "$version" x86_64)")" full
    fi
done

for version in "${SUPPORTED_PYTHONS[@]}"; do
    if [[ ! " ${DEBIAN_PYTHONS[*]} " =~ " $version " ]]; then
        # See "Which Linux" in the README: no aarch64 interpreter of this version is
        # obtainable here, so its wheel is built and repaired but not run.
        log "the $version aarch64 wheel: no aarch64 interpreter to run it in"
        continue
    fi
    log "the $version aarch64 wheel under qemu-user"
    scope=basic
    [ "$version" = "$AARCH64_FULL_SUITE" ] && scope=suite
    run_in_chroot aarch64 bash /quillet/scripts/test_installed_wheel.sh \
        "python$version" "/quillet/dist/$(basename "$(wheel_of "$version" aarch64)")" "$scope"
done
log "wheels passed"
