#!/usr/bin/env bash
# The figures of what an end of the program keeps, as the closing note of the
# work on it gives them (see src/library/README.md, "A recording's way in"):
#   1. a double SIGTERM during a recording, the second 50, 150 and 300 ms after
#      the first, on an empty library and one of 10,000 items (the real program,
#      as the program-end tests start it);
#   2. 200 kills (SIGKILL) during a stream of adds to a library of 10,000
#      items, then a launch: what is lost, twice, unnamed or left;
#   3. a quit while a team delivery's upload waits, then a launch.
#
# Usage: bench/program-end-figures.sh [BUILD]    (default: build)
# The build needs -DCORVANDLE_BUILD_TESTS=ON -DCORVANDLE_BUILD_BENCH=ON.
# CORVANDLE_FIGURE_RUNS sets the runs of 1 and 3 (default 10); on two busy
# cores 1 takes about 10 s a run, 2 a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${CORVANDLE_FIGURE_RUNS:-10}"
export CORVANDLE_TEST_SOUND_SERVER="${CORVANDLE_TEST_SOUND_SERVER:-pulseaudio}"

echo "== 1. A double SIGTERM during a recording"
CORVANDLE_FIGURE_RUNS="$runs" scripts/with-test-env.sh "$build/bench/corvandle_program_end_figures" \
  | grep -E '^library of|FAILED'

echo "== 2. Kills during a stream of adds, then a launch"
"$build/bench/corvandle_library_kill_bench" --kills 200 --items 10000 || true

echo "== 3. A quit during a team delivery, then a launch ($runs runs; each: synced once, one prepare per attempt)"
scripts/with-test-env.sh "$build/tests/shell/shell_tests" --gtest_repeat="$runs" \
  --gtest_filter='ProgramEnd.QuitDuringATeamDeliveryDeliversItOnceAtTheNextLaunch' \
  | grep -cE '^\[       OK \]' | sed 's/^/runs that passed: /'
