#!/usr/bin/env bash
# valgrind's memcheck on the ci build: the GoogleTest suite as a whole, and the
# command-line host loading the library and showing a warning without a terminal. Any
# memory error or leak fails. About half a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset ci >/dev/null
cmake --build --preset ci -j2
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible
  --track-origins=yes --quiet --suppressions=scripts/valgrind.supp)
"${memcheck[@]}" build/ci/bin/talpiren_tests --gtest_brief=1
setsid -w "${memcheck[@]}" build/ci/bin/talpiren DURATION 6 0 5 100
"${memcheck[@]}" build/ci/bin/talpiren AIBD_VOR_STEUERN 98.5 7 3.25 100 30
echo "valgrind: clean"
