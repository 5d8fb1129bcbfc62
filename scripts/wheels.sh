#!/usr/bin/env bash
# Builds one wheel per supported Python and architecture (cp312 to cp315, x86-64 and
# aarch64) into dist/, each repaired by auditwheel to the manylinux policy the README names.
#
# Every wheel is compiled by this machine's GCC against this machine's glibc, whatever the
# Python: the policy follows the toolchain, so the newer glibc of the chroots that hold the
# newest interpreters must not reach the build. Each version's own headers are given to
# CMake (see pythons.sh for where they come from), scikit-build-core is told the target's
# extension suffix and platform, and the wheel gets the target's Python tag afterwards
# (scikit-build-core tags a wheel for the interpreter that runs it). aarch64 is
# cross-compiled with g++-aarch64-linux-gnu and gets the portable kernel only: the vector
# kernels are x86-64 code.
#
# A dependency that only this machine satisfies fails the run: auditwheel refuses a symbol
# newer than the policy, and a library it would have to carry inside the wheel stops it.
#
#   bash scripts/wheels.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$ROOT/scripts/pythons.sh"

# The oldest policy the module honours when built here: see "Which Linux" in the README.
WHEEL_POLICY=manylinux_2_24

ensure_debian_packages "${BUILD_PACKAGES[@]}" g++-aarch64-linux-gnu
setup_tools
PY="$ROOT/.venv/bin/python"
export PATH="$ROOT/.venv/bin:$PATH"
for arch in "${WHEEL_ARCHES[@]}"; do ensure_chroot "$arch"; done

SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
mkdir -p "$ROOT/dist"
rm -f "$ROOT"/dist/quillet-*.whl

# Builds, tags, checks and repairs the wheel of Python $1 for architecture $2.
build_wheel() {
    local version="$1" arch="$2" tag="cp${1/./}" headers
    headers="$(python_headers "$version" "$arch")"
    local out="$SCRATCH/$tag-$arch" settings=(
        -C "build-dir=build/wheel-$tag-$arch"
        -C "cmake.define.Python_INCLUDE_DIR=$headers"
    )
    if [ "$arch" != "$(uname -m)" ]; then
        settings+=(-C "cmake.define.CMAKE_TOOLCHAIN_FILE=$ROOT/cmake/$arch-linux-gnu.cmake"
            -C "cmake.define.QUILLET_SIMD=OFF")
    fi
    log "building the $tag wheel for $arch"
    SETUPTOOLS_EXT_SUFFIX=".cpython-${version/./}-$arch-linux-gnu.so" \
        _PYTHON_HOST_PLATFORM="linux-$arch" \
        "$PY" -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
        "${settings[@]}" -w "$out/built" "$ROOT"
    local built=("$out"/built/quillet-*.whl)
    "$PY" -m wheel tags --remove --python-tag "$tag" --abi-tag "$tag" "${built[0]}" >/dev/null
    built=("$out"/built/quillet-*-"$tag"-"$tag"-linux_"$arch".whl)

    # The module carries its own Unicode engine: it links the C and C++ runtimes only.
    "$PY" -m zipfile -e "${built[0]}" "$out/unpacked"
    local module=("$out"/unpacked/quillet.cpython-"${version/./}"-"$arch"-linux-gnu.so)
    [ -f "${module[0]}" ] || { echo "error: the $tag $arch wheel lacks its module" >&2; exit 1; }
    local needed unexpected
    needed="$(readelf -d "${module[0]}" | awk '/NEEDED/ {print $NF}' | tr -d '[]')"
    unexpected="$(grep -v -E '^(libc|libm|libstdc\+\+|libgcc_s|ld-linux[-a-z0-9_]*)\.so' \
        <<<"$needed" || true)"
    if [ -n "$unexpected" ]; then
        echo "error: the module links more than the C and C++ runtimes:" $unexpected >&2
        exit 1
    fi

    # auditwheel names only this machine's architecture in --plat, so it picks the policy
    # itself (the oldest the module satisfies) and anything but the README's policy fails.
    auditwheel repair --plat auto -w "$out/repaired" "${built[0]}" \
        >"$out/repair.log" 2>&1 || { cat "$out/repair.log" >&2; exit 1; }
    local wheel=("$out"/repaired/quillet-*.whl)
    if [[ "${wheel[0]}" != *"-$tag-$tag-${WHEEL_POLICY}_$arch.whl" ]]; then
        cat "$out/repair.log" >&2
        echo "error: $(basename "${wheel[0]}") is not the ${WHEEL_POLICY}_$arch wheel" >&2
        exit 1
    fi
    # auditwheel copies any library outside the policy into quillet.libs/; the module is
    # meant to need nothing beyond the C and C++ runtimes, so a copied library is a fault.
    local carried
    carried="$("$PY" -m zipfile -l "${wheel[0]}" | awk '$1 ~ /^quillet\.libs\/./ {print $1}')"
    if [ -n "$carried" ]; then
        echo "error: the repaired wheel carries libraries of its own:" $carried >&2
        exit 1
    fi
    cp "${wheel[0]}" "$ROOT/dist/"
    log "wheel: dist/$(basename "${wheel[0]}") ($(stat -c %s "${wheel[0]}") bytes)"
}

for arch in "${WHEEL_ARCHES[@]}"; do
    for version in "${SUPPORTED_PYTHONS[@]}"; do
        build_wheel "$version" "$arch"
    done
done
