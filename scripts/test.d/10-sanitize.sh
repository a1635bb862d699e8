#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer: every test
# under CTest, then the GoogleTest binary once as a whole, so that tests also meet what
# earlier tests in the same process left behind. Any sanitizer report fails. About a
# minute on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset sanitize
cmake --build --preset sanitize -j2
ctest --preset sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/sanitize/bin/talpiren_tests --gtest_brief=1
