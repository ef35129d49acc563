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

# A name with a line break is one escaped line, as GNU writes it.
printf x > $'new\nline'
"$CVN" hash -m md5,sha1 $'new\nline' > escaped.md5 || fail "hash of a name with a line break"
[ "$(wc -l < escaped.md5)" -eq 2 ] && [ "$(grep -c '^\\' escaped.md5)" -eq 2 ] || fail "escaped lines: $(cat -A escaped.md5)"
grep -v SHA1 escaped.md5 | md5sum -c --quiet - || fail "md5sum -c rejects our escaped line"
"$CVN" check -q escaped.md5 > /dev/null || fail "cvn check rejects its escaped lines"

# "-" reads the digest from standard input; names are taken from -b or the
# working folder. A folder is no digest.
sha256sum a.txt | "$CVN" check - > out.txt 2> err.txt || fail "check -: $(cat out.txt err.txt)"
grep -qx 'EVERY FILE OK.' out.txt || fail "check -: $(cat out.txt)"
mkdir -p elsewhere
(cd elsewhere && md5sum ../a.txt | sed 's|\.\./||' | "$CVN" check -q -b .. - > /dev/null) || fail "check - with -b"
"$CVN" check . > /dev/null 2> err.txt
[ $? -eq 2 ] && grep -qx 'cvn check: Not a file: \.' err.txt || fail "folder as digest: $(cat err.txt)"

# Names the SFV format cannot carry are told in the digest and in the status.
mkdir sfv && printf x > sfv/';semi' && printf y > sfv/plain || fail "sfv fixture"
"$CVN" create -q -t sfv sfv 2> err.txt
[ $? -eq 1 ] || fail "create sfv with a name it cannot carry must exit 1"
grep -qx '; \*\*\* Name cannot be written in this format \*\*\* ;semi'$'\r' sfv/checksums.sfv || fail "no error line: $(cat -A sfv/checksums.sfv)"
grep -q 'Warning: 2 files found, but only 1 files successfully hashed' sfv/checksums.sfv || fail "footer"
"$CVN" check -q sfv/checksums.sfv > out.txt
[ $? -eq 1 ] || fail "a name the SFV digest could not carry was never verified"
grep -qx '1 files in digest file\. 0 errors\.' out.txt || fail "what the SFV digest carries still passes: $(cat out.txt)"
grep -qx '1 files were not verified when the digest was made\.' out.txt || fail "unverified count: $(cat out.txt)"

# Output that never arrived is never a success, whichever command lost it.
# create reports its own digest's loss; every other command gets main's line.
if [ -w /dev/full ]; then
    mkdir tree && cp a.txt tree/ || fail "tree fixture"
    while read -r -a command; do
        LC_ALL=C "$CVN" "${command[@]}" > /dev/full 2> err.txt
        status=$?
        [ $status -eq 2 ] || fail "${command[*]} > /dev/full exited $status"
        [ "$(wc -l < err.txt)" -eq 1 ] || fail "${command[*]} > /dev/full: not one message: $(cat err.txt)"
        if [ "${command[0]}" = create ]; then
            grep -qx 'cvn create: cannot write to standard output: No space left on device' err.txt
        else
            grep -qx 'cvn: cannot write to standard output: No space left on device' err.txt
        fi || fail "${command[*]} > /dev/full: $(cat err.txt)"
    done <<'COMMANDS'
hash a.txt
hash -m all a.txt missing.txt
create -o - tree
check sums.md5
bench -s 1000
--help
--version
COMMANDS
fi
echo "ok"
