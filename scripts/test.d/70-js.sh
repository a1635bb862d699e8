#!/usr/bin/env bash
# The WebAssembly build with Debian's emscripten, the npm package and the calculator
# page: the package's tests under node's test runner, its tarball installed offline into
# an empty project, the page in headless Chromium (playwright-core from npm ci, no
# browser download), and the native library's bits on a table of 20,000 rows. Takes
# about two minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
(cd js && npm ci --no-audit --no-fund)
emcmake cmake --preset wasm >/dev/null
cmake --build --preset wasm -j2
ctest --preset wasm

# The same bits as the native library: the seeded table of 20,000 rows over every
# function, drawn and answered by the ci build (scripts/test builds it first), answered
# through the package in node, one call a row, through the array forms, and one call a row
# through the plain-script build run as a classic script.
same_bits=build/ci/bin/talpiren_same_bits
[ -x "$same_bits" ] || { echo "FAIL: $same_bits (the ci build) draws the table"; exit 1; }
work=build/wasm/same-bits
bash tests/same_bits/check.sh table "$same_bits" "$work"
bash tests/same_bits/check.sh answers "$same_bits" "$work" node node js/test/same_bits_answer.mjs
bash tests/same_bits/check.sh answers "$same_bits" "$work" node-arrays node js/test/same_bits_answer.mjs array
bash tests/same_bits/check.sh answers "$same_bits" "$work" node-script node js/test/same_bits_answer.mjs script
echo "js stage passed"
