#!/usr/bin/env bash
# cvn check must reach the peers' own verdicts. Each peer writes a digest of a
# tree of awkward names in each of its styles; its own check and ours must agree
# on the exit status and on which files failed: intact, with a file changed,
# and with another deleted. Then the peers read our digests, and both sides test
# the installed system from dpkg's lists. Peers that are not installed are
# skipped.
set -u
# Names are bytes: a Latin-1 name must pass every tool and pattern as it is.
export LC_ALL=C
have() { command -v "$1" > /dev/null; }
problems=0
fail() {
    echo "FAIL: $*" >&2
    problems=$((problems + 1))
}
cvn() { timeout 60 "$CVN" "$@"; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

names=("  lead" "trail " "*star" "(paren" "-dash" ".hidden" ";semi" "#hash" 'back\slash' $'line\nbreak'
    "Über.txt" "日本.txt" $'caf\xe9.txt' 20240115 "backup 20240115" deadbeef x sub/plain.txt "a b.txt")
make_tree() {
    local i
    mkdir -p "$1/sub"
    for i in "${!names[@]}"; do printf 'file %d\n' "$i" > "$1/${names[i]}"; done
}

# A set of names is sorted lines, each name escaped as GNU escapes it (\\, \n,
# \r) and relative to the tree, so that a name with a line break is one line.
# The helpers answer in REPLY: hundreds of probes cannot afford a fork each.
esc() {
    local s=${1//\\/\\\\}
    s=${s//$'\n'/\\n}
    REPLY=${s//$'\r'/\\r}
}
root= # the tree's absolute path, which absolute names lose
rel() {
    local s=$1
    [ -n "$root" ] && s=${s#"$root"/}
    REPLY=${s#./}
}
canon() {
    esc "$1"
    rel "$REPLY"
}
sorted() { # into got
    if [ $# -gt 1 ]; then got=$(printf '%s\n' "$@" | sort -u); else got=${1-}; fi
}
known=$'\n'
for n in "${names[@]}"; do
    esc "$n"
    known+="$REPLY"$'\n'
done
show() { # a set, at most a dozen names of it
    local out= n count=0
    while IFS= read -r n; do
        [ -n "$n" ] || continue
        count=$((count + 1))
        [ $count -le 12 ] && out+="${out:+, }'$n'"
    done <<< "$1"
    [ $count -le 12 ] || out+=", ... $((count - 12)) more"
    printf '{%s}' "$out"
}
# Where two verdicts differ: statuses and the names only one side flagged.
compare() { # label, peer command, peer status, peer set, our status, our set, our stderr
    [ $(($3 != 0)) -eq $(($5 != 0)) ] && [ "$4" = "$6" ] && return
    local theirs ours why
    theirs=$(comm -23 <(printf '%s\n' "$4") <(printf '%s\n' "$6"))
    ours=$(comm -13 <(printf '%s\n' "$4") <(printf '%s\n' "$6"))
    why=$(head -n 1 "$7")
    fail "$1: $2 status $3, cvn check status $5; only $2 flags $(show "$theirs"), only cvn flags $(show "$ours")${why:+; cvn says: $why}"
}

# --- Each side's verdict: the failed names in got ----------------------------
re_gnu='^(.*): FAILED( open or read)?$'
gnu_failed() {
    local line name list=()
    while IFS= read -r line; do
        [[ $line =~ $re_gnu ]] || continue
        name=${BASH_REMATCH[1]}
        # A leading backslash says the name is escaped already.
        if [[ $name == \\* ]]; then rel "${name:1}"; else canon "$name"; fi
        list+=("$REPLY")
    done < "$1"
    sorted "${list[@]}"
}
# Name, padding, status; rhash pads with two blanks at least.
re_rhash='^(.*[^ ])  +([^ ].*)$'
rhash_failed() {
    local line list=()
    while IFS= read -r line; do
        case $line in '' | '--('* | '----'* | 'Everything OK'* | 'Errors Occurred'*) continue ;; esac
        [[ $line =~ $re_rhash ]] && canon "${BASH_REMATCH[1]}" && list+=("$REPLY")
    done < "$1"
    sorted "${list[@]}"
}
# cksfv -q names each failure on stderr, unpadded: "cksfv: NAME: Reason".
re_cksfv='^cksfv: (.*): ([A-Z][^:]*)$'
cksfv_failed() {
    local line list=()
    while IFS= read -r line; do
        [[ $line =~ $re_cksfv ]] && canon "${BASH_REMATCH[1]}" && list+=("$REPLY")
    done < "$1"
    sorted "${list[@]}"
}
# Our report prints a name as it is, or GNU-escaped when it holds a line break.
cvn_name() {
    canon "$1"
    [[ $known == *$'\n'"$REPLY"$'\n'* ]] && return
    local raw=$REPLY
    rel "$1"
    [[ $1 == *\\[nr]* && $known == *$'\n'"$REPLY"$'\n'* ]] || REPLY=$raw
}
re_summary='^([0-9]+) files in digest file\. [0-9]+ errors\.$'
re_fail=$'^FAIL\t[^\t]+\t(.*)$'
re_error='^([^:]+): (.*)$'
# A digest of methods we have leaves no line unread.
no_line_warnings() { # label, after cvn_check
    local line
    while IFS= read -r line; do
        fail "$1: cvn check warns: $line"
    done < <(grep -aih 'WARNING:.*line' "$dir/cvn.out" "$dir/cvn.err" | sed 's/^cvn check: //' | sort -u)
}
cvn_check() { # label, digest, [base]; sets crc, got and listed
    local label=$1 digest=$2 line after= list=()
    shift 2
    cvn check -q ${1:+-b "$1"} "$digest" > "$dir/cvn.out" 2> "$dir/cvn.err"
    crc=$?
    listed=
    while IFS= read -r line; do
        if [ -z "$after" ]; then
            [[ $line =~ $re_summary ]] && after=1 && listed=${BASH_REMATCH[1]}
            continue
        fi
        case $line in
        '' | 'EVERY FILE OK.' | OK$'\t'* | 'WARNING: '* | *' names lie outside the base folder.') continue ;;
        *' files were not verified when the digest was made.') continue ;;
        esac
        if [[ $line =~ $re_fail ]] || [[ $line =~ $re_error ]]; then
            cvn_name "${BASH_REMATCH[-1]}"
            list+=("$REPLY")
        else
            esc "$line"
            fail "$label: cvn check printed a report line that is neither FAIL nor an error: '$REPLY'"
        fi
    done < "$dir/cvn.out"
    sorted "${list[@]}"
}

# --- Digests the peers wrote --------------------------------------------------
styles=()
for alg in md5 sha1 sha256 sha512; do
    have "${alg}sum" && styles+=("${alg}sum-text" "${alg}sum-binary" "${alg}sum-tag")
done
have md5sum && styles+=(md5sum-find md5sum-absolute)
if have rhash; then
    styles+=(rhash-simple-md5 rhash-simple-sha1 rhash-simple-sha256 rhash-simple-crc32)
    styles+=(rhash-bsd-md5 rhash-bsd-sha256 rhash-sfv)
fi
have cksfv && styles+=(cksfv)

make_digest() { # style, names in the current folder
    local style=$1 n abs=()
    shift
    case $style in
    *sum-text) "${style%-text}" -- "$@" ;;
    *sum-binary) "${style%-binary}" -b -- "$@" ;;
    *sum-tag) "${style%-tag}" --tag -- "$@" ;;
    md5sum-find) find . -type f -exec md5sum {} + ;;
    md5sum-absolute)
        for n; do abs+=("$PWD/$n"); done
        md5sum -- "${abs[@]}"
        ;;
    rhash-simple-*) rhash --simple --"${style#rhash-simple-}" -- "$@" ;;
    rhash-bsd-*) rhash --bsd --"${style#rhash-bsd-}" -- "$@" ;;
    rhash-sfv) rhash --sfv -- "$@" ;;
    cksfv) cksfv -- "$@" ;;
    esac
}
# Named as people name them: the reader may take a hint from the name, but a
# digest named after nothing must read the same.
digest_name() {
    local alg=${1%%sum-*}
    case $1 in
    *sum-text) echo "${alg^^}SUMS" ;;
    *sum-tag) echo CHECKSUM ;;
    *sum-*) echo "peer.$alg" ;;
    rhash-bsd-*) echo peer.txt ;;
    rhash-sfv | cksfv) echo peer.sfv ;;
    rhash-simple-*) echo "peer.${1##*-}" ;;
    esac
}
scratch=$dir/peer # where a peer's output goes
peer_check() { # style, digest, from the tree; sets prc, got and what
    local style=$1 digest=$2
    case $style in
    rhash-*)
        what="rhash -c"
        rhash -c --skip-ok -- "$digest" > "$scratch.out" 2> "$scratch.err"
        prc=$?
        rhash_failed "$scratch.out"
        ;;
    cksfv)
        what="cksfv -f"
        cksfv -q -f "$digest" > "$scratch.out" 2> "$scratch.err"
        prc=$?
        cksfv_failed "$scratch.err"
        ;;
    *)
        what="${style%%-*} -c"
        "${style%%-*}" -c --quiet -- "$digest" > "$scratch.out" 2> "$scratch.err"
        prc=$?
        gnu_failed "$scratch.out"
        ;;
    esac
}
# A peer carries a name when its own check passes a file of that name alone
# and, once the file changed, names exactly that file. Every peer resolves
# names from the current folder, so the probe digests lie outside. The styles
# are probed side by side: hundreds of short runs.
probe() { # style; prints the names it carries, NUL-separated
    local style=$1 i p
    scratch=$dir/probe/$style/peer
    for i in "${!names[@]}"; do
        p=$dir/probe/$style/$i
        mkdir -p "$p/sub"
        cd "$p" || exit 1
        root=$p
        printf one > "${names[i]}"
        make_digest "$style" "${names[i]}" > ../"$i".digest 2> /dev/null
        peer_check "$style" ../"$i".digest
        [ "$prc" -eq 0 ] && [ -z "$got" ] || continue
        printf two > "${names[i]}"
        peer_check "$style" ../"$i".digest
        esc "${names[i]}"
        [ "$prc" -ne 0 ] && [ "$got" = "$REPLY" ] && printf '%s\0' "${names[i]}"
    done
}
for style in "${styles[@]}"; do probe "$style" > "$dir/carried.$style" & done
wait
cd "$dir" || exit 1
is_carried() {
    local n
    for n in "${carried[@]}"; do [ "$n" = "$1" ] && return 0; done
    return 1
}
first_carried() {
    local want
    for want; do is_carried "$want" && printf '%s' "$want" && return; done
}

