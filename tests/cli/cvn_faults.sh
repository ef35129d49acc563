#!/usr/bin/env bash
# Every failure point of cvn, one at a time. For `cvn create` over an older
# digest, `cvn check` and `cvn hash` on a small tree, a first run counts the
# calls of each kind (tests/fault/FaultInjection.c); then the Nth call of a
# kind fails, for each N (evenly sampled when there are many), and so again
# under address-space limits (ulimit -v), descriptor limits (ulimit -n) and
# several worker counts (NUMBER_OF_PROCESSORS). Each run must either give
# the unfaulted run's output and status, or fail cleanly: a non-zero status
# below 128, the older digest as it was (or, at status 1, a new one that
# lists what failed), no temporary file left, and the error named in what it
# prints. Crashes in Qt on allocations it does not check are Qt's and
# counted apart (in-Qt). Anything else is
# BAD: the summary lists each such run, and the script fails.
#
#   CVN=build/src/cli/cvn CORVA_FAULT_LIB=build/tests/libcorva_fault_injection.so \
#       bash tests/cli/cvn_faults.sh
#
# CORVA_FAULT_SAMPLES (default 30) bounds the failure points tried per kind
# and command, CORVA_FAULT_MALLOC_SAMPLES (default the same) those of
# allocations, which are by far the most; CORVA_FAULT_JOBS (default: processors) runs that many at once;
# CORVA_FAULT_KEEP=1 keeps the work folder to look at; CORVA_FAULT_KINDS
# names the kinds to fault (default: all).
set -u
: "${CVN:?CVN names the cvn binary}" "${CORVA_FAULT_LIB:?CORVA_FAULT_LIB names the fault library}"
CVN=$(readlink -f "$CVN")
CORVA_FAULT_LIB=$(readlink -f "$CORVA_FAULT_LIB")
samples=${CORVA_FAULT_SAMPLES:-30}
malloc_samples=${CORVA_FAULT_MALLOC_SAMPLES:-$samples}
jobs=${CORVA_FAULT_JOBS:-$(nproc)}
kinds=${CORVA_FAULT_KINDS:-malloc thread dir open read write fsync rename}

dir=$(mktemp -d)
cleanup() {
    chmod -R u+rwX "$dir" 2> /dev/null
    if [ "${CORVA_FAULT_KEEP:-0}" = 1 ]; then echo "work folder kept: $dir"; else rm -rf "$dir"; fi
}
trap cleanup EXIT
chmod 755 "$dir"
cd "$dir" || exit 1
mkdir results work

# --- The tree ---------------------------------------------------------------
# A few files, one big enough to be read in several pieces, and a subfolder.
mkdir -p fixture/tree/sub/deeper
printf abc > fixture/tree/a.txt
printf '' > fixture/tree/empty
head -c 3000000 /dev/urandom > fixture/tree/big.bin
printf 'line\n' > fixture/tree/sub/c.txt
printf 'deeper\n' > fixture/tree/sub/deeper/d.txt
printf 'hidden\n' > fixture/tree/.hidden
chmod -R a+rX fixture

# `cvn check` reads the digest an unfaulted run writes; `cvn create` runs
# over an older one that lists a file since gone and misses one since added.
"$CVN" create -q fixture/tree > /dev/null 2>&1 || { echo "FAIL: cvn create on the fixture" >&2; exit 1; }
cp -a fixture fixture.check
grep -v 'sub/c.txt' fixture/tree/checksums.md5 > fixture/older.md5
printf '0cc175b9c0f1b6a831c399e269772661 *gone.txt\r\n' >> fixture/older.md5
mv fixture/older.md5 fixture/tree/checksums.md5
mv fixture fixture.create
cp -a fixture.check fixture.hash
rm fixture.hash/tree/checksums.md5

command_args() { # command name -> cvn's arguments
    case $1 in
    create) echo "create -q tree" ;;
    check) echo "check -q tree/checksums.md5" ;;
    hash) echo "hash -m md5,sha256 tree/a.txt tree/empty tree/big.bin tree/sub/c.txt tree/sub/deeper/d.txt" ;;
    esac
}

# The digest's comment lines and the report's date line carry the time.
digest_body() { grep -av '^;' "$1" 2> /dev/null; }
undated() { sed -E 's/^[0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} .*$/<date>/' "$1"; }

