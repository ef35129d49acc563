#!/usr/bin/env bash
# cvn against damaged digests, odd names, special files, unreadable trees and
# a full disk: each ends in a clear report and exit status, never a hang.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
have() { command -v "$1" > /dev/null; }

dir=$(mktemp -d)
trap 'chmod -R u+rwX "$dir"; rm -rf "$dir"' EXIT
# "nobody" must reach the trees below.
chmod 755 "$dir"
cd "$dir" || exit 1
md5_abc=900150983cd24fb0d6963f7d28e17f72
cvn() { timeout 60 "$CVN" "$@"; }

# --- Damaged digests: status, and what the report says --------------------
mkdir base
printf abc > base/a.txt
printf abc > base/b.txt
# Consecutive lines of one name make one job, so lines alternate names.
good="$md5_abc *a.txt"
good_b="$md5_abc *b.txt"
check_digest() { # why, expected status, expected line (stdout or stderr), digest bytes (printf format)
    printf "$4" > base/d.md5
    cvn check -q base/d.md5 > out.txt 2> err.txt
    local status=$?
    [ "$status" -eq "$2" ] || fail "$1: status $status, expected $2: $(cat -A out.txt err.txt)"
    grep -qaxF -- "$3" out.txt err.txt || fail "$1: no line '$3' in: $(cat -A out.txt err.txt)"
}
none="cvn check: No files found in digest file or invalid digest file format."
check_digest "empty file" 2 "$none" ''
check_digest "only comments" 2 "$none" '; one\r\n;\r\n\r\n'
check_digest "byte-order mark before the header" 0 "EVERY FILE OK." "\xef\xbb\xbf; header\r\n$good\r\n"
check_digest "lone CR line ends" 0 "2 files in digest file. 0 errors." "$good\r$good_b\rnot a line\r"
check_digest "mixed line ends" 0 "3 files in digest file. 0 errors." "$good\r\n; x\n$good_b\r$good"
check_digest "NUL inside a name" 1 "1 files in digest file. 1 errors." "$good\0junk\n"
# The report names it with its own bytes, as the digest has it.
check_digest "invalid UTF-8 in a name" 1 "$(printf 'File does not exist: a.txt\xff')" "$good\xff\n"
if have iconv; then
    for encoding in UTF-16LE UTF-16BE; do
        bom='\xff\xfe'
        [ "$encoding" = UTF-16BE ] && bom='\xfe\xff'
        { printf "$bom"; printf '; x\r\n%s\r\n' "$good" | iconv -f UTF-8 -t "$encoding"; } > base/d.md5
        cvn check -q base/d.md5 > /dev/null 2> err.txt
        [ $? -eq 2 ] || fail "$encoding digest must be refused"
        grep -qxF "$none" err.txt || fail "$encoding: $(cat err.txt)"
    done
fi
# A one-megabyte line names no real file: it is counted and passed over
# without being held, the lines after it are read, and --strict fails.
{ printf '%s *' "$md5_abc"; head -c 1048576 /dev/zero | tr '\0' n; printf '\n%s\n' "$good"; } > base/d.md5
cvn check -q base/d.md5 > out.txt 2> err.txt
[ $? -eq 0 ] || fail "long line: status"
grep -qx '1 files in digest file. 0 errors.' out.txt || fail "long line: $(head -c 300 out.txt)"
grep -qx 'WARNING: 1 lines are not recognised' out.txt || fail "long line: no warning in the report"
grep -qx 'cvn check: WARNING: 1 lines are not recognised' err.txt || fail "long line: no warning on stderr"
cvn check -q --strict base/d.md5 > /dev/null 2>&1
[ $? -eq 1 ] || fail "long line: --strict must fail"
# A digest that is no regular file is not read at all (a FIFO without a
# writer would hang, /dev/zero never ends); standard input is "-".
mkfifo pipe.md5
for digest in pipe.md5 /dev/zero base; do
    cvn check -q "$digest" > /dev/null 2> err.txt
    [ $? -eq 2 ] || fail "check $digest must be refused"
    grep -qxF "cvn check: Not a file: $digest" err.txt || fail "check $digest: $(cat err.txt)"
done

