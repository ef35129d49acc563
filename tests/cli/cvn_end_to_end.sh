#!/usr/bin/env bash
# cvn as a script sees it: streams, exit statuses, and digests that md5sum
# accepts.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
printf 'abc' > a.txt
printf 'hello world\n' > 'name with spaces.txt'

"$CVN" hash a.txt 'name with spaces.txt' > sums.md5 2> err.txt || fail "hash exited $?"
[ -s err.txt ] && fail "stderr not empty: $(cat err.txt)"
if command -v md5sum > /dev/null; then
    md5sum -c --quiet sums.md5 || fail "md5sum -c rejected our digest"
fi

"$CVN" hash missing.txt > out.txt 2> err.txt
[ $? -eq 1 ] || fail "missing file should exit 1"
grep -qx '; \*\*\* File does not exist \*\*\* missing.txt' out.txt || fail "missing-file line: $(cat out.txt)"

"$CVN" hash -m nosuch a.txt > out.txt 2> err.txt
[ $? -eq 2 ] || fail "unknown method should exit 2"
[ -s out.txt ] && fail "stdout must stay empty on bad usage"
[ "$(wc -l < err.txt)" -eq 1 ] || fail "usage error must be one line"

[ "$("$CVN" --version)" = "cvn (Corvane) 1.0.0.15" ] || fail "version"
echo "ok"
