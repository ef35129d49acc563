#!/usr/bin/env bash
# `cvn` at scale against the peers, in memory: on a tmpfs this script mounts
# (and unmounts; /dev/shm when mounting is not allowed) it builds
#   - a tree of FILES tiny files (0-64 bytes, 1000 per folder; a million by
#     default), and times `cvn create -t md5` against `rhash -r --md5` and
#     `md5deep -r` (its own default threads), and `cvn check` against
#     `md5sum -c` of a GNU digest of the same tree;
#   - a tree of 20,000 files of 1-16 KiB (100 per folder), and times
#     `cvn create -t SHA256` against `rhash -r --sha256` and `sha256deep -r`.
# Each figure is the median of ROUNDS interleaved rounds (ours, the peers,
# ours...), so that drift in the machine hits every tool alike, with the
# peak resident memory of the same runs (/usr/bin/time %M). Every run must
# succeed, cvn's digest must list every file with the sums md5sum finds,
# and the peers must list every file too, or the timings mean nothing.
# Prints a markdown table: a ratio above 1 means the peer is slower.
#
#   bench/scale.sh [-n FILES] [-r ROUNDS] [CVN]
#
# A million tiny files take about 5 GiB of memory while the tree exists
# (a page per non-empty file, and the kernel's inode and name records).
set -euo pipefail

files=1000000
rounds=5
small=20000
while getopts "n:r:" opt; do
  case $opt in
    n) files=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
cvn=$(realpath "${1:-build/src/cli/cvn}")
[ -x "$cvn" ] || { echo "not a program: $cvn" >&2; exit 2; }
bash "$(dirname "$0")/../scripts/install-missing.sh" hashdeep rhash

meminfo() { awk -v k="$1:" '$1 == k { print $2 }' /proc/meminfo; }

