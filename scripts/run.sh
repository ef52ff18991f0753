#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRIMO_BUILD_GUI=ON >/dev/null
cmake --build build --target tavrimo -j"$(nproc)" -- --no-print-directory >/dev/null

exec build/app/tavrimo "$@"
