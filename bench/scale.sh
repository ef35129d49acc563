#!/usr/bin/env bash
# How `cvn create` and `cvn check` grow with the number of files: trees of
# 10,000, 30,000 and 100,000 small files (1-4 KiB, 100 per folder) in memory,
# SHA256, default workers; wall time and peak resident memory of each run
# (best of ROUNDS). Time should grow linearly, and memory by a bounded amount
# per file: the last line gives that amount from the 10k and 100k trees.
#
#   bench/scale.sh [CVN] [ROUNDS]
set -euo pipefail

cvn=${1:-build/src/cli/cvn}
rounds=${2:-3}
sizes=(10000 30000 100000)
root=$(mktemp -d /dev/shm/corva-scale.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$root"' EXIT

python3 - "$root" "${sizes[@]}" <<'PY'
import os, random, sys
root = sys.argv[1]
for n in map(int, sys.argv[2:]):
    random.seed(n)
    tree = os.path.join(root, str(n))
    for i in range(n):
        d = os.path.join(tree, f"d{i // 100:04d}")
        if i % 100 == 0:
            os.makedirs(d)
        with open(os.path.join(d, f"f{i:06d}.dat"), "wb") as f:
            f.write(random.randbytes(random.randint(1024, 4096)))
PY

# Runs a command ROUNDS times; prints the best "seconds peak-KiB".
measure() {
  local best_s=999999 best_k=999999999 s k
  for ((r = 0; r < rounds; r++)); do
    /usr/bin/time -o "$root/time.txt" -f '%e %M' "$@" > /dev/null
    read -r s k < "$root/time.txt"
    best_s=$(python3 -c "print(min($best_s, $s))")
    best_k=$((k < best_k ? k : best_k))
  done
  echo "$best_s $best_k"
}

declare -A create_kib check_kib
echo "| files | create (s) | create peak (KiB) | check (s) | check peak (KiB) | create us/file | check us/file |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
for n in "${sizes[@]}"; do
  tree="$root/$n"
  read -r cs ck < <(measure "$cvn" create -q -t SHA256 "$tree")
  # Every file must be listed and pass, or the timing means nothing.
  [ "$(grep -c ' ?SHA256\*' "$tree/checksums.cvn")" -eq "$n" ] || { echo "digest of $n files is incomplete" >&2; exit 1; }
  read -r ts tk < <(measure "$cvn" check -q "$tree/checksums.cvn")
  create_kib[$n]=$ck
  check_kib[$n]=$tk
  printf '| %s | %.2f | %s | %.2f | %s | %.1f | %.1f |\n' "$n" "$cs" "$ck" "$ts" "$tk" \
    "$(python3 -c "print($cs / $n * 1e6)")" "$(python3 -c "print($ts / $n * 1e6)")"
done
lo=${sizes[0]}
hi=${sizes[-1]}
echo
printf 'memory per file, (peak(%s) - peak(%s)) / %s: create %.0f bytes, check %.0f bytes\n' "$hi" "$lo" $((hi - lo)) \
  "$(python3 -c "print((${create_kib[$hi]} - ${create_kib[$lo]}) * 1024 / ($hi - $lo))")" \
  "$(python3 -c "print((${check_kib[$hi]} - ${check_kib[$lo]}) * 1024 / ($hi - $lo))")"