# A tmpfs of our own, sized for the trees: a page per file at most, the
# small tree, the digests and room to spare.
mnt=$(mktemp -d)
mounted=0
cleanup() {
  cd /
  if [ "$mounted" -eq 1 ]; then
    umount "$mnt" || umount -l "$mnt"
    rmdir "$mnt"
  else
    rm -rf "$mnt"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
shmem0=$(meminfo Shmem)
slab0=$(meminfo Slab)
size_mib=$((files * 4 / 1024 + small * 17 / 1024 + files / 2000 + 512))
inodes=$((files + files / 1000 + small + small / 100 + 10000))
if mount -t tmpfs -o "size=${size_mib}m,nr_inodes=$inodes,mode=0700" tmpfs "$mnt" 2> /dev/null; then
  mounted=1
  where="a tmpfs of ${size_mib} MiB at $mnt"
else
  rmdir "$mnt"
  mnt=$(mktemp -d /dev/shm/corva-scale.XXXXXX)
  where="$mnt (mounting a tmpfs was not allowed)"
fi
tiny="$mnt/tiny"
warm="$mnt/small"
out="$mnt/out"
mkdir -p "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"; cleanup' EXIT

# ROOT N PER LO HI: N files of LO-HI random bytes, PER to a folder.
cat > "$work/build.py" <<'PY'
import os, random, sys
root, n, per, lo, hi = sys.argv[1], *map(int, sys.argv[2:])
rng = random.Random(n)
os.mkdir(root)
flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL
for i in range(n):
    if i % per == 0:
        d = os.path.join(root, f"d{i // per:04d}")
        os.mkdir(d)
    fd = os.open(os.path.join(d, f"f{i:07d}"), flags, 0o644)
    data = rng.randbytes(rng.randint(lo, hi))
    if data:
        os.write(fd, data)
    os.close(fd)
PY
start=$(date +%s)
python3 "$work/build.py" "$tiny" "$files" 1000 0 64
built=$(($(date +%s) - start))
shmem1=$(meminfo Shmem)
slab1=$(meminfo Slab)
python3 "$work/build.py" "$warm" "$small" 100 1024 16384

# The GNU digest of the tiny tree, relative to it as cvn's names are.
(cd "$tiny" && find . -type f -printf '%P\0' | sort -z | xargs -0 md5sum) > "$out/MD5SUMS"

# Named commands; each round runs every one of them in this order.
names=(cvn-create-md5 rhash-md5 md5deep cvn-check md5sum-check cvn-create-sha256 rhash-sha256 sha256deep)
declare -A cmd=(
  [cvn-create-md5]="'$cvn' create -q -t md5 -o '$out/tiny.md5' '$tiny'"
  [rhash-md5]="rhash -r --md5 '$tiny' > '$out/rhash.md5'"
  [md5deep]="md5deep -r '$tiny' > '$out/md5deep.txt'"
  [cvn-check]="'$cvn' check -q -b '$tiny' '$out/tiny.md5' > '$out/check.txt'"
  [md5sum-check]="cd '$tiny' && md5sum -c --quiet '$out/MD5SUMS'"
  [cvn-create-sha256]="'$cvn' create -q -t SHA256 -o '$out/small.cvn' '$warm'"
  [rhash-sha256]="rhash -r --sha256 '$warm' > '$out/rhash.sha256'"
  [sha256deep]="sha256deep -r '$warm' > '$out/sha256deep.txt'"
)
# cvn check reads the digest cvn create wrote: one first, warming the trees.
for n in "${names[@]}"; do
  bash -c "${cmd[$n]}" > /dev/null
done
for ((r = 0; r < rounds; r++)); do
  for n in "${names[@]}"; do
    if ! /usr/bin/time -o "$work/t" -f '%e %M' bash -c "${cmd[$n]}" > /dev/null; then
      echo "$n failed: ${cmd[$n]}" >&2
      exit 1
    fi
    # The shell's own few MiB are not the tool's; time reports the largest
    # of the two, which is the tool's whenever it matters.
    read -r s k < "$work/t"
    echo "$s" >> "$work/$n.s"
    echo "$k" >> "$work/$n.k"
  done
done

# Every file listed, and cvn's sums are md5sum's.
fail() { echo "$*" >&2; exit 1; }
count() { grep -c "$@" || true; }
[ "$(count '^[0-9a-f]\{32\} \*d[0-9]*/f' "$out/tiny.md5")" -eq "$files" ] || fail "cvn's MD5 digest does not list every file"
diff <(grep '^[0-9a-f]' "$out/tiny.md5" | tr -d '\r' | sed 's/ \*/  /' | sort) <(sort "$out/MD5SUMS") > /dev/null \
  || fail "cvn's MD5 digest differs from md5sum's"
[ "$(wc -l < "$out/rhash.md5")" -eq "$files" ] || fail "rhash did not list every file"
[ "$(count -v '^[%#]' "$out/md5deep.txt")" -eq "$files" ] || fail "md5deep did not list every file"
[ "$(count 'SHA256\*' "$out/small.cvn")" -eq "$small" ] || fail "cvn's SHA256 digest does not list every file"
[ "$(wc -l < "$out/rhash.sha256")" -eq "$small" ] || fail "rhash did not list every small file"
[ "$(count -v '^[%#]' "$out/sha256deep.txt")" -eq "$small" ] || fail "sha256deep did not list every small file"

median() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
row() {
  local work=$1 ours=$2 peer=$3
  local os ok ps pk
  os=$(median "$work_dir/$ours.s")
  ok=$(median "$work_dir/$ours.k")
  ps=$(median "$work_dir/$peer.s")
  pk=$(median "$work_dir/$peer.k")
  awk -v w="$work" -v os="$os" -v ok="$ok" -v ps="$ps" -v pk="$pk" \
    'BEGIN { printf "| %s | %.2f | %.0f | %.2f | %.0f | %.2f |\n", w, os, ok / 1024, ps, pk / 1024, ps / os }'
}
work_dir=$work
fmt() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<< "$1"; }
tinyname="$(fmt "$files") files of 0-64 B"
smallname="$(fmt "$small") files of 1-16 KiB, warm"

echo "cvn: $cvn; $(nproc) cores; median of $rounds interleaved rounds; trees on $where"
echo "the tiny tree, built in ${built} s, holds $(((shmem1 - shmem0) / 1024)) MiB of tmpfs pages, and the kernel's" \
  "slab (inodes, names) grew by $(((slab1 - slab0) / 1024)) MiB"
echo
echo "| work | cvn median s | cvn peak MiB | peer median s | peer peak MiB | peer / cvn time |"
echo "|---|---:|---:|---:|---:|---:|"
row "$tinyname: create MD5 vs \`rhash -r --md5\`" cvn-create-md5 rhash-md5
row "$tinyname: create MD5 vs \`md5deep -r\`" cvn-create-md5 md5deep
row "$tinyname: check vs \`md5sum -c --quiet\`" cvn-check md5sum-check
row "$smallname: create SHA256 vs \`rhash -r --sha256\`" cvn-create-sha256 rhash-sha256
row "$smallname: create SHA256 vs \`sha256deep -r\`" cvn-create-sha256 sha256deep
