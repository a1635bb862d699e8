#!/usr/bin/env bash
# The WebAssembly build with Debian's emscripten, the npm package and the calculator
# page: the package's tests under node's test runner, its tarball installed offline into
# an empty project, and the page in headless Chromium (playwright-core from npm ci, no
# browser download). Takes about a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."
(cd js && npm ci --no-audit --no-fund)
emcmake cmake --preset wasm >/dev/null
cmake --build --preset wasm -j2
ctest --preset wasm
echo "js stage passed"
