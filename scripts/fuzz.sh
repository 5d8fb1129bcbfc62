#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each one in turn
# for SECONDS seconds (default 600) on a scratch copy of its checked-in seed corpus.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# Environment:
#   FUZZ_TARGETS="fuzz_scan fuzz_ip_literal"  run only these targets
#   FUZZ_KEEP_CORPUS=1    merge what the run found back into fuzz/corpus/<target>
#   FUZZ_WORK=DIR         scratch directory (default: a new temporary one, removed at the end)
#
# A target that breaks an invariant or trips a sanitizer stops at once; its input is left
# as DIR/<target>/crash-* (the scratch directory is then kept) and the script exits non-zero.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

SECONDS_PER_TARGET="${1:-600}"
ensure_debian_packages clang libclang-rt-14-dev
# The build needs cmake and ninja: use the project's virtualenv when it exists (test.sh
# sets it up), the ones on PATH otherwise.
CMAKE="$ROOT/.venv/bin/cmake"
[ -x "$CMAKE" ] || CMAKE=cmake
GENERATOR=()
{ [ -x "$ROOT/.venv/bin/ninja" ] || command -v ninja >/dev/null 2>&1; } && GENERATOR=(-G Ninja)
[ -x "$ROOT/.venv/bin/ninja" ] && export PATH="$ROOT/.venv/bin:$PATH"

BUILD="$ROOT/build/fuzz"
log "building the fuzz targets in $BUILD"
"$CMAKE" -S "$ROOT" -B "$BUILD" "${GENERATOR[@]}" -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_PYTHON=OFF -DQUILLET_BUILD_TESTS=OFF \
    -DQUILLET_BUILD_FUZZERS=ON >/dev/null
"$CMAKE" --build "$BUILD"

# Every fuzz/fuzz_*.cpp is a target of its own name, as fuzz/CMakeLists.txt builds them.
ALL_TARGETS=()
for source in "$ROOT"/fuzz/fuzz_*.cpp; do
    name="${source##*/}"
    ALL_TARGETS+=("${name%.cpp}")
done
TARGETS=(${FUZZ_TARGETS:-${ALL_TARGETS[*]}})
WORK="${FUZZ_WORK:-$(mktemp -d "${TMPDIR:-/tmp}/quillet-fuzz.XXXXXX")}"
failed=()
for target in "${TARGETS[@]}"; do
    log "fuzzing $target for ${SECONDS_PER_TARGET}s"
    dir="$WORK/$target"
    rm -rf "$dir" && mkdir -p "$dir/corpus"
    # The run adds its discoveries to the scratch copy, never to the checked-in seeds.
    cp "$ROOT/fuzz/corpus/$target/"* "$dir/corpus/"
    if ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$BUILD/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' "$dir/log" || true
        if [ "${FUZZ_KEEP_CORPUS:-0}" = 1 ]; then
            "$BUILD/fuzz/$target" -merge=1 "$ROOT/fuzz/corpus/$target" "$dir/corpus" >/dev/null 2>&1
        fi
    else
        failed+=("$target")
        tail -n 40 "$dir/log"
        echo "$target failed; input and log in $dir" >&2
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]} (scratch kept in $WORK)" >&2
    exit 1
fi
[ -z "${FUZZ_WORK:-}" ] && rm -rf "$WORK"
log "fuzzing passed: ${TARGETS[*]}"
