#!/usr/bin/env bash
# Fuzzing: first shows that the timing check reports (a limit of 0 ns makes any call a
# finding), then a two-minute run of the sanitized and the timed fuzz target side by
# side. About three and a half minutes with the builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset fuzz-timed >/dev/null
cmake --build --preset fuzz-timed -j2
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
build/fuzz-timed/bin/talpiren_fuzz_corpus "$probe" "$probe/dict" >/dev/null
if TALPIREN_FUZZ_LIMIT_NS=0 build/fuzz-timed/bin/talpiren_fuzz "$probe/AIBD_RENDITE-000" \
    >"$probe/log" 2>&1 || ! grep -q 'fuzz: slow call: AIBD_RENDITE' "$probe/log"; then
  cat "$probe/log" >&2
  echo "fuzz: the timing check did not report a call over a limit of 0 ns" >&2
  exit 1
fi
bash scripts/fuzz --seconds 120 --runs 1000000000