for style in "${styles[@]}"; do
    mapfile -d '' carried < "$dir/carried.$style"
    if [ ${#carried[@]} -eq 0 ]; then
        echo "$style: skipped, its own check reads back none of the names"
        continue
    fi
    copy=$dir/$style
    make_tree "$copy"
    left_out=()
    for n in "${names[@]}"; do
        is_carried "$n" && continue
        esc "$n"
        left_out+=("$REPLY")
        rm -- "$copy/$n"
    done
    sorted "${left_out[@]}"
    [ -z "$got" ] || echo "$style: left out, its own check cannot read them back: $(show "$got")"
    cd "$copy" || exit 1
    make_digest "$style" "${carried[@]}" > "$dir/made.digest" 2> /dev/null
    base=
    digest=$copy/$(digest_name "$style")
    if [ "$style" = md5sum-absolute ]; then
        digest=$dir/$style.md5
        base=$copy
    fi
    mv "$dir/made.digest" "$digest"
    root=$copy
    change=$(first_carried $'line\nbreak' "*star" 'back\slash' "#hash" x)
    delete=$(first_carried "  lead" "trail " ";semi" deadbeef)
    label="$style digest"
    for round in intact changed deleted; do
        case $round in
        intact) label+=", intact" ;;
        changed)
            printf 'changed\n' > "$copy/$change"
            esc "$change"
            label="$style digest, '$REPLY' changed"
            ;;
        deleted)
            rm -- "$copy/$delete"
            esc "$delete"
            label+=", '$REPLY' deleted"
            ;;
        esac
        cd "$copy" || exit 1
        peer_check "$style" "$digest"
        peer_status=$prc
        peer_set=$got
        # From elsewhere: the base folder must follow the digest.
        cd "$dir" || exit 1
        cvn_check "$label" "$digest" "$base"
        compare "$label" "$what" "$peer_status" "$peer_set" "$crc" "$got" "$dir/cvn.err"
        [ "$round" = intact ] && no_line_warnings "$label"
    done
