#!/usr/bin/env bash
# The figures of what an end of the program keeps (see src/library/README.md,
# "A recording's way in"), each through the real program as the program-end
# tests start it, in the private test environment (bench/ProgramEndFigures.cpp):
#   1. a double SIGTERM during a recording, the second 50, 150 and 300 ms after
#      the first, on an empty library and one of 10,000 items;
#   2. 200 kills (SIGKILL) during a stream of adds to a library of 10,000
#      items, then a launch: what is lost, twice, unnamed or left;
#   3. a quit while a team delivery's upload is held, then a launch.
# The library's side of 2 alone, without the program: corvandle_library_kill_bench.
#
# Usage: bench/program-end-figures.sh [BUILD]    (default: build)
# The build needs -DCORVANDLE_BUILD_TESTS=ON -DCORVANDLE_BUILD_BENCH=ON.
# CORVANDLE_FIGURE_RUNS sets the runs of each cell of 1 and of 3 (default 10),
# CORVANDLE_FIGURE_KILLS the kills of 2 (default 200). On two busy cores a run
# of 1 takes about 10 s, a kill of 2 about 5 s, a run of 3 about 3 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
export CORVANDLE_TEST_SOUND_SERVER="${CORVANDLE_TEST_SOUND_SERVER:-pulseaudio}"

# The figures and the test framework's lines on the output; what the program and
# the environment say on their error output goes to CORVANDLE_FIGURE_LOG.
scripts/with-test-env.sh "$build/bench/corvandle_program_end_figures" \
  --gtest_filter='ProgramEndFigures.FiguresOfADoubleTerm*:ProgramEndFigures.FiguresOfKills*:ProgramEndFigures.FiguresOfAQuit*' \
  2>"${CORVANDLE_FIGURE_LOG:-/dev/null}"
