#!/usr/bin/env bash
# scripts/run.sh installs only scripts/packages.txt: shows that building the program needs nothing of
# scripts/packages-test.txt. (1) The program's configure (the preset scripts/run.sh uses) succeeds in a fresh folder
# with every test package made invisible to it: their pkg-config files left out of the search path, their CMake
# packages disabled; its cache then names no file of theirs. (2) No object of the program in the built tree
# included a header of a test package (the compiler's own dependency lists).
# Usage: run_deps_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "scripts/run.sh installs: $("$source_dir/scripts/install-deps.sh" run --list | tr '\n' ' ')"
mapfile -t test_packages < <(grep -v -E '^\s*(#|$)' "$source_dir/scripts/packages-test.txt")
mapfile -t run_packages < <("$source_dir/scripts/install-deps.sh" run --list)
for pkg in "${test_packages[@]}"; do
  check "$pkg is not also in the run list" test -z "$(printf '%s\n' "${run_packages[@]}" | grep -x -F -- "$pkg")"
done

# The files of the test packages that are installed here (a test package not installed cannot be found anyway).
for pkg in "${test_packages[@]}"; do dpkg -L "$pkg" 2>/dev/null || true; done | sort -u |
  while read -r file; do [[ -d $file && ! -L $file ]] || echo "$file"; done >"$work/test-files"
check "the test packages' files are known (dpkg -L)" test -s "$work/test-files"

# pkg-config: a search folder with every .pc file of the system but theirs.
mkdir "$work/pc"
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  for pc in "$dir"/*.pc; do
    [[ -e $pc ]] || continue
    grep -q -x -F -- "$pc" "$work/test-files" && continue
    ln -sf "$pc" "$work/pc/$(basename "$pc")"
  done
done
# CMake: each package configuration a test package ships (<Name>Config.cmake, <name>-config.cmake) is disabled.
disabled=()
while read -r file; do
  name=$(basename "$file")
  name=${name%Config.cmake}
  name=${name%-config.cmake}
  disabled+=("-DCMAKE_DISABLE_FIND_PACKAGE_$name=ON")
done < <(grep -E '/cmake/[^/]+/[^/]+(Config|-config)\.cmake$' "$work/test-files")
echo "hidden from the configure: $(ls "$work/pc" | wc -l) of the system's pkg-config files kept; disabled: ${disabled[*]:-none}"

status=0
PKG_CONFIG_LIBDIR=$work/pc cmake -S "$source_dir" --preset app -B "$work/build" "${disabled[@]}" \
  >"$work/configure.log" 2>&1 || status=$?
check "the program configures without the test packages (exit $status)" test "$status" -eq 0
[[ $status -eq 0 ]] || tail -n 30 "$work/configure.log"
named=$(grep -o -E '/[^;:= ]+' "$work/build/CMakeCache.txt" 2>/dev/null | sort -u | comm -12 - "$work/test-files" || true)
check "its cache names no file of a test package${named:+: $named}" test -z "$named"
check "its cache has no tests" grep -q -x 'TAVRIMO_BUILD_TESTS:BOOL=OFF' "$work/build/CMakeCache.txt"

# The headers the program's objects were compiled from: everything in the build tree but the tests and benchmarks.
objects=$(find "$build" -name '*.o.d' -not -path "$build/tests/*" -not -path "$build/bench/*" | wc -l)
check "the built tree has the program's dependency lists ($objects)" test "$objects" -gt 20
find "$build" -name '*.o.d' -not -path "$build/tests/*" -not -path "$build/bench/*" -print0 |
  xargs -0 cat | tr ' \\' '\n\n' | grep -E '^/' | xargs -r realpath -m | sort -u >"$work/headers"
mapfile -t used < <(comm -12 "$work/headers" <(xargs -r realpath -m <"$work/test-files" | sort -u))
check "no program object includes a test package's header${used:+: ${used[*]}}" test "${#used[@]}" -eq 0

if [[ $failures -ne 0 ]]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
