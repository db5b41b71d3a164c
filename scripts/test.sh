#!/usr/bin/env bash
# Builds everything and runs every test, with as many tests at once as the
# cores and the free memory allow (TW_JOBS=N to choose).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
. scripts/jobs.sh
jobs=$(tw_jobs test)   # after the build, which needed the memory
# A test that hangs fails after 25 minutes instead of holding the run for ever.
ctest --test-dir build --output-on-failure --timeout 1500 -j"$jobs"
