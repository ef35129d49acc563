#!/usr/bin/env bash
# Whole-tree digests: `cvn create` against one sha256sum process and
# `rhash -r`, same method (SHA256), on two trees in memory (warm cache):
# eight large files, and 20,000 small files of 1-16 KiB. Prints a markdown
# table with each peer's time as a ratio to ours (above 1: we are faster).
#
#   bench/compare_tree.sh [CVN] [LARGE_MIB]
set -euo pipefail

cvn=${1:-build/src/cli/cvn}
large_mib=${2:-256}
root=$(mktemp -d /dev/shm/corva-tree.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$root"' EXIT

mkdir -p "$root/large" "$root/small"
for i in 1 2 3 4 5 6 7 8; do
  head -c $((large_mib * 1024 * 1024)) /dev/urandom > "$root/large/file$i.bin"
done
python3 - "$root/small" <<'PY'
import os, random, sys
random.seed(1)
root = sys.argv[1]
for i in range(20000):
    d = os.path.join(root, f"d{i % 100:02d}")
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"f{i:05d}.dat"), "wb") as f:
        f.write(os.urandom(random.randint(1024, 16384)))
PY

mean() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["mean"])' "$1" "$2"
}

echo "| tree | cvn create (s) | peer | peer (s) | peer / cvn |"
echo "|---|---:|---|---:|---:|"
for tree in large small; do
  t="$root/$tree"
  if [ "$tree" = large ]; then
    label="8 x $large_mib MiB"
    sum="sha256sum $t/*.bin > /dev/null"
  else
    label="20,000 x 1-16 KiB"
    sum="find $t -type f -print0 | xargs -0 sha256sum > /dev/null"
  fi
  hyperfine --warmup 1 --min-runs 5 --style none --export-json "$root/r.json" \
    -n cvn "$cvn create -q -t SHA256 -o - $t > /dev/null" \
    -n sha256sum "$sum" \
    -n "rhash -r" "rhash -r --sha256 $t > /dev/null" > /dev/null
  ours=$(mean "$root/r.json" 0)
  for i in 1 2; do
    name=$([ $i -eq 1 ] && echo sha256sum || echo "rhash -r")
    theirs=$(mean "$root/r.json" $i)
    printf '| %s | %.3f | %s | %.3f | %.2f |\n' "$label" "$ours" "$name" "$theirs" \
      "$(python3 -c "print($theirs / $ours)")"
  done
done