# What a failure may be called: the system's text for its error, or the
# program's own words for the same thing.
reason_pattern() { # errno number, or "any"
    case $1 in
    5) echo 'Input/output error|read error|write error' ;;
    11) echo 'Resource temporarily unavailable|thread' ;;
    12) echo 'Cannot allocate memory|out of memory|not enough memory' ;;
    24) echo 'Too many open files' ;;
    28) echo 'No space left on device' ;;
    *) echo 'Input/output error|read error|write error|Resource temporarily unavailable|thread|Cannot allocate memory|out of memory|not enough memory|Too many open files|No space left on device' ;;
    esac
}

# One run: $1 id, $2 command, $3 fault ("kind:N" or "-"), $4 condition
# ("-", "v=KB", "n=FDS", "cpus=N"). Leaves its outcome in results/ID.
run_case() {
    local id=$1 cmd=$2 fault=$3 cond=$4
    local w=work/$id
    mkdir -p "$w"
    cp -a "fixture.$cmd/tree" "$w/tree"
    (
        cd "$w" || exit 1
        export CORVA_FAULT_COUNTS=$PWD/counts CORVA_FAULT_LIB
        [ "$fault" != - ] && export CORVA_FAULT=$fault
        limit=:
        case $cond in
        v=*) limit="ulimit -v ${cond#v=}" ;;
        n=*) limit="ulimit -n ${cond#n=}" ;;
        cpus=*) export NUMBER_OF_PROCESSORS=${cond#cpus=} ;;
        esac
        read -ra args <<< "$(command_args "$cmd")"
        # Only cvn gets the library and the limit, not timeout or the shell.
        # shellcheck disable=SC2016
        # The outer braces keep bash's own "Aborted" notes out of the log.
        { timeout -s KILL 60 sh -c "$limit"'; export LD_PRELOAD=$CORVA_FAULT_LIB; exec "$@"' sh \
            "$CVN" "${args[@]}" > out 2> err < /dev/null; } 2> /dev/null
        echo $? > status
    )
    judge "$id" "$cmd" "$fault" "$cond" > "results/$id"
    if [ "$(cut -d' ' -f1 "results/$id")" != BAD ]; then rm -rf "$w"; fi
}

