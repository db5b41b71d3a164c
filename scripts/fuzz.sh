#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz/) with clang++, ASan and UBSan into
# build-fuzz/ and runs them.
#   scripts/fuzz.sh            each target for the suite's short, fixed number of runs
#   scripts/fuzz.sh SECONDS    each target for that long in turn, by hand; what it
#                              finds new is kept in build-fuzz/corpus/TARGET, crashes
#                              in build-fuzz/crashes/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/jobs.sh
build_jobs=$(tw_jobs build)
scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTW_SANITIZE=ON -DTW_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$build_jobs" --target fuzz_targets example_language
test_jobs=$(tw_jobs test)   # after the build, which needed the memory
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
if [ $# -eq 0 ]; then
  ctest --test-dir build-fuzz -R '^fuzz\.' --output-on-failure --timeout 1500 -j"$test_jobs"
  exit
fi
case "$1" in
  ''|*[!0-9]*) echo "fuzz.sh: give the seconds per target as a whole number" >&2; exit 2 ;;
esac
mkdir -p build-fuzz/crashes
# Each test's command line names its seed directories after the options, and
# the target's input length limit among them.
ctest --test-dir build-fuzz -R '^fuzz\.' --show-only=json-v1 |
python3 -c '
import json, sys
for t in json.load(sys.stdin)["tests"]:
    cmd = t["command"]
    limit = next((a for a in cmd[1:] if a.startswith("-max_len=")), "-max_len=65536")
    print(cmd[0] + "\t" + limit + "\t" + " ".join(a for a in cmd[1:] if not a.startswith("-")))
' | while IFS=$'\t' read -r target limit seeds; do
  name=$(basename "$target")
  mkdir -p "build-fuzz/corpus/$name"
  echo "== $name for $1 s"
  # shellcheck disable=SC2086
  "$target" -max_total_time="$1" "$limit" -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/crashes/$name-" "build-fuzz/corpus/$name" $seeds 2>&1 |
    grep -E '^(#[0-9]+.*(DONE|pulse)|stat::|==[0-9]+==ERROR|SUMMARY)' | tail -n 12
done
