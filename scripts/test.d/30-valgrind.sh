#!/usr/bin/env bash
# valgrind's memcheck on the release build: the GoogleTest suite as a whole, and the
# command-line host loading the library and showing a warning without a terminal. Any
# memory error or leak fails. About half a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build --preset release -j2
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible
  --track-origins=yes --quiet)
"${memcheck[@]}" build/release/bin/talpiren_tests --gtest_brief=1
setsid -w "${memcheck[@]}" build/release/bin/talpiren DURATION 6 0 5 100
"${memcheck[@]}" build/release/bin/talpiren AIBD_VOR_STEUERN 98.5 7 3.25 100 30
echo "valgrind: clean"
