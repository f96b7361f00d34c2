#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test inside the
# private test environment. Extra arguments go to ctest (e.g. -R Mixer);
# CORVANDLE_JOBS caps the parallel build and test jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build="${CORVANDLE_BUILD_DIR:-build}"
jobs="${CORVANDLE_JOBS:-$(nproc)}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANDLE_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
# QML runtime faults are only warnings: qmllint fails the run on a misspelt
# property or type in the views and their tests.
cmake --build "$build" -j "$jobs" --target all_qmllint view_tests_qmllint

# The real-time stress test also runs under ThreadSanitizer, in a small build of its own.
tsan="${build}-tsan"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANDLE_BUILD_TESTS=ON \
  -DCORVANDLE_TSAN=ON >/dev/null
tsan_targets=$(cmake --build "$tsan" --target help | sed -n 's/^\(tsan_[A-Za-z0-9_]*\):.*/\1/p')

# The sanitizer run goes first so that the last summary printed is the whole suite's.
ctest_dirs=()
if [[ -n "$tsan_targets" ]]; then
  # shellcheck disable=SC2086
  cmake --build "$tsan" -j "$jobs" --target $tsan_targets
  ctest_dirs+=("$tsan")
fi
ctest_dirs+=("$build")

status=0
for dir in "${ctest_dirs[@]}"; do
  filter=()
  [[ "$dir" == "$tsan" ]] && filter=(-L tsan)
  scripts/with-test-env.sh ctest --test-dir "$dir" --output-on-failure --no-tests=error \
    -j "$jobs" "${filter[@]}" "$@" || status=$?
done
exit "$status"
