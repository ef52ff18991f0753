#!/usr/bin/env bash
# Installs what is missing (both package lists), builds everything and runs every test: the full suite, the Debian
# package checked with lintian and run as an installed program, then the core tests under AddressSanitizer +
# UndefinedBehaviorSanitizer, the fuzz targets for a short time each, then the concurrency tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

export QT_QPA_PLATFORM=offscreen

# build PRESET DIR [TARGET]: configures with the preset of CMakePresets.json and builds everything in DIR, or only
# TARGET (a sanitizer build: tests_core or tests_concurrency, the programs of the tests it runs).
build() {
  local preset=$1 dir=$2 target=${3:-all}
  cmake --preset "$preset" >/dev/null
  if ! cmake --build "$dir" -j"$jobs" --target "$target" -- --no-print-directory >"$dir/build.log" 2>&1; then
    grep -E -B2 -A6 'error|Error' "$dir/build.log" | tail -n 80
    echo "build of $dir failed; the whole log is $dir/build.log"
    exit 1
  fi
}

echo "== build and full test suite"
build default build
# Headless tests two at a time; the window tests three at a time (those that share a run directory kept apart by
# its lock). No test is run again: a test that fails once has found a fault, in the product or in the test.
(cd build && ctest --output-on-failure --timeout 600 -j2 -LE 'gui|package' &&
   ctest --output-on-failure --timeout 600 -j3 -L gui)

echo "== the Debian package: lintian, what scripts/run.sh installs, and the package unpacked into a temporary root and run as an installed program"
(cd build && ctest --output-on-failure --timeout 600 -L package)

echo "== core tests under AddressSanitizer + UndefinedBehaviorSanitizer"
build asan build-asan tests_core
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure --timeout 600 -j2 -L core)

echo "== fuzz targets, a short run each"
scripts/fuzz.sh

echo "== concurrency tests under ThreadSanitizer"
build tsan build-tsan tests_concurrency
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --timeout 600 -L concurrency)
