#!/usr/bin/env bash
# Installs what building the program needs, builds it and packs it as a Debian package
# (build/tavrimo_<version>_<arch>.deb). Install it with: sudo apt install ./build/tavrimo_*.deb
# TAVRIMO_MAINTAINER="Name <address>" names the package's maintainer (kept in the build folder's cache).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
build=${TAVRIMO_BUILD_DIR:-build}
maintainer=()
[[ -n ${TAVRIMO_MAINTAINER:-} ]] && maintainer=(-DTAVRIMO_MAINTAINER="$TAVRIMO_MAINTAINER")
cmake --preset app -B "$build" "${maintainer[@]}" >/dev/null
cmake --build "$build" --target tavrimo -j"$(nproc)" -- --no-print-directory >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tavrimo_*.deb
