#!/usr/bin/env bash
# Builds and runs every benchmark; prints one line per figure with its baseline and ratio.
# With --record, also writes the output to docs/benchmarks.md with the date and the machine, keeping the sections
# that follow it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset bench >/dev/null
benches=$(ls -d bench/*/ | xargs -n1 basename | sed 's/^/bench_/')
cmake --build build-bench --target $benches -j"$(nproc)" -- --no-print-directory >/dev/null
out=$(mktemp)
status=0
for bench in $benches; do
  log="build-bench/$bench.log"
  if ! "build-bench/bench/${bench#bench_}/$bench" >"$log" 2>&1; then
    echo "$bench: FAILED, see $log" | tee -a "$out"
    status=1
  fi
  grep -E '^[a-z_]+\.[a-z0-9_]+( \([^)]*\))?:' "$log" | tee -a "$out" || true
done
if [[ ${1:-} == --record ]]; then
  # Sections after the benchmark block (timings printed by the end-to-end tests) are kept as they are.
  kept=$(mktemp)
  [[ -f docs/benchmarks.md ]] && awk '/^## / {keep = 1} keep' docs/benchmarks.md >"$kept"
  {
    echo "# Benchmark record"
    echo
    echo "Recorded $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2/1048576}' /proc/meminfo),"
    echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(uname -sr); \`scripts/bench.sh --record\`."
    echo
    echo '```'
    cat "$out"
    echo '```'
    if [[ -s "$kept" ]]; then echo; cat "$kept"; fi
  } >docs/benchmarks.md
  rm -f "$kept"
fi
rm -f "$out"
exit $status