done

# --- Our digests, read by us and by the peers ----------------------------------
cannot='; *** Name cannot be written in this format *** '
for type in md5 sha1sum sfv fcmd5 sha256; do
    # The names a format has no way to write.
    case $type in
    sfv) unwritable=(";semi" "trail " $'line\nbreak') ;;
    fcmd5) unwritable=($'line\nbreak') ;;
    *) unwritable=() ;;
    esac
    want=()
    for n in "${unwritable[@]}"; do
        esc "$n"
        want+=("$REPLY")
    done
    sorted "${want[@]}"
    want=$got
    copy=$dir/ours-$type
    make_tree "$copy"
    root=$copy
    digest=$copy/ours.$type
    cvn create -q -t "$type" -o "$digest" "$copy" 2> "$dir/create.err"
    status=$?
    list=()
    while IFS= read -r line; do
        line=${line%$'\r'}
        [[ $line == "$cannot"* ]] || continue
        cvn_name "${line#"$cannot"}"
        list+=("$REPLY")
    done < "$digest"
    sorted "${list[@]}"
    expected_status=0
    [ -z "$want" ] || expected_status=1
    if [ "$status" -ne "$expected_status" ] || [ "$got" != "$want" ]; then
        fail "cvn create -t $type: status $status, names it could not write $(show "$got"); expected status $expected_status and $(show "$want"): $(head -n 1 "$dir/create.err")"
    fi
    files=$((${#names[@]} - ${#unwritable[@]}))
    cvn_check "our $type digest" "$digest"
    # A name the format could not carry was never verified: no success.
    if [ "$crc" -ne "$expected_status" ] || [ -n "$got" ] || [ "$listed" != "$files" ]; then
        fail "cvn check of our $type digest: status $crc, ${listed:-no} files listed of $files, failed $(show "$got")"
    fi
    no_line_warnings "our $type digest"
    case $type in
    md5 | sha1sum) peer=${type%sum}sum ok=': OK$' ;;
    sfv) peer=cksfv ok=' OK$' ;;
    *) continue ;;
    esac
    have "$peer" || continue
    cd "$copy" || exit 1
    if [ "$peer" = cksfv ]; then cksfv -f "$digest"; else "$peer" -c "$digest"; fi > "$dir/peer.out" 2> "$dir/peer.err"
    status=$?
    cd "$dir" || exit 1
    # cksfv reports on stderr.
    cat "$dir/peer.out" "$dir/peer.err" > "$dir/peer.all"
    read_back=$(grep -ac "$ok" "$dir/peer.all")
    if [ "$status" -ne 0 ] || [ "$read_back" -ne "$files" ]; then
        fail "$peer on our $type digest: status $status, $read_back of $files files OK: $(grep -av -e "$ok" -e '^--' "$dir/peer.all" | head -n 3 | tr '\n' '|')"
    fi
