#!/usr/bin/env bash
# Fails on any difference between the sources and what clang-format makes of
# them under .clang-format, and names the files that differ; with --fix it
# rewrites them instead. The files are those of the CMake targets `format`
# and `format-check` (which call this script): *.cpp and *.h under src and
# tests, *.cpp under bench. Folders given as arguments narrow the check to
# the files under them. Needs no build, only clang-format (14, as on
# Debian 12: another version formats a little differently).
#
#   scripts/format-check.sh                     what CI checks
#   scripts/format-check.sh src/app tests/app   those folders only
#   scripts/format-check.sh --fix src/hash      rewrite in place
set -euo pipefail
cd "$(dirname "$0")/.."

# Folders left out unless named as arguments (none today).
PENDING_DIRS=()

fix=0
if [ "${1:-}" = "--fix" ]; then
    fix=1
    shift
fi

clang_format=${CLANG_FORMAT:-}
if [ -z "$clang_format" ]; then
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null; then
            clang_format=$candidate
            break
        fi
    done
fi
if [ -z "$clang_format" ]; then
    echo "format-check: clang-format not found (scripts/install-deps.sh installs it)" >&2
    exit 2
fi
if ! "$clang_format" --version | grep -q 'version 14\.'; then
    echo "format-check: $("$clang_format" --version) is not clang-format 14; differences may be the version's" >&2
fi

under() { # under PATH DIR...: is PATH inside one of the DIRs?
    local path=$1 dir
    shift
    for dir in "$@"; do
        dir=${dir%/}
        if [ "$dir" = . ] || [ "$path" = "$dir" ] || [[ "$path" == "$dir"/* ]]; then
            return 0
        fi
    done
    return 1
}

files=()
while IFS= read -r -d '' f; do
    f=${f#./}
    if [ $# -gt 0 ]; then
        under "$f" "$@" || continue
    else
        under "$f" "${PENDING_DIRS[@]}" && continue
    fi
    files+=("$f")
done < <({ find src tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0
           find bench -type f -name '*.cpp' -print0; } | sort -z)

if [ ${#files[@]} -eq 0 ]; then
    echo "format-check: no file to check under: $*" >&2
    exit 2
fi

if [ $fix -eq 1 ]; then
    exec "$clang_format" -i "${files[@]}"
fi

report=$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1) && status=0 || status=$?
if [ $status -ne 0 ]; then
    printf '%s\n' "$report"
    differing=$(printf '%s\n' "$report" | grep -c -- '-Wclang-format-violations' || true)
    files_differing=$(printf '%s\n' "$report" | grep -- '-Wclang-format-violations' | cut -d: -f1 | sort -u | wc -l)
    echo "format-check: $differing differences in $files_differing of ${#files[@]} files;" \
        "scripts/format-check.sh --fix${*:+ $*} rewrites them" >&2
    exit 1
fi
echo "format-check: ${#files[@]} files as clang-format lays them out"
