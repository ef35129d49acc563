#!/usr/bin/env bash
# Whole-program speed of `cvn hash` against the peer tools on one file in
# memory (warm cache), per method, with hyperfine. Prints a markdown table of
# mean times and each peer's time as a ratio to ours (above 1: we are faster).
#
#   bench/compare_peers.sh [CVN] [SIZE_MIB]
set -euo pipefail

cvn=${1:-build/src/cli/cvn}
size_mib=${2:-512}
dir=$(mktemp -d /dev/shm/corva-bench.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/data.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$file"

# method | cvn name | peer commands (label=command), first one is the baseline peer
rows=(
  "CRC32|crc32|rhash=rhash --crc32 $file|cksfv=cksfv -q $file"
  "MD4|md4|rhash=rhash --md4 $file"
  "MD5|md5|md5sum=md5sum $file|rhash=rhash --md5 $file"
  "SHA1|sha1|sha1sum=sha1sum $file|rhash=rhash --sha1 $file"
  "SHA256|sha256|sha256sum=sha256sum $file|rhash=rhash --sha256 $file"
  "SHA512|sha512|sha512sum=sha512sum $file|rhash=rhash --sha512 $file"
  "RIPEMD160|ripemd160|rhash=rhash --ripemd160 $file"
  "TIGER192|tiger192|rhash=rhash --tiger $file"
  "GOST|gost|rhash=rhash --gost94 $file"
)

mean() { # hyperfine json -> mean seconds of command index $2
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["mean"])' "$1" "$2"
}

echo "| method | cvn (s) | peer | peer (s) | peer / cvn |"
echo "|---|---|---|---|---|"
for row in "${rows[@]}"; do
  IFS='|' read -r method name peers <<< "$row"
  IFS='|' read -r -a peerlist <<< "$peers"
  args=(--warmup 1 --min-runs 5 --style none --export-json "$dir/r.json" -n cvn "$cvn hash -m $name $file")
  labels=()
  for p in "${peerlist[@]}"; do
    label=${p%%=*}; cmd=${p#*=}
    command -v "${cmd%% *}" > /dev/null || continue
    args+=(-n "$label" "$cmd")
    labels+=("$label")
  done
  hyperfine "${args[@]}" > /dev/null
  ours=$(mean "$dir/r.json" 0)
  for i in "${!labels[@]}"; do
    theirs=$(mean "$dir/r.json" $((i + 1)))
    printf '| %s | %.3f | %s | %.3f | %.2f |\n' "$method" "$ours" "${labels[$i]}" "$theirs" \
      "$(python3 -c "print($theirs / $ours)")"
  done
done