# Prints "OUTCOME cmd fault cond status why".
judge() {
    local id=$1 cmd=$2 fault=$3 cond=$4
    local w=work/$id base=work/base-$cmd
    local status why=""
    status=$(cat "$w/status")
    local errno=any
    if [ "$fault" != - ]; then
        if grep -q '^fired ' "$w/counts" 2> /dev/null; then
            errno=$(sed -n 's/^fired [a-z]* [0-9]* errno=\([0-9]*\)$/\1/p' "$w/counts" | head -1)
            # pthread_create reports memory it could not get as EAGAIN.
            if [ "$errno" = 12 ] && grep -q '^at .*!pthread_create+' "$w/counts"; then errno=11; fi
        else
            errno=none # the call never came in this run: it must be as unfaulted
        fi
    fi
    local outcome=BAD
    local temporaries
    temporaries=$(find "$w/tree" -name '.checksums.*' | head -3)
    if [ "$status" -eq 139 ] && [ -z "$temporaries" ] \
        && grep -qE '^at libQt6Core[^ ]*(connectImpl|QGregorianCalendar8nameList)' "$w/counts" 2> /dev/null \
        && { [ "$cmd" != create ] || cmp -s "$w/tree/checksums.md5" "fixture.create/tree/checksums.md5"; }; then
        # Qt makes room for an object's connections, and reads its calendar
        # names, with allocations whose failure it does not check, and dies
        # on them: Qt's own fault, which the program cannot catch. Counted
        # apart, as long as no temporary file is left (the crash handler
        # removes it) and the older digest stays as it was.
        outcome=qt
    elif [ "$status" -ge 128 ]; then
        if [ "$status" -eq 137 ]; then why="hung or was killed"; else why="killed by signal $((status - 128))"; fi
        [ -n "$temporaries" ] && why="$why, temporary file left"
        if [ "$cmd" = create ] && ! cmp -s "$w/tree/checksums.md5" "fixture.create/tree/checksums.md5"; then
            why="$why, older digest changed"
        fi
    elif [ "$status" -eq 127 ] && grep -q 'error while loading shared libraries' "$w/err"; then
        outcome=clean # the loader could not start it: cvn never ran
    elif [ -n "$temporaries" ]; then
        why="temporary file left: $temporaries"
    elif [ "$status" -eq "$(cat "$base/status")" ] && diff -q <(undated "$w/out") <(undated "$base/out") > /dev/null && cmp -s "$w/err" "$base/err" \
        && { [ "$cmd" != create ] || diff -q <(digest_body "$w/tree/checksums.md5") <(digest_body "$base/tree/checksums.md5") > /dev/null; }; then
        outcome=same
    elif [ "$status" -eq "$(cat "$base/status")" ] && diff -q <(undated "$w/out") <(undated "$base/out") > /dev/null \
        && { [ "$cmd" != create ] || diff -q <(digest_body "$w/tree/checksums.md5") <(digest_body "$base/tree/checksums.md5") > /dev/null; }; then
        outcome=warned # the same result, with a warning on stderr
    elif [ "$status" -eq 0 ]; then
        why="false success: status 0 but not the unfaulted run's output"
    elif [ "$errno" = none ]; then
        why="fault never fired, yet the run differs from the unfaulted one"
    else
        local old=fixture.$cmd/tree/checksums.md5
        local digest_ok=1
        if [ "$cmd" = create ] && ! cmp -s "$w/tree/checksums.md5" "$old"; then
            # At status 1 a new digest is written that lists what failed; a
            # fault after the digest took its place fails only the report,
            # and leaves the unfaulted run's digest.
            if ! diff -q <(digest_body "$w/tree/checksums.md5") <(digest_body "$base/tree/checksums.md5") > /dev/null \
                && { [ "$status" -ne 1 ] || [ ! -f "$w/tree/checksums.md5" ] \
                    || ! grep -aqE '\*\*\*|WARNING' "$w/tree/checksums.md5"; }; then
                digest_ok=0
            fi
        fi
        if [ "$cmd" = check ] && ! cmp -s "$w/tree/checksums.md5" "$old"; then digest_ok=0; fi
        if [ "$digest_ok" = 0 ]; then
            if [ -f "$w/tree/checksums.md5" ]; then why="older digest changed at status $status"; else why="older digest lost"; fi
        elif ! cat "$w/out" "$w/err" "$w/tree/checksums.md5" 2> /dev/null | grep -aqiE "$(reason_pattern "$errno")"; then
            if [ "$errno" = any ]; then
                why="failure not named (expected an error text such as: Too many open files, Cannot allocate memory)"
            else
                why="failure not named (expected: $(reason_pattern "$errno" | cut -d'|' -f1))"
            fi
        elif [ "$cmd" = create ] && [ "$status" -eq 1 ] && ! cmp -s "$w/tree/checksums.md5" "$old"; then
            outcome=partial
        else
            outcome=clean
        fi
    fi
    local where=""
    if [ "$outcome" = BAD ] && [ -f "$w/counts" ]; then
        # The first frames outside the C library and the allocator, cvn's
        # own named by function when addr2line is there.
        where=$(sed -n 's/^at //p' "$w/counts" | grep -v '^libc\.so\|^libstdc++\.so\.6!_Znwm\|^libglib.*g_malloc\|QArrayData8allocate' \
            | head -3 | while read -r frame; do
                case $frame in
                cvn+0x*) printf '%s ' "$(addr2line -f -C -e "$CVN" "${frame#cvn+}" 2> /dev/null | head -1 | cut -c1-90)" ;;
                *) printf '%s ' "$frame" ;;
                esac
            done)
    fi
    printf '%s %s %s %s %s %s|%s\n' "$outcome" "$cmd" "$fault" "$cond" "$status" "${why:--}" "$where"
}

# --- Unfaulted runs: what to compare with, and how many calls of each kind ----
for cmd in create check hash; do
    read -ra args <<< "$(command_args "$cmd")"
    w=work/base-$cmd
    rm -rf "$w"
    mkdir -p "$w"
    cp -a "fixture.$cmd/tree" "$w/tree"
    # cvn runs with this library alone: another preloaded one (faketime)
    # allocates before it is ready, and its calls would count as cvn's.
    (cd "$w" && CORVA_FAULT_COUNTS=$PWD/counts CORVA_FAULT_LIB=$CORVA_FAULT_LIB timeout 60 \
        sh -c 'export LD_PRELOAD=$CORVA_FAULT_LIB; exec "$@"' sh "$CVN" "${args[@]}" > out 2> err < /dev/null
        echo $? > status)
    [ "$(cat "$w/status")" = 0 ] || { echo "FAIL: unfaulted cvn $cmd: status $(cat "$w/status"): $(head -5 "$w/err")" >&2; exit 1; }
    # The library must change nothing by being there.
    (cd "$w" && mkdir plain && cp -a "../../fixture.$cmd/tree" plain/tree && cd plain \
        && timeout 60 "$CVN" "${args[@]}" > out 2> err < /dev/null)
    diff -q <(undated "$w/out") <(undated "$w/plain/out") > /dev/null || { echo "FAIL: cvn $cmd prints otherwise with the fault library loaded" >&2; exit 1; }