done

# --- The installed system, from dpkg's lists -----------------------------------
lists=()
for list in /var/lib/dpkg/info/*.md5sums; do [ -f "$list" ] && lists+=("$list"); done
if have md5sum && [ ${#lists[@]} -gt 0 ]; then
    picked=()
    [ -f /var/lib/dpkg/info/systemd.md5sums ] && picked+=(/var/lib/dpkg/info/systemd.md5sums)
    step=$(((${#lists[@]} + 13) / 14))
    for ((i = step / 2; i < ${#lists[@]} && ${#picked[@]} < 15; i += step)); do
        [ "${lists[i]}" = /var/lib/dpkg/info/systemd.md5sums ] && continue
        # A package of large files would only cost time.
        bytes=$(cd / && cut -c35- "${lists[i]}" | tr '\n' '\0' | xargs -0r stat -c %s -- 2> /dev/null | awk '{ s += $1 } END { print s + 0 }')
        [ "$bytes" -le 33554432 ] && picked+=("${lists[i]}")
    done
    root=
    for list in "${picked[@]}"; do
        (cd / && timeout 60 md5sum -c --quiet "$list") > "$dir/peer.out" 2> "$dir/peer.err"
        peer_status=$?
        gnu_failed "$dir/peer.out"
        peer_set=$got
        cvn_check "$list" "$list" /
        compare "$list" "md5sum -c" "$peer_status" "$peer_set" "$crc" "$got" "$dir/cvn.err"
        no_line_warnings "$list"
    done
fi

[ "$problems" -eq 0 ] || exit 1
echo ok
