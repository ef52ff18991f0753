#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short fixed time (FUZZ_SECONDS, default 20) from its
# seed corpus in tests/fuzz/corpus/<name>/, as many at once as there are cores. A crash fails the run and leaves the
# crashing input in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
cmake --preset fuzz >/dev/null
targets=$(sed -n 's/^\([a-z_]*\)_fuzzer\.cpp$/fuzz_\1/p' < <(ls tests/fuzz))
cmake --build build-fuzz --target $targets -j"$(nproc)" -- --no-print-directory >/dev/null
# One target per core at a time: each fuzzer is one process with one thread, and runs for its fixed time.
run_one() {  # run_one TARGET: fuzzes TARGET from a copy of its corpus; the outcome line is in build-fuzz/TARGET.result
  local target=$1 name=${1#fuzz_} work
  work=$(mktemp -d)
  cp -r "tests/fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  if (cd build-fuzz && "./tests/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 \
        -rss_limit_mb=4096 -print_final_stats=0 "$work" >"$target.log" 2>&1); then
    echo "ok fuzz $name: ok, no crash in ${seconds}s ($(ls "$work" | wc -l) inputs in the corpus)" >"build-fuzz/$target.result"
  else
    echo "failed fuzz $name: FAILED, see build-fuzz/$target.log" >"build-fuzz/$target.result"
  fi
  rm -rf "$work"
}
slots=$(nproc)
running=0
for target in $targets; do
  rm -f "build-fuzz/$target.result"
  if ((running >= slots)); then
    wait -n
    running=$((running - 1))
  fi
  run_one "$target" &
  running=$((running + 1))
done
wait
passed=0
failed=0
for target in $targets; do
  read -r outcome line <"build-fuzz/$target.result" || outcome=failed line="fuzz ${target#fuzz_}: no outcome"
  echo "$line"
  if [[ $outcome == ok ]]; then
    passed=$((passed + 1))
  else
    tail -n 30 "build-fuzz/$target.log"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
