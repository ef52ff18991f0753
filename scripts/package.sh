#!/usr/bin/env bash
# Installs what is missing, builds the program and packs it as a Debian package (build/tavrimo_<version>_<arch>.deb).
# Install it with: sudo apt install ./build/tavrimo_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${TAVRIMO_BUILD_DIR:-build}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target tavrimo -j"$(nproc)" -- --no-print-directory >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tavrimo_*.deb
