# Shared by the host's tests (sourced): a scratch folder, failure counting, and a way to
# show every input a failing check used.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# fail WHAT DETAIL...: one failed check, each detail on a line of its own.
fail() {
    echo "FAIL: $1"
    shift
    local detail
    for detail; do echo "    $detail"; done
    failures=$((failures + 1))
}

# shown TEXT: the text escaped for a terminal, long ones cut.
shown() {
    local text
    text=$(printf '%q' "$1")
    if [ ${#text} -gt 240 ]; then text="${text:0:240}... (${#1} characters)"; fi
    printf '%s' "$text"
}

# read_file FILE VARIABLE: the file's bytes (without NUL) into VARIABLE, trailing line
# breaks kept.
read_file() {
    local text
    text=$(tr -d '\0' <"$1"; echo .)
    printf -v "$2" '%s' "${text%.}"
}

# repeat COUNT TEXT: TEXT written COUNT times, joined.
repeat() {
    local out
    printf -v out '%*s' "$1" ''
    printf '%s' "${out// /"$2"}"
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1: all checks passed"
}