# --- Names in a digest ------------------------------------------------------
printf abc > outside
mkdir -p base/sub
printf abc > base/sub/b.txt
printf abc > 'base/trail '
printf abc > "base/$(printf 'tab\tname')"
mkfifo base/fifo
ln -s /dev/zero base/to-zero
{
    printf '%s *%s\r\n' "$md5_abc" ../outside "$md5_abc" "$dir/base/a.txt" "$md5_abc" 'sub\b.txt' \
        "$md5_abc" 'trail ' "$md5_abc" "$(printf 'tab\tname')" "$md5_abc" .. "$md5_abc" /dev/zero \
        "$md5_abc" /dev/null "$md5_abc" fifo "$md5_abc" to-zero "$md5_abc" 'C:\data\a.txt' "$md5_abc" 'a.txt '
} > base/names.md5
cvn check -q base/names.md5 > out.txt
[ $? -eq 1 ] || fail "names: status"
expected="12 files in digest file. 7 errors.
5 names lie outside the base folder.

Not a regular file: ..
Not a regular file: /dev/zero
Not a regular file: /dev/null
Not a regular file: fifo
Not a regular file: to-zero
File does not exist: C:\\data\\a.txt
File does not exist: a.txt "
[ "$(sed -n '/ files in digest file/,$p' out.txt)" = "$expected" ] || fail "names: $(cat -A out.txt)"

# --- Names that are not UTF-8 (an old Latin-1 archive, a damaged disc) -----
# They are hashed, written to digests and printed as their own bytes, so that
# md5sum finds the files from our digests and we find them from md5sum's.
latin=$(printf 'caf\xe9.txt')
folder=$(printf 'd\xff')
surrogate=$(printf '\xed\xa0\x80') # a surrogate code point written as UTF-8
mkdir -p "bytes/$folder"
printf abc > "bytes/$latin"
printf abc > "bytes/$folder/$surrogate"
cvn create -q bytes 2> err.txt || fail "bytes: create: $(cat -A err.txt)"
for name in "$latin" "$folder/$surrogate"; do
    LC_ALL=C grep -qaxF "$md5_abc *$name"$'\r' bytes/checksums.md5 || fail "bytes: not in the digest: $(cat -A bytes/checksums.md5)"
done
cvn check -q -v bytes/checksums.md5 > out.txt || fail "bytes: check: $(cat -A out.txt)"
LC_ALL=C grep -qaxF "$(printf 'OK\tMD5\t%s' "$latin")" out.txt || fail "bytes: report: $(cat -A out.txt)"
(cd bytes && "$CVN" hash "$latin" "$folder/$surrogate") > bytes/hash.md5 || fail "bytes: hash: $(cat -A bytes/hash.md5)"
if have md5sum; then
    (cd bytes && md5sum -c --quiet checksums.md5 hash.md5 2> /dev/null) || fail "bytes: md5sum -c refuses our digests"
    (cd bytes && md5sum "$latin" "$folder/$surrogate") > bytes/peer.md5
    cvn check -q bytes/peer.md5 > out.txt || fail "bytes: md5sum's digest: $(cat -A out.txt)"
fi
# The digest itself in a folder whose name is not UTF-8, written and read there.
cvn create -q "bytes/$folder" 2> err.txt || fail "bytes: create in $folder: $(cat -A err.txt)"
[ -f "bytes/$folder/checksums.md5" ] || fail "bytes: no digest in $folder"
cvn check -q "bytes/$folder/checksums.md5" > out.txt || fail "bytes: check in $folder: $(cat -A out.txt)"
cvn create -q -t sha256 -o "bytes/$folder/$latin.cvn" bytes 2> err.txt || fail "bytes: -o $latin: $(cat -A err.txt)"
cvn check -q "bytes/$folder/$latin.cvn" -b bytes > out.txt || fail "bytes: check $latin.cvn: $(cat -A out.txt)"

# --- Unreadable files and folders, read as "nobody" -------------------------
as_reader() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
    if have setpriv; then
        as_reader() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
    else
        as_reader() { return 77; }
    fi
