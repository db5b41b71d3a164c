#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/,
# with as many jobs as the cores and the free memory allow (TW_JOBS=N to choose).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
jobs=$(tw_jobs build)
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
