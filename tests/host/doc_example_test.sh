#!/usr/bin/env bash
# The example of bad rows in docs/command-line.md, run as a reader would paste it: it
# must print what the page shows on standard output and on standard error, and exit 1.
# usage: doc_example_test.sh PATH-TO-talpiren PYTHON
source "$(dirname "$0")/check.sh"
host=$1 python=$2
examples=$(dirname "$0")/../doc_examples.py
for name in cli/bad-rows cli/bad-rows/output cli/bad-rows/messages; do
    "$python" "$examples" "$name" >"$work/${name//\//.}" || fail "docs/command-line.md has the example $name"
done
(cd "$work" && env -u TALPIREN_LIBRARY PATH="$(dirname "$host"):$PATH" \
    bash -o pipefail "$work/cli.bad-rows" >"$work/out" 2>"$work/err")
rc=$?
[ "$rc" = 1 ] || fail "the example of bad rows exits 1" "exit status $rc"
cmp -s "$work/out" "$work/cli.bad-rows.output" ||
    fail "the example prints what the page shows" "$(cat "$work/cli.bad-rows")" "printed: $(shown "$(cat "$work/out")")"
cmp -s "$work/err" "$work/cli.bad-rows.messages" ||
    fail "the example's messages are what the page shows" "$(cat "$work/cli.bad-rows")" "wrote: $(shown "$(cat "$work/err")")"
finish "documented example"
