#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build build --target tavrimo -j"$(nproc)" -- --no-print-directory >/dev/null

exec build/app/tavrimo "$@"
