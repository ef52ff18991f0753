#!/usr/bin/env bash
# Installs the Debian packages that are missing; silent when nothing is missing.
# Usage: install-deps.sh [run|test] [--list]
#   run   (the default) what building and running the program need: scripts/packages.txt
#   test  that and what the tests, benchmarks, demo and screenshots need: scripts/packages-test.txt too
#   --list  prints the packages that would be installed, one a line, and installs nothing
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
which=run
list_only=
for arg in "$@"; do
  case $arg in
    run | test) which=$arg ;;
    --list) list_only=1 ;;
    *) echo "usage: install-deps.sh [run|test] [--list]" >&2; exit 64 ;;
  esac
done
lists=("$here/packages.txt")
[[ $which == test ]] && lists+=("$here/packages-test.txt")
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -E '^\s*(#|$)')
if [[ -n $list_only ]]; then
  printf '%s\n' "${wanted[@]}"
  exit 0
fi
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
