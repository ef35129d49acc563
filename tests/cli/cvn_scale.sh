#!/usr/bin/env bash
# cvn at size: a tree of 20,000 files through create and check, a file above
# 4 GiB, and runs stopped by a signal at several moments, which must end with
# status 130 and leave no digest, whole or partial, and no stray file.
set -u
# Job control: a background run keeps the default action of SIGINT, as one
# started from a terminal does, instead of ignoring it.
set -m
fail() { echo "FAIL: $*" >&2; exit 1; }

# In memory: holes of a sparse file read fast there, slowly from a disk.
dir=$(mktemp -d /dev/shm/cvn-scale.XXXXXX 2> /dev/null || mktemp -d)
# Only the script itself cleans up, not a background copy of it that a
# signal catches before it has become cvn.
trap '[ "$BASHPID" = "$$" ] && rm -rf "$dir"' EXIT
cd "$dir" || exit 1

# 200 folders of 100 files, f00.txt to f99.txt, each holding its own number.
mkdir -p tree/d{0..199}
seq 0 19999 | awk '{ f = sprintf("tree/d%d/f%02d.txt", int($1 / 100), $1 % 100); print $1 > f; close(f) }'

"$CVN" create -q -t sha256 tree > out.txt 2> err.txt || fail "create of 20,000 files exited $?: $(cat err.txt)"
[ -s out.txt ] && fail "create wrote to stdout"
entries=$(grep -c $'^[0-9a-f]\{64\} ?SHA256\\*d[0-9]*/f[0-9][0-9]\\.txt\r$' tree/checksums.cvn)
[ "$entries" -eq 20000 ] || fail "digest lists $entries of 20,000 files"
"$CVN" check -q tree/checksums.cvn > report.txt 2> err.txt || fail "check of 20,000 files exited $?: $(cat err.txt)"
grep -qx '20000 files in digest file. 0 errors.' report.txt || fail "report: $(head -8 report.txt)"
grep -qx 'EVERY FILE OK.' report.txt || fail "report does not say every file is OK"

printf 'x' >> tree/d7/f07.txt
rm tree/d199/f99.txt
"$CVN" check -q tree/checksums.cvn > report.txt 2> err.txt
[ $? -eq 1 ] || fail "a damaged tree must exit 1"
grep -qx '20000 files in digest file. 2 errors.' report.txt || fail "damaged report: $(head -8 report.txt)"
grep -qx $'FAIL\tSHA256\td7/f07.txt' report.txt || fail "changed file not reported"
grep -qx 'File does not exist: d199/f99.txt' report.txt || fail "missing file not reported"
echo 19999 > tree/d199/f99.txt
echo 707 > tree/d7/f07.txt

# One byte past 4 GiB, all zeros: CRC32 41d912ff by zlib and by rhash.
mkdir big
truncate -s 4294967297 big/big.bin || fail "cannot make a sparse file"
[ "$("$CVN" hash -m crc32 big/big.bin)" = '41d912ff ?CRC32*big/big.bin' ] || fail "hash of 4 GiB + 1 bytes"
"$CVN" create -q -t crc32 -o - big > big.cvn 2> err.txt || fail "create over 4 GiB exited $?: $(cat err.txt)"
grep -qx $'41d912ff ?CRC32\\*big.bin\r' big.cvn || fail "digest line over 4 GiB: $(grep -v '^;' big.cvn)"

# --- Stopped by a signal -------------------------------------------------
# A file that keeps MD2 busy for seconds, so a signal lands mid-file.
mkdir slow
truncate -s 64M slow/slow.bin
printf 'x' > slow/small.txt
# The digest that create -t md2 slow would replace.
printf 'old digest\r\n' > slow/checksums.cvn
printf '%s ?MD2*slow.bin\r\n' "$(printf '0%.0s' {1..32})" > slow.cvn

# Waits until the process has read at least $2 bytes: it is then hashing.
wait_reading() {
    local pid=$1 want=$2 n i
    for ((i = 0; i < 3000; i++)); do
        n=$(awk '/^rchar:/ { print $2 }' "/proc/$pid/io" 2> /dev/null)
        if [ -z "$n" ]; then
            sleep 0.5 # no I/O counters here: give it time instead
            return 0
        fi
        [ "$n" -ge "$want" ] && return 0
        sleep 0.01
    done
    return 1
}

