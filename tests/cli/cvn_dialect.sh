#!/usr/bin/env bash
# cvn speaks GNU's dialect: sha256sum -c --strict reads our plain and tag
# digests, our lines are the bytes GNU writes, and cvn check with GNU's
# options exits as sha256sum -c does with the same options, on the same digest.
# GNU's tools are part of every Debian system; a missing one skips its cases.
set -u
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
names=(a.txt "sp ace" 'back\slash' $'line\nbreak' $'caf\xe9' "(x) = y" sub/c.txt)
make_tree() {
    local i
    rm -rf "$1" && mkdir -p "$1/sub"
    for i in "${!names[@]}"; do printf 'file %d\n' "$i" > "$1/${names[i]}"; done
}
tree=$dir/tree

# --- Digests GNU reads, byte for byte as GNU writes them ------------------------
for tool in sha256sum sha384sum sha512sum; do
    have "$tool" || continue
    standard=${tool^^}
    standard=${standard%SUM}SUMS
    make_tree "$tree"
    cvn create -q -t "$tool" --tag --plain -o "$dir/tags" "$tree" || fail "create -t $tool --tag --plain: status $?"
    cvn create -q -t "$tool" --plain "$tree" || fail "create -t $tool --plain: status $?"
    cd "$tree" || exit 1
    [ -f "$standard" ] || fail "create -t $tool did not write $standard"
    diff <(sort "$standard") <("$tool" -- "${names[@]}" | sort) > /dev/null || fail "-t $tool lines differ from $tool's"
    diff <(sort "$dir/tags") <("$tool" --tag -- "${names[@]}" | sort) > /dev/null ||
        fail "-t $tool --tag lines differ from $tool --tag's"
    "$tool" -c --strict --quiet "$standard" || fail "$tool -c --strict rejected our plain digest"
    "$tool" -c --strict --quiet "$dir/tags" || fail "$tool -c --strict rejected our tag digest"
    cd "$dir" || exit 1
    cvn check -q "$tree/$standard" > /dev/null || fail "cvn check rejected its own -t $tool digest"
    cvn check -q -b "$tree" "$dir/tags" > /dev/null || fail "cvn check rejected its own $tool tag digest"
done

# --plain still names a file it could not hash, and says so in its status.
make_tree "$tree"
ln -s nowhere "$tree/dangling"
cvn create -q -t sha256sum --plain -o "$dir/SUMS" "$tree" 2> /dev/null
status=$?
[ "$status" -eq 1 ] || fail "--plain with a file not hashed: status $status"
grep -qx '; \*\*\* File does not exist \*\*\* dangling' "$dir/SUMS" || fail "--plain left out the error line"

# md5sum is the md5 choice under GNU's name.
make_tree "$tree"
cvn create -q -t md5sum -o "$dir/a.md5" "$tree" && cvn create -q -t md5 -o "$dir/b.md5" "$tree" ||
    fail "create -t md5sum or -t md5"
diff <(grep -v '^;' "$dir/a.md5") <(grep -v '^;' "$dir/b.md5") > /dev/null || fail "-t md5sum is not -t md5"

# Tag lines of every method read back as every file OK.
for method in adler32 crc32 md2 md4 md5 sha1 sha256 sha384 sha512 ripemd128 ripemd160 tiger128 tiger160 tiger192 gost; do
    cvn create -q -t "$method" --tag -o "$dir/tags" "$tree" || fail "create -t $method --tag: status $?"
    cvn check -q -b "$tree" "$dir/tags" > "$dir/report" && grep -q '^EVERY FILE OK\.$' "$dir/report" ||
        fail "cvn check does not read back its $method tag lines"
done

