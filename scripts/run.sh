#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build="${CORVANDLE_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

if [[ ! -x "$build/src/corvandle" ]]; then
  echo "Corvandle's application shell (tray icon and windows) is not built yet:"
  echo "so far the repository holds the recording engine and its tests (scripts/test.sh)."
  exit 0
fi
exec "$build/src/corvandle" "$@"
