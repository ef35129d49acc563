#!/usr/bin/env bash
# Runs every fuzz target of BUILD_DIR for SECONDS each on a scratch copy of
# its seed corpus (the repository's stays as it is); the split target runs
# twice, on the accelerated and on the portable code. Exits non-zero on the
# first crash, leaving the reproducer in BUILD_DIR/fuzz/artifacts/.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [extra libFuzzer flags...]
set -euo pipefail

build=$(cd "$1" && pwd)
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
artifacts=$build/fuzz/artifacts
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

run() {
    local target=$1 label=$2
    shift 2
    local corpus=$scratch/$label
    mkdir -p "$corpus"
    cp "$here/corpus/$target/"* "$corpus/"
    echo "== $label: ${seconds}s"
    "$@" "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$artifacts/$label-" "${extra[@]}" "$corpus"
}

extra=("$@")
run fuzz_line_grammar fuzz_line_grammar
run fuzz_digest_reader fuzz_digest_reader
run fuzz_split_invariance fuzz_split_invariance env -u CORVA_PORTABLE
run fuzz_split_invariance fuzz_split_invariance_portable env CORVA_PORTABLE=1
echo "fuzz: no crash"
