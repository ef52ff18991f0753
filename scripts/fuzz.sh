#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed time (FUZZ_SECONDS, default 20) from its
# seed corpus in tests/fuzz/corpus/<name>/. A crash fails the run and leaves the crashing input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
targets=$(sed -n 's/^\([a-z_]*\)_fuzzer\.cpp$/fuzz_\1/p' < <(ls tests/fuzz))
cmake --build build-fuzz --target $targets -j"$(nproc)" -- --no-print-directory >/dev/null
passed=0
failed=0
for target in $targets; do
  name=${target#fuzz_}
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  if (cd build-fuzz && "./tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=0 "$work" >"$target.log" 2>&1); then
    echo "fuzz $name: ok, no crash in ${seconds}s ($(ls "$work" | wc -l) inputs in the corpus)"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED, see build-fuzz/$target.log"
    tail -n 30 "build-fuzz/$target.log"
    failed=$((failed + 1))
  fi
  rm -rf "$work"
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
