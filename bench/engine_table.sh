#!/usr/bin/env bash
# The engine's single-core throughput per method (bench_hash, best of three,
# MB/s = 10^6 bytes/s) beside rhash's in-memory benchmark (`rhash -B`) of the
# same method, measured in the same run, as a markdown table.
#
#   bench/engine_table.sh [BENCH_HASH]
set -euo pipefail
bench=${1:-build/bench/bench_hash}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_repetitions=3 --benchmark_format=json > "$json" 2>/dev/null

declare -A rhash_opt=(
  [CRC32]=--crc32 [MD4]=--md4 [MD5]=--md5 [SHA1]=--sha1 [SHA256]=--sha256 [SHA384]=--sha384
  [SHA512]=--sha512 [RIPEMD160]=--ripemd160 [TIGER192]=--tiger [GOST]=--gost94
)
peers=""
if command -v rhash > /dev/null; then
  for m in "${!rhash_opt[@]}"; do
    # rhash prints MBps as MiB/s; converted to 10^6 bytes below.
    mibps=$(rhash -B "${rhash_opt[$m]}" 2>&1 | sed -n 's/.* total in .*, \([0-9.]*\) MBps.*/\1/p')
    peers+="$m=$mibps "
  done
fi

python3 - "$json" "$peers" <<'PY'
import json, sys
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    _, method, size = b["run_name"].split("/")[:3]
    best = rows.setdefault(method, {})
    best[size] = max(best.get(size, 0), b["bytes_per_second"] / 1e6)
peers = dict(p.split("=") for p in sys.argv[2].split() if p.split("=")[1])
print("| method | MB/s, 262,114 B | MB/s, 1 MiB | rhash -B MB/s | ours / rhash |")
print("|---|---:|---:|---:|---:|")
for method, r in rows.items():
    peer = float(peers[method]) * 1.048576 if method in peers else None
    cols = [method, f"{r['262114']:,.0f}", f"{r['1048576']:,.0f}",
            f"{peer:,.0f}" if peer else "–", f"{r['1048576'] / peer:.2f}" if peer else "–"]
    print("| " + " | ".join(cols) + " |")
PY
