#!/usr/bin/env bash
# Installs what building and running the program need (scripts/packages.txt, none of the test tools), builds the
# application alone and starts it. The build folder is configured without the tests; scripts/test.sh configures it
# with them again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake --preset app >/dev/null
cmake --build build --target tavrimo -j"$(nproc)" -- --no-print-directory >/dev/null

exec build/app/tavrimo "$@"
