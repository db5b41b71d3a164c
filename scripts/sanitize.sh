#!/usr/bin/env bash
# Builds the native plug-in, the stand-in host and the tools with ASan and UBSan
# into build-asan/ and runs every test there; any finding fails its test. The
# link-order check is off so that tests may preload their own small shims.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
build_jobs=$(tw_jobs build)
scripts/setup.sh
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$build_jobs"
test_jobs=$(tw_jobs test)   # after the build, which needed the memory
export ASAN_OPTIONS="detect_leaks=1:verify_asan_link_order=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
# A test that hangs fails after 25 minutes instead of holding the run for ever.
ctest --test-dir build-asan --output-on-failure --timeout 1500 -j"$test_jobs"
