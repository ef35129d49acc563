#!/usr/bin/env bash
# Cold caches: `cvn create` against `rhash -r` (and `sha256deep -r` when
# installed) on 20,000 files of 1-16 KiB, 100 per folder, on a disk (never a
# tmpfs: there is no cache to drop). Each round drops the page cache before
# each run, in turn ours, peer, ours, peer..., so that drift in the machine
# hits every tool alike; then the same warm. Prints the medians as a markdown
# table with each tool's time against the first cvn's (above 1: it is slower
# than ours). Give several cvn builds to compare them (a baseline and a
# change). Needs root for /proc/sys/vm/drop_caches.
#
#   bench/cold.sh [-d DIR] [-n FILES] [-r ROUNDS] [CVN...]
#
# DIR (default /work/coldtree) holds the tree, built once and kept: a new
# tree would lie elsewhere on the disk and change the figures.
set -euo pipefail

dir=/work/coldtree
files=20000
rounds=5
while getopts "d:n:r:" opt; do
  case $opt in
    d) dir=$OPTARG ;;
    n) files=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cvns=("$@")
[ ${#cvns[@]} -gt 0 ] || cvns=(build/src/cli/cvn)
for c in "${cvns[@]}"; do
  [ -x "$c" ] || { echo "not a program: $c" >&2; exit 2; }
done
[ -w /proc/sys/vm/drop_caches ] || { echo "dropping caches needs root" >&2; exit 2; }

tree="$dir/tree-$files"
if [ ! -f "$tree.complete" ]; then
  case $(stat -f -c %T "$(dirname "$dir")" 2>/dev/null || echo unknown) in
    tmpfs | ramfs) echo "$dir is in memory: give a folder on a disk" >&2; exit 2 ;;
  esac
  rm -rf "$tree"
  mkdir -p "$tree"
  python3 - "$tree" "$files" <<'PY'
import os, random, sys
root, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(20)
for i in range(n):
    d = os.path.join(root, f"d{i // 100:04d}")
    if i % 100 == 0:
        os.mkdir(d)
    fd = os.open(os.path.join(d, f"f{i:06d}.dat"), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    os.write(fd, rng.randbytes(rng.randint(1024, 16384)))
    os.close(fd)
PY
  sync
  touch "$tree.complete"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

names=()
cmds=()
for i in "${!cvns[@]}"; do
  names+=("$([ ${#cvns[@]} -eq 1 ] && echo "cvn create" || echo "cvn create (${cvns[$i]})")")
  cmds+=("${cvns[$i]} create -q -t SHA256 -o $work/x$i.cvn $tree")
done
names+=("rhash -r")
cmds+=("rhash -r --sha256 $tree")
if command -v sha256deep > /dev/null; then
  names+=("sha256deep -r")
  cmds+=("sha256deep -r $tree")
fi

# One run of tool i: its wall time, appended to $work/<mode>.<i>.
run() {
  local mode=$1 i=$2
  [ "$mode" = cold ] && { sync; echo 3 > /proc/sys/vm/drop_caches; }
  /usr/bin/time -o "$work/t" -f %e bash -c "${cmds[$i]} > /dev/null"
  cat "$work/t" >> "$work/$mode.$i"
}

load0=$(cut -d' ' -f1-3 /proc/loadavg)
for mode in cold warm; do
  [ "$mode" = warm ] && for i in "${!cmds[@]}"; do bash -c "${cmds[$i]} > /dev/null"; done
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do
      run "$mode" "$i"
    done
  done
done

load1=$(cut -d' ' -f1-3 /proc/loadavg)

# Every file listed, or the timing means nothing.
for i in "${!cvns[@]}"; do
  listed=$(grep -c '?SHA256\*' "$work/x$i.cvn" || true)
  [ "$listed" -eq "$files" ] || { echo "${cvns[$i]}: the digest lists $listed files, not $files" >&2; exit 1; }
done

median() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
span() {
  sort -n "$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.2f-%.2f", lo, hi }'
}

echo "$files files of 1-16 KiB in $tree, SHA256, median of $rounds, $(nproc) cores;" \
  "load average $load0 before, $load1 after (other work on the machine skews every figure)"
echo
echo "| tool | cold median s | cold range s | cold / first cvn | warm median s | warm / first cvn |"
echo "|---|---:|---:|---:|---:|---:|"
c0=$(median "$work/cold.0")
w0=$(median "$work/warm.0")
for i in "${!cmds[@]}"; do
  c=$(median "$work/cold.$i")
  w=$(median "$work/warm.$i")
  printf '| %s | %.3f | %s | %.2f | %.3f | %.2f |\n' "${names[$i]}" "$c" "$(span "$work/cold.$i")" \
    "$(awk -v a="$c" -v b="$c0" 'BEGIN { print a / b }')" "$w" \
    "$(awk -v a="$w" -v b="$w0" 'BEGIN { print a / b }')"
done