done

# --- The cases ----------------------------------------------------------------
cases=cases.txt
: > "$cases"
points() { # count, most -> N values, all when few, else evenly spread
    local count=$1 most=$2 i
    [ "$most" -ge 2 ] || most=2
    if [ "$count" -le "$most" ]; then
        seq 1 "$count"
    else
        for ((i = 0; i < most; i++)); do echo $((1 + i * (count - 1) / (most - 1))); done
    fi
}
count_of() { sed -n "s/^$2 \\([0-9]*\\)$/\\1/p" "work/base-$1/counts"; }
for cmd in create check hash; do
    for kind in $kinds; do
        # One more than counted: a run may make a call more than the first did.
        most=$samples
        [ "$kind" = malloc ] && most=$malloc_samples
        for n in $(points $(($(count_of "$cmd" "$kind") + 1)) "$most"); do
            echo "$cmd $kind:$n -" >> "$cases"
        done
    done
    for kb in 65536 131072 196608 262144 393216 524288 1048576; do
        echo "$cmd - v=$kb" >> "$cases"
    done
    for fds in 4 5 6 7 8 10 12 16 24 32 64; do
        echo "$cmd - n=$fds" >> "$cases"
    done
    # Worker counts change how many threads start and what they allocate:
    # each with its thread starts failed and a sample of its allocations.
    for cpus in 1 2 4 16 64; do
        echo "$cmd - cpus=$cpus" >> "$cases"
        for n in $(points $((cpus + 2)) 8); do echo "$cmd thread:$n cpus=$cpus" >> "$cases"; done
        case " $kinds " in *" malloc "*)
            for n in $(points "$(count_of "$cmd" malloc)" $((malloc_samples / 5))); do
                echo "$cmd malloc:$n cpus=$cpus" >> "$cases"
            done
            ;;
        esac
    done
done

total=$(wc -l < "$cases")
echo "cvn_faults: $total runs, $jobs at a time"
id=0
running=0
while read -r cmd fault cond; do
    id=$((id + 1))
    run_case "$id" "$cmd" "$fault" "$cond" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n
        running=$((running - 1))
    fi
done < "$cases"
wait

# --- Summary ------------------------------------------------------------------
cat results/[0-9]* > all.txt
echo
printf '%-8s %-9s %6s %6s %7s %6s %8s %5s %5s\n' command kind runs same warned clean partial in-Qt BAD
for cmd in create check hash; do
    for kind in $kinds ulimit-v ulimit-n cpus; do
        case $kind in
        ulimit-v) sel=" $cmd - v=" ;;
        ulimit-n) sel=" $cmd - n=" ;;
        cpus) sel=" $cmd [a-z-]*[:0-9]* cpus=" ;;
        *) sel=" $cmd $kind:[0-9]* -" ;;
        esac
        lines=$(grep -E "^[a-zA-Z]+$sel" all.txt)
        [ -n "$lines" ] || continue
        printf '%-8s %-9s %6d %6d %7d %6d %8d %5d %5d\n' "$cmd" "$kind" "$(echo "$lines" | wc -l)" \
            "$(echo "$lines" | grep -c '^same ')" "$(echo "$lines" | grep -c '^warned ')" "$(echo "$lines" | grep -c '^clean ')" \
            "$(echo "$lines" | grep -c '^partial ')" "$(echo "$lines" | grep -c '^qt ')" "$(echo "$lines" | grep -c '^BAD ')"
    done
done
bad=$(grep -c '^BAD ' all.txt)
if [ "$bad" -gt 0 ]; then
    echo
    echo "BAD runs: $bad (command fault condition status: why | where the fault hit)"
    for f in results/[0-9]*; do
        grep -q '^BAD ' "$f" || continue
        i=${f#results/}
        read -r _ cmd fault cond status rest < "$f"
        echo "  cvn $cmd, fault $fault, condition $cond, status $status: $rest"
        cat "work/$i/out" "work/$i/err" 2> /dev/null | head -3 | sed 's/^/      | /'
    done
    exit 1
fi
echo "cvn_faults: no run reported a false success or lost data"
