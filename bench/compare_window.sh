#!/usr/bin/env bash
# The window program's Create Digest against `cvn create` on the same tree
# (eight large files in memory, warm cache, SHA256, default workers): the
# window's time from Go to the written digest (bench_window, offscreen)
# beside cvn's whole run (hyperfine); the best of each.
#
#   bench/compare_window.sh [BUILD_DIR] [LARGE_MIB] [ROUNDS]
set -euo pipefail

build=${1:-build}
large_mib=${2:-256}
rounds=${3:-5}
root=$(mktemp -d /dev/shm/corva-window.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/large"
for i in 1 2 3 4 5 6 7 8; do
  head -c $((large_mib * 1024 * 1024)) /dev/urandom > "$root/large/file$i.bin"
done

best_window=999
for ((r = 0; r < rounds; r++)); do
  w=$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" "$root/large" "$root/window.cvn" SHA256 2>/dev/null)
  best_window=$(python3 -c "print(min($best_window, $w))")
done
hyperfine --warmup 1 --runs "$rounds" --style none --export-json "$root/cvn.json" \
  -n cvn "$build/src/cli/cvn create -q -t SHA256 -o $root/cvn.cvn $root/large" > /dev/null
best_cvn=$(python3 -c 'import json,sys; print(min(json.load(open(sys.argv[1]))["results"][0]["times"]))' "$root/cvn.json")
# Same digests, apart from the header's date line.
diff <(grep -v '^;' "$root/window.cvn") <(grep -v '^;' "$root/cvn.cvn") > /dev/null

echo "| tree | cvn create (s) | window Create Digest (s) | window / cvn |"
echo "|---|---:|---:|---:|"
printf '| 8 x %s MiB | %.3f | %.3f | %.2f |\n' "$large_mib" "$best_cvn" "$best_window" \
  "$(python3 -c "print($best_window / $best_cvn)")"
