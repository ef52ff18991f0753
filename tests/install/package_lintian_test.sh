#!/usr/bin/env bash
# Packs the built program with cpack and checks the .deb as Debian would take it: lintian reports no error and no
# warning (every tag it gives is printed), the maintainer is the one the build was configured with, the manual page
# documents the command line, and the user timer that runs a sync is shipped, valid and not enabled.
# Usage: package_lintian_test.sh SOURCE_DIR BUILD_DIR MAINTAINER
set -euo pipefail
source_dir=$1 build=$2 maintainer=$3

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pkg/tavrimo_*.deb)

# Every tag, infos included, is printed; only errors and warnings fail.
lintian_status=0
lintian --fail-on error,warning --info --display-info --tag-display-limit 0 "$deb" \
  >"$work/lintian.txt" 2>&1 || lintian_status=$?
echo "--- lintian (exit $lintian_status)"; cat "$work/lintian.txt"; echo "---"
check "lintian checked the package (exit $lintian_status; 2 is lintian's own failure)" test "$lintian_status" -le 1
check "lintian: no error" test -z "$(grep -E '^E: ' "$work/lintian.txt")"
check "lintian: no warning" test -z "$(grep -E '^W: ' "$work/lintian.txt")"

check "Maintainer is the configured one ($maintainer)" test "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer"
check "Maintainer is not at localhost" test -z "$(dpkg-deb -f "$deb" Maintainer | grep -i -E '@localhost|localdomain')"
summary=$(dpkg-deb -f "$deb" Description | head -n 1)
check "summary line is short (${#summary} characters)" test "${#summary}" -le 80

root=$work/root
dpkg-deb -x "$deb" "$root"
doc=$root/usr/share/doc/tavrimo
check "copyright file in the machine-readable format" \
  grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "changelog's latest entry is this version, by the maintainer" \
  test "$(zcat "$doc/changelog.gz" | head -n 1 | cut -d' ' -f1,2)" = "tavrimo ($(dpkg-deb -f "$deb" Version))" \
  -a -n "$(zcat "$doc/changelog.gz" | grep -F -- " -- $maintainer  ")"

# The manual page: each command-line option of the program, and each exit code, is documented.
page=$root/usr/share/man/man1/tavrimo.1.gz
check "manual page installed" test -f "$page"
man_text=$(MANWIDTH=200 man -l "$page" 2>"$work/man.err" | col -b)
check "manual page renders without a warning" test ! -s "$work/man.err"
options=(--list --json --download --sync --follow --from-now --days --unfollow --following --help -h --version)
# The command line's own description lists its options in a table (`--option`): take those too where it is there.
if [[ -f $source_dir/docs/command-line.md ]]; then
  mapfile -t -O "${#options[@]}" options < <(grep -o -E '^\| `-[-a-z]+' "$source_dir/docs/command-line.md" | tr -d '|` ')
fi
for option in "${options[@]}"; do
  check "manual page documents $option" grep -q -E -- "(^|[ ,|\[])$option( |,|$)" <<<"$(sed -n '/^OPTIONS/,/^EXIT STATUS/p' <<<"$man_text")"
done
exit_codes=$(sed -n '/^EXIT STATUS/,/^ENVIRONMENT/p' <<<"$man_text")
for code in 0 1 2 64; do
  check "manual page documents exit code $code" grep -q -E "^ +$code( |\$)" <<<"$exit_codes"
done

# The user timer: shipped, runs a sync, hourly and spread, not enabled by the package.
units=$root/usr/lib/systemd/user
check "sync service shipped" test -f "$units/tavrimo-sync.service"
check "sync timer shipped" test -f "$units/tavrimo-sync.timer"
check "service runs tavrimo --sync" grep -q -x 'ExecStart=/usr/bin/tavrimo --sync' "$units/tavrimo-sync.service"
check "timer is persistent" grep -q -x 'Persistent=true' "$units/tavrimo-sync.timer"
check "timer spreads its start" grep -q -E '^RandomizedDelaySec=[1-9]' "$units/tavrimo-sync.timer"
check "timer is installed into timers.target" grep -q -x 'WantedBy=timers.target' "$units/tavrimo-sync.timer"
mkdir -p "$work/control"
dpkg-deb -e "$deb" "$work/control"
check "the package enables nothing (no maintainer script)" \
  test -z "$(ls "$work/control" | grep -E '^(pre|post)(inst|rm)$')"
check "the package holds no enabled unit" test -z "$(find "$root" -path '*.wants/*')"
# systemd's own check of the two units, with the service pointed at the unpacked program (systemd checks that its
# command is there).
mkdir -p "$work/units"
cp "$units/tavrimo-sync.timer" "$work/units/"
sed "s|^ExecStart=/usr/bin/tavrimo |ExecStart=$root/usr/bin/tavrimo |" "$units/tavrimo-sync.service" \
  >"$work/units/tavrimo-sync.service"
verify_status=0
systemd-analyze --man=no verify "$work/units/tavrimo-sync.timer" "$work/units/tavrimo-sync.service" \
  >"$work/verify.log" 2>&1 || verify_status=$?
cat "$work/verify.log"
check "systemd-analyze verify accepts the units (exit $verify_status)" \
  test "$verify_status" -eq 0 -a -z "$(grep -v -E '^$' "$work/verify.log")"

if [[ $failures -ne 0 ]]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
