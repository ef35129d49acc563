#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what the desktop and
# Debian read: the programs (Verilet beside Corvane), the desktop entry, the
# metainfo, the manual pages, the file types and the icons the entry names.
# Usage: scripts/validate-install.sh [BUILD_DIR]  (default build-install; a
# missing tree is configured without tests and benchmarks, an existing one is
# only brought up to date).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-install}
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCORVA_BUILD_TESTS=OFF -DCORVA_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}"

destdir=$(mktemp -d)
trap 'rm -rf "$destdir"' EXIT
DESTDIR="$destdir" cmake --install "$build_dir" --prefix /usr >/dev/null
root="$destdir/usr"
share="$root/share"

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
# Runs a checker; any output on standard error counts as a failure too (man
# warns there with status 0). On failure the warnings are shown, else the
# checker's report (desktop-file-validate writes it to standard output).
check() {
    local name=$1
    shift
    if ! "$@" >"$destdir/out" 2>"$destdir/err" || [ -s "$destdir/err" ]; then
        fail "$name"
        if [ -s "$destdir/err" ]; then cat "$destdir/err" >&2; else cat "$destdir/out" >&2; fi
    else
        echo "ok: $name"
    fi
}

for program in Corvane Verilet cvn; do
    [ -x "$root/bin/$program" ] || fail "$program is not installed in $root/bin"
done
if version=$("$root/bin/cvn" --version); then
    echo "ok: installed cvn --version: $version"
else
    fail "installed cvn --version"
fi

desktop="$share/applications/org.corvane.Corvane.desktop"
metainfo="$share/metainfo/org.corvane.Corvane.metainfo.xml"
mime="$share/mime/packages/org.corvane.Corvane.xml"

check "desktop entry" desktop-file-validate "$desktop"
# appstreamcli reports on standard output; its exit status is the verdict.
if appstreamcli validate --no-net "$metainfo" >/dev/null; then
    echo "ok: metainfo"
else
    appstreamcli validate --no-net "$metainfo" >&2 || true
    fail "metainfo"
fi
for page in "$share/man/man1/cvn.1.gz" "$share/man/man1/Corvane.1.gz"; do
    [ -f "$page" ] || fail "$page is not installed"
    check "manual page $(basename "$page")" env MANWIDTH=80 man --warnings -l "$page"
done
check "MIME package" xmllint --noout "$mime"
check "bash completion" bash -n "$share/bash-completion/completions/cvn"

# The file types compile into a database, and every type the desktop entry
# claims is defined there or in the shared database.
mimedb="$destdir/mimedb"
mkdir -p "$mimedb/packages"
cp "$mime" "$mimedb/packages/"
update-mime-database "$mimedb" >/dev/null 2>&1 || fail "update-mime-database"
for glob in '*.cvn' '*.md5' '*.sfv' '*.sha256' 'sha256sums'; do
    grep -q ":$glob\$" "$mimedb/globs2" || fail "no file type for $glob"
done
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    grep -q "^$type\$" "$mimedb/types" /usr/share/mime/types 2>/dev/null || fail "unknown type $type"
done

# The icon the entry names exists at every size the theme looks in.
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon $icon"
done
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"

if [ "$failed" -ne 0 ]; then
    echo "validate-install: FAILED" >&2
    exit 1
fi
echo "validate-install: all checks passed"