# rhash reads our tag lines, and its --bsd lines are ours but for the blanks it
# pads tags with. (rhash takes GNU's escaped backslash as two: that name stays out.)
if have rhash; then
    make_tree "$tree"
    rm "$tree/back\slash"
    cd "$tree" || exit 1
    for pair in crc32:crc32 md4:md4 md5:md5 sha1:sha1 sha256:sha256 sha384:sha384 sha512:sha512 \
        ripemd160:ripemd160 tiger192:tiger gost:gost94; do
        method=${pair%%:*}
        cvn create -q -t "$method" --tag --plain -o "$dir/tags" . && rhash -c --skip-ok "$dir/tags" > /dev/null 2>&1 ||
            fail "rhash -c rejected our $method tag lines"
        [ "$(cvn hash --tag -m "$method" a.txt)" = "$(rhash --bsd "--${pair#*:}" a.txt | sed 's/ *(/ (/')" ] ||
            fail "hash --tag -m $method is not rhash --bsd's line"
    done
    cd "$dir" || exit 1
fi

# --- cvn check exits as sha256sum -c does, option by option --------------------
if have sha256sum; then
    junk='this line names no file'
    for state in intact changed deleted junk all-missing; do
        make_tree "$tree"
        (cd "$tree" && sha256sum -- "${names[@]}") > "$dir/SUMS"
        case $state in
        changed) printf 'other\n' > "$tree/a.txt" ;;
        deleted) rm "$tree/sp ace" ;;
        junk) printf '%s\n' "$junk" >> "$dir/SUMS" ;;
        all-missing) rm -rf "$tree" && mkdir "$tree" ;;
        esac
        for options in "" --status --quiet --ignore-missing --strict -w "--status --ignore-missing"; do
            # shellcheck disable=SC2086 # the options are words
            (cd "$tree" && sha256sum -c $options "$dir/SUMS") > "$dir/gnu.out" 2> /dev/null
            gnu=$?
            # shellcheck disable=SC2086
            cvn check -q $options -b "$tree" "$dir/SUMS" > "$dir/cvn.out" 2> "$dir/cvn.err"
            ours=$?
            [ "$ours" -eq "$gnu" ] || fail "$state, check $options: cvn status $ours, sha256sum -c status $gnu"
            case " $options " in
            *" --status "*)
                [ -s "$dir/cvn.out" ] || [ -s "$dir/cvn.err" ] && fail "$state, check $options: cvn printed something"
                ;;
            *)
                grep -q '^OK' "$dir/cvn.out" && fail "$state, check $options: cvn listed a passed file"
                [ "$state" = junk ] && ! grep -q 'not recognised' "$dir/cvn.err" &&
                    fail "junk, check $options: no warning for the line that names no file"
                ;;
            esac
        done
    done
    make_tree "$tree"
    (cd "$tree" && sha256sum -- "${names[@]}") > "$dir/SUMS"
    cvn check -q -v --quiet -b "$tree" "$dir/SUMS" | grep -q '^OK' && fail "--quiet still lists passed files after -v"
    cvn check -q --ignore-missing "$dir/SUMS" > /dev/null 2>&1 # names from the digest's folder: none there
    [ $? -eq 1 ] || fail "--ignore-missing with no file verified must fail"
fi

# --- cvn hash: standard input and tags ------------------------------------------
if have sha256sum; then
    make_tree "$tree"
    cd "$tree" || exit 1
    [ "$(printf hello | cvn hash -m sha256 -)" = "$(printf hello | sha256sum | cut -c1-64) ?SHA256*-" ] ||
        fail "hash - does not hash standard input"
    [ "$(cvn hash -m sha256 - < /dev/null | cut -c1-64)" = "$(sha256sum < /dev/null | cut -c1-64)" ] ||
        fail "hash - of empty input"
    diff <(cvn hash --tag -m sha256 -- "${names[@]}") <(sha256sum --tag -- "${names[@]}") > /dev/null ||
        fail "hash --tag lines differ from sha256sum --tag's"
    cd "$dir" || exit 1
fi

[ "$problems" -eq 0 ] || exit 1
echo ok
