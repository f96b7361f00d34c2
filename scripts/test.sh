#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test inside the
# private test environment. Extra arguments go to ctest (e.g. -R Mixer);
# CORVANDLE_JOBS caps the parallel build and test jobs (default: all cores).
#
# Trees (all built with warnings as errors):
#   build        every suite on PulseAudio; the sound-server suites again on PipeWire
#   build-tsan   the real-time stress test under ThreadSanitizer
#   build-asan   the account, library, engine and shared suites under
#                AddressSanitizer and UndefinedBehaviorSanitizer
# The sanitizer trees build only the test programs they run and the libraries
# these check; the suites that start the program start the main tree's.
# Compiles go through ccache where it is installed (scripts/compiler-cache.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

build="${CORVANDLE_BUILD_DIR:-build}"
jobs="${CORVANDLE_JOBS:-$(nproc)}"
source scripts/compiler-cache.sh

configure() {
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANDLE_BUILD_TESTS=ON \
    -DCORVANDLE_WERROR=ON "${compiler_launcher[@]}" "$@" >/dev/null
}

configure "$build"
cmake --build "$build" -j "$jobs"
# QML runtime faults are only warnings: qmllint fails the run on a misspelt
# property or type in the views and their tests.
cmake --build "$build" -j "$jobs" --target all_qmllint view_tests_qmllint

tsan="${build}-tsan"
asan="${build}-asan"
program="$(cd "$build" && pwd)/src/corvandle"
configure "$tsan" -DCORVANDLE_TSAN=ON -DCORVANDLE_ASAN=OFF -DCORVANDLE_TEST_PROGRAM="$program"
cmake --build "$tsan" -j "$jobs" --target sanitized_suites
configure "$asan" -DCORVANDLE_ASAN=ON -DCORVANDLE_TSAN=OFF -DCORVANDLE_TEST_PROGRAM="$program"
cmake --build "$asan" -j "$jobs" --target sanitized_suites

status=0
# run SOUND_SERVER TREE [CTEST ARGS...]
run() {
  local server="$1" dir="$2"
  shift 2
  CORVANDLE_TEST_SOUND_SERVER="$server" scripts/with-test-env.sh \
    ctest --test-dir "$dir" --output-on-failure --no-tests="$no_tests" -j "$jobs" "$@" || status=1
}

# A filter given on the command line may match nothing in the partial runs.
no_tests=error
(($# > 0)) && no_tests=ignore

# A sanitizer finding fails the test at once. Leaks are not looked for: GLib and
# libsecret keep allocations for the life of the process, and coroutines still
# waiting when a test ends are not freed.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1"

run pulseaudio "$tsan" -L tsan "$@"
run pulseaudio "$asan" -L asan "$@"
run pipewire "$build" -L sound-server "$@"
# Last, so that the last summary printed is the whole suite's.
no_tests=error
run pulseaudio "$build" "$@"
exit "$status"
