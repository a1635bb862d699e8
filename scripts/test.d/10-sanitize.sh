#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer; any
# sanitizer report fails. Three passes:
#  - every test under CTest (preset sanitize), except the Python ones (the same-bits table
#    through Python among them) and the installed-tree
#    tests;
#  - the Python tests, with the sanitizer runtime preloaded into the interpreter (a
#    sanitized library can only be loaded into a process that has the runtime first) and
#    without leak detection (the interpreter keeps its own memory to the end);
#  - the GoogleTest binary once as a whole, so that tests also meet what earlier tests
#    in the same process left behind.
# The installed-tree tests stay with the ci build: the runtime intercepts dlopen,
# which then no longer searches the installed host's own run path. About two minutes
# on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset sanitize
cmake --build --preset sanitize -j2
ctest --preset sanitize

if ctest --test-dir build/sanitize -N -R '^python\.' | grep -q 'Total Tests: [1-9]'; then
  LD_PRELOAD="$(gcc -print-file-name=libasan.so)" \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/sanitize -R '^python\.' --output-on-failure -j2
fi

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/sanitize/bin/talpiren_tests --gtest_brief=1
