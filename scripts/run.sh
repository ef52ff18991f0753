#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIMO_BUILD_GUI=ON >/dev/null
cmake --build build --target tavrimo -j"$(nproc)" -- --no-print-directory >/dev/null
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANITY=1 QTWEBENGINE_DISABLE_SANDBOX=1; fi
exec build/app/tavrimo "$@"