# expect_stopped NAME STATUS: status 130, nothing on stdout, and (unless the
# signal came before the handler was in place) the message on stderr.
expect_stopped() {
    [ "$2" -eq 130 ] || fail "$1: exit $2, not 130: $(cat err.txt)"
    [ -s out.txt ] && fail "$1: wrote to stdout: $(head -3 out.txt)"
    return 0
}

before_tree=$(ls -A tree)
before_slow=$(ls -A slow)
old_digest=$(md5sum < tree/checksums.cvn)

# Waits until the background process is cvn, not the shell that starts it.
wait_exec() {
    local i
    for ((i = 0; i < 3000; i++)); do
        [ "$(cat "/proc/$1/comm" 2> /dev/null)" = cvn ] && return 0
        [ -e "/proc/$1" ] || return 0
        sleep 0.001
    done
}

# create, signalled at once (maybe before its handler is in place): the old
# digest of the same name stays.
"$CVN" create -q -t sha256 tree > out.txt 2> err.txt &
pid=$!
wait_exec $pid
kill -INT $pid
wait $pid
expect_stopped "create at once" $?
[ "$(md5sum < tree/checksums.cvn)" = "$old_digest" ] || fail "create at once: the old digest changed"
[ "$(ls -A tree)" = "$before_tree" ] || fail "create at once left files: $(ls -A tree)"

# A kill and a closed terminal end it exactly as Ctrl+C does.
for signal in INT TERM HUP; do
    "$CVN" create -q -t md2 slow > out.txt 2> err.txt &
    pid=$!
    wait_reading $pid $((1 << 20)) || fail "create never started reading"
    kill -$signal $pid
    wait $pid
    expect_stopped "create while hashing ($signal)" $?
    grep -q 'interrupted; no digest written' err.txt || fail "create ($signal): $(cat err.txt)"
    [ "$(ls -A slow)" = "$before_slow" ] || fail "create ($signal) left files: $(ls -A slow)"
    [ "$(cat slow/checksums.cvn)" = "$(printf 'old digest\r\n')" ] || fail "create ($signal): the old digest changed"
done

"$CVN" check -q -b slow slow.cvn > out.txt 2> err.txt &
pid=$!
wait_reading $pid $((1 << 20)) || fail "check never started reading"
kill -INT $pid
wait $pid
expect_stopped "check while hashing" $?
grep -q 'cvn check: interrupted' err.txt || fail "check: $(cat err.txt)"

"$CVN" hash -m md2,crc32 slow/small.txt slow/slow.bin > out.txt 2> err.txt &
pid=$!
wait_reading $pid $((1 << 20)) || fail "hash never started reading"
kill -INT $pid
wait $pid
status=$?
[ $status -eq 130 ] || fail "hash while hashing: exit $status"
grep -q 'cvn hash: interrupted' err.txt || fail "hash: $(cat err.txt)"
grep -q 'slow.bin' out.txt && fail "hash printed a line for the file it was stopped in"

# Signalled while the digest is being written: a pipe that is not read yet
# holds the writer there for certain. The stream stops short of its footer
# and the status says so.
mkfifo pipe
"$CVN" create -q -t sha256 -o pipe tree > out.txt 2> err.txt &
pid=$!
exec 3< pipe # returns once cvn has opened the pipe: hashing is over
kill -INT $pid
cat <&3 > piped.cvn
exec 3<&-
wait $pid
expect_stopped "create while writing" $?
grep -q 'interrupted; no digest written' err.txt || fail "create while writing: $(cat err.txt)"
grep -q '^; .*files hashed\|^; \*\*\* Warning' piped.cvn && fail "create while writing: the footer was written"
[ "$(grep -c ' ?SHA256\*' piped.cvn)" -lt 20000 ] || fail "create while writing: the whole digest was written"
[ "$(ls -A tree)" = "$before_tree" ] || fail "create while writing left files: $(ls -A tree)"
echo "ok"