fi
mkdir -p tree/open tree/shut tree/blind
printf abc > tree/a.txt
printf abc > tree/open/b.txt
printf x > tree/secret
printf y > tree/shut/hidden.txt
printf z > tree/blind/unseen.txt
chmod 000 tree/secret tree/shut
chmod 444 tree/blind # listed, but its entries cannot be examined
chmod -R a+rX tree/open tree/a.txt
chmod a+rx tree # whatever the umask
as_reader "$CVN" create -q -o - tree > out.txt 2> err.txt
status=$?
if [ "$status" -ne 77 ]; then
    [ "$status" -eq 1 ] || fail "unreadable tree: status $status: $(cat err.txt)"
    tr -d '\r' < out.txt | sed -n '5,$p' > body.txt
    # The folders' files are missing: the digest names each folder, as it
    # names a file it could not hash, with the system's reason.
    printf '%s\n' "$md5_abc *a.txt" '; *** File access denied *** secret' "$md5_abc *open/b.txt" \
        '; *** Permission denied *** blind/' '; *** Permission denied *** shut/' \
        '; *** Warning: 3 files found, but only 2 files successfully hashed.' \
        '; *** Warning: 2 folders could not be read.' > want.txt
    diff want.txt body.txt > /dev/null || fail "unreadable tree digest: $(diff want.txt body.txt)"
    grep -qxF "cvn create: Cannot read folder: $dir/tree/shut/: Permission denied" err.txt \
        || fail "shut folder: $(cat err.txt)"
    grep -qxF "cvn create: Cannot read folder: $dir/tree/blind/: Permission denied" err.txt \
        || fail "blind folder: $(cat err.txt)"
    # Checking that digest never says every file is OK.
    cp out.txt tree/made.md5
    chmod a+r tree/made.md5
    as_reader "$CVN" check -q tree/made.md5 > check.txt 2> err.txt
    [ $? -eq 1 ] || fail "a digest missing folders checks as complete: $(cat check.txt err.txt)"
    ! grep -q 'EVERY FILE OK' check.txt || fail "EVERY FILE OK for a digest missing folders"
    grep -qxF 'cvn check: Cannot read folder: shut/: Permission denied' err.txt || fail "check: $(cat err.txt)"
    rm tree/made.md5
    # Only the folders: still a failure.
    chmod 644 tree/secret
    as_reader "$CVN" create -q -o - tree > /dev/null 2> err.txt
    [ $? -eq 1 ] || fail "unreadable folders alone must fail the run"
    ! grep -q 'could not be hashed' err.txt || fail "no file failed: $(cat err.txt)"
fi
chmod 755 tree/shut tree/blind

# --- Temporary files of digests being written --------------------------------
# Another run writing the same digest, or one killed while it did, leaves its
# temporary beside it: never a file of the tree. A name only like it is one.
mkdir pending
printf abc > pending/a.txt
printf 'half a digest' > pending/.checksums.md5.Q7x2Lm9Z
printf abc > pending/.checksums.md5.Q7x2Lm9
printf abc > pending/.checksums.md5.Q7x2Lm9-
cvn create -q pending 2> err.txt || fail "pending: $(cat err.txt)"
grep -q 'Q7x2Lm9Z' pending/checksums.md5 && fail "another run's temporary is listed: $(cat pending/checksums.md5)"
[ "$(grep -c "^$md5_abc" pending/checksums.md5)" -eq 3 ] || fail "pending: $(cat pending/checksums.md5)"

# --- Short of memory ------------------------------------------------------------
# Threads and allocations that fail partway end the run with the reason
# (status 2), or it completes: never a success for part of the work.
mkdir mem mem/sub
for i in $(seq 1 1500); do printf '%s' "$i" > "mem/f$i"; printf '%s' "$i" > "mem/sub/g$i"; done
cvn create -q -t sha256 -o mem/sums.sha256 mem 2> err.txt || fail "mem: $(cat err.txt)"
cp mem/sums.sha256 good.sha256
printf x >> mem/sub/g1500
if (ulimit -v 400000 && exec "$CVN" --version) > /dev/null 2>&1; then
    for limit in 60000 80000 90000 100000 120000 160000; do
        (ulimit -v "$limit" && exec "$CVN" check -q mem/sums.sha256) > out.txt 2> err.txt
        status=$?
        case $status in
            1) grep -qxF '3000 files in digest file. 1 errors.' out.txt || fail "check at $limit: $(cat out.txt)" ;;
            2) [ -s err.txt ] || fail "check at $limit: status 2 without a reason" ;;
            *) fail "check at $limit: status $status: $(head -c 300 out.txt) $(cat err.txt)" ;;
        esac
        (ulimit -v "$limit" && exec "$CVN" create -q -t sha256 -o mem/sums.sha256 mem) > /dev/null 2> err.txt
        status=$?
        case $status in
            0) [ "$(grep -c '^[0-9a-f]' mem/sums.sha256)" -eq 3000 ] || fail "create at $limit: a short digest" ;;
            2) cmp -s mem/sums.sha256 good.sha256 || fail "create at $limit: the old digest was lost" ;;
            *) fail "create at $limit: status $status: $(cat err.txt)" ;;
        esac
        cp good.sha256 mem/sums.sha256
    done
fi
rm -rf mem

