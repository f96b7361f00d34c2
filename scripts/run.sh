#!/usr/bin/env bash
# Installs what is missing, builds the program (and nothing else: no test
# suites, in a build folder of its own) and runs it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build="${CORVANDLE_APP_BUILD_DIR:-build-app}"
source scripts/compiler-cache.sh
# Configured once; the build itself notices a changed CMakeLists.
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANDLE_BUILD_TESTS=OFF \
    "${compiler_launcher[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target corvandle
exec "$build/src/corvandle" "$@"
