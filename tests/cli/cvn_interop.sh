#!/usr/bin/env bash
# Digests travel between cvn and the peer tools both ways: md5sum, sha1sum
# and cksfv accept ours; cvn check accepts theirs and catches a changed file.
# Peers that are not installed are skipped.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
have() { command -v "$1" > /dev/null; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/tree/sub dir"
cd "$dir/tree" || exit 1
printf 'abc' > a.txt
printf 'hello world\n' > "sub dir/b c.txt"
head -c 300000 /dev/urandom > big.bin

# Ours, read by the peers.
"$CVN" create -q -t md5 . || fail "create md5"
"$CVN" create -q -t sha1sum . || fail "create sha1sum"
"$CVN" create -q -t sfv . || fail "create sfv"
if have md5sum; then md5sum -c --quiet checksums.md5 2> /dev/null || fail "md5sum -c rejected our md5 digest"; fi
if have sha1sum; then sha1sum -c --quiet checksums.sha1 2> /dev/null || fail "sha1sum -c rejected our sha1sum digest"; fi
if have cksfv; then cksfv -q -f checksums.sfv > /dev/null || fail "cksfv -f rejected our sfv digest"; fi

# Theirs, read by us.
files=(a.txt "sub dir/b c.txt" big.bin)
check_theirs() { # name, digest file
    "$CVN" check -q "$2" > report.txt || { cat report.txt >&2; fail "cvn check rejected the $1 digest"; }
    grep -q '^EVERY FILE OK\.$' report.txt || fail "$1: report does not say every file is OK"
}
if have md5sum; then
    md5sum "${files[@]}" > text.md5 && check_theirs "md5sum text-mode" text.md5
    md5sum -b "${files[@]}" > binary.md5 && check_theirs "md5sum binary-mode" binary.md5
fi
if have sha1sum; then sha1sum "${files[@]}" > theirs.sha1 && check_theirs sha1sum theirs.sha1; fi
if have sha256sum; then sha256sum "${files[@]}" > theirs.sha256 && check_theirs sha256sum theirs.sha256; fi
if have cksfv; then cksfv -q a.txt big.bin > theirs.sfv && check_theirs cksfv theirs.sfv; fi

# A changed file fails with status 1 and a FAIL line.
if have sha256sum; then
    printf 'abd' > a.txt
    "$CVN" check -q theirs.sha256 > report.txt
    [ $? -eq 1 ] || fail "a changed file must give exit status 1"
    grep -q "^FAIL	SHA256	a.txt$" report.txt || { cat report.txt >&2; fail "no FAIL line for the changed file"; }
fi
echo ok
