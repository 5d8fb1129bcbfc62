#!/usr/bin/env bash
# Cross-compiles the core and its GoogleTest suite for 64-bit Arm Linux (release build, the
# portable scalar kernels, no ICU oracle) and runs the suite under qemu-user.
# GoogleTest itself is built for the target from Debian's source package.
#
#   bash scripts/test_aarch64.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_debian_packages g++-aarch64-linux-gnu qemu-user googletest
setup_tools
export PATH="$ROOT/.venv/bin:$PATH"

TOOLCHAIN="$ROOT/cmake/aarch64-linux-gnu.cmake"
BUILD="$ROOT/build/aarch64"
GTEST_PREFIX="$BUILD/googletest-install"

log "GoogleTest for aarch64"
cmake -S /usr/src/googletest -B "$BUILD/googletest" -G Ninja --toolchain "$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$GTEST_PREFIX" -Wno-deprecated >/dev/null
cmake --build "$BUILD/googletest" --target install -j2 >/dev/null

log "the core and its tests for aarch64"
cmake -S "$ROOT" -B "$BUILD/quillet" -G Ninja --toolchain "$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_PYTHON=OFF -DQUILLET_BUILD_TESTS=ON \
    -DQUILLET_ICU_ORACLE=OFF -DQUILLET_SIMD=OFF \
    -DGTest_DIR="$GTEST_PREFIX/lib/cmake/GTest" >/dev/null
cmake --build "$BUILD/quillet" -j2

log "core tests under qemu-aarch64"
# One run of the whole suite: CTest would start qemu once per test case, hundreds of times
# (five minutes against ten seconds here). The emulator is the toolchain's.
qemu-aarch64 -L /usr/aarch64-linux-gnu "$BUILD/quillet/tests/core/quillet_core_tests" \
    --gtest_brief=1
log "aarch64 passed"