# --- A full disk ------------------------------------------------------------
mkdir full
for i in $(seq 1 40); do printf '%s' "$i" > "full/file$i.txt"; done
printf 'old digest\r\n' > full/checksums.md5
if [ -e /dev/full ]; then
    cvn create -q -o - full > /dev/full 2> err.txt
    [ $? -eq 2 ] || fail "standard output on a full device: status"
    grep -qxF 'cvn create: cannot write to standard output: No space left on device' err.txt \
        || fail "full stdout: $(cat err.txt)"
fi
# The file size limit fails the write as a full disk would, even for root.
before=$(ls -lA full)
# The signal the limit raises is left to the shell's default: cvn itself
# must not end by it.
(
    trap - XFSZ
    ulimit -f 1
    exec "$CVN" create -q full
) > out.txt 2> err.txt
[ $? -eq 2 ] || fail "failed write: status: $(cat err.txt)"
grep -q "checksums.md5.*File too large" err.txt || fail "failed write: no file or reason: $(cat err.txt)"
[ "$(cat full/checksums.md5)" = "$(printf 'old digest\r\n')" ] || fail "the old digest was lost"
[ "$(ls -lA full)" = "$before" ] || fail "the folder changed: $(ls -lA full)"

# --- Files the kernel makes up as they are read ------------------------------
if [ -r /proc/version ] && have md5sum; then
    want=$(md5sum < /proc/version | cut -d' ' -f1)
    [ "$(cvn hash -m md5 /proc/version)" = "$want */proc/version" ] || fail "/proc/version: $(cvn hash -m md5 /proc/version)"
    printf '%s *version\n' d41d8cd98f00b204e9800998ecf8427e > proc.md5
    cvn check -q -b /proc proc.md5 > /dev/null
    [ $? -eq 1 ] || fail "/proc/version passed as empty"
fi
sysfile=/sys/kernel/mm/transparent_hugepage/enabled
if [ -r "$sysfile" ] && have md5sum; then
    want=$(md5sum < "$sysfile" | cut -d' ' -f1)
    [ "$(cvn hash -m md5 "$sysfile")" = "$want *$sysfile" ] || fail "$sysfile: $(cvn hash -m md5 "$sysfile" 2>&1)"
fi

# --- A low limit on open files ----------------------------------------------
mkdir many
for i in $(seq 1 300); do printf '%s' "$i" > "many/f$i"; done
# Fewer workers, or with descriptors inherited from the caller none at all and
# a clean refusal; never a crash.
low_limit_ok() { # status
    [ "$1" -eq 0 ] || { [ "$1" -eq 2 ] && grep -q 'Too many open files: the limit of [0-9]* open files' err.txt; } \
        || { [ "$1" -eq 127 ] && grep -q 'error while loading shared libraries' err.txt; } # cvn never ran
}
# Each limit meets another step: the workers' start, the digest, a file, and
# with descriptors the caller left open (as a preloaded library may), the
# event loop's own.
# The sanitizers probe memory through a pipe: with no descriptor to spare,
# their vptr check cannot read a vtable and calls every object invalid.
printf 'vptr:*\n' > low-limit.supp
for inherited in 0 3; do
    for limit in 20 16 15 13 12 10 7; do
        for command in "create -q -j 16 many" "check -q -j 16 many/checksums.md5" "check -q -j 2 many/checksums.md5" \
            "hash -j 16 many/f1 many/f2"; do
            [ "${command%% *}" = check ] && [ ! -f many/checksums.md5 ] && continue
            # shellcheck disable=SC2086
            (
                # These stand for a preloaded library's: one really preloaded
                # (faketime, in the any-machine rerun) would need more.
                if [ "$inherited" -gt 0 ]; then unset LD_PRELOAD; fi
                for ((fd = 3; fd < 3 + inherited; fd++)); do eval "exec $fd< /dev/null"; done
                export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$PWD/low-limit.supp"
                ulimit -n "$limit" && NUMBER_OF_PROCESSORS=16 exec "$CVN" $command
            ) > out.txt 2> err.txt
            low_limit_ok $? || fail "ulimit -n $limit, $inherited inherited, $command: $(cat err.txt)"
            if [ "${command%% *}" = create ] && [ -f many/checksums.md5 ]; then
                [ "$(grep -c "^[0-9a-f]\{32\} \*f" many/checksums.md5)" -eq 300 ] || fail "ulimit -n $limit: digest: $(head many/checksums.md5)"
            fi
        done
    done
done
(export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$PWD/low-limit.supp"; ulimit -n 12 && exec "$CVN" create -q -o low.md5 many) > out.txt 2> err.txt
status=$?
low_limit_ok "$status" || fail "ulimit -n 12: status $status: $(cat err.txt)"
echo ok
