#!/usr/bin/env bash
# clang-tidy (configuration in .clang-tidy) and cppcheck on the library's sources, as
# the build compiles them; any finding fails. About half a minute.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/analysis
cmake --preset analysis >/dev/null

# The library's translation units for this platform, as listed in the compile database.
mapfile -t sources < <(grep -o '"file": *"[^"]*/talpiren/[^"]*\.cpp"' "$build/compile_commands.json" \
  | sed -e 's/^"file": *"//' -e 's/"$//' | sort -u)
if [ ${#sources[@]} -eq 0 ]; then
  echo "static analysis: no library sources found" >&2
  exit 1
fi
echo "clang-tidy on ${#sources[@]} files"
clang-tidy -p "$build" --quiet "${sources[@]}" 2> >(grep -v 'warnings generated' >&2)

echo "cppcheck"
cppcheck --project="$build/compile_commands.json" \
  --enable=warning,style,performance,portability --std=c++17 --inline-suppr \
  --suppress=missingIncludeSystem --error-exitcode=1 --quiet
echo "static analysis: clean"
