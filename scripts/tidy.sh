#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over the sources of the folders
# below (their headers under src/ come in through the sources), using the
# compile commands of a configured build folder, and fails on any finding.
# The build folder needs CMAKE_EXPORT_COMPILE_COMMANDS=ON (the top
# CMakeLists sets it) and, for folders with moc or uic output, a build.
#
#   scripts/tidy.sh BUILD_DIR              the folders below
#   scripts/tidy.sh BUILD_DIR src/app      the folders named instead
#
# TIDY_JOBS sets the number of clang-tidy processes (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The folders held clean: every source of the programs.
TIDY_DIRS=(src/hash src/platform src/formats src/pipeline src/cli src/widgets src/applet src/app)

if [ $# -lt 1 ]; then
    echo "usage: scripts/tidy.sh BUILD_DIR [FOLDER...]" >&2
    exit 2
fi
build=$1
shift
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
    exit 2
fi
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
    dirs=("${TIDY_DIRS[@]}")
fi

run_clang_tidy=""
for candidate in run-clang-tidy-14 run-clang-tidy; do
    if command -v "$candidate" >/dev/null; then
        run_clang_tidy=$candidate
        break
    fi
done
if [ -z "$run_clang_tidy" ]; then
    echo "tidy: run-clang-tidy not found (scripts/install-deps.sh installs clang-tidy)" >&2
    exit 2
fi
clang_tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)

# run-clang-tidy takes a regular expression over the absolute paths of the
# compile commands.
escape() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }
alternatives=""
for d in "${dirs[@]}"; do
    alternatives+="${alternatives:+|}$(escape "${d%/}")"
done
pattern="^$(escape "$root")/($alternatives)(/|$)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/log

# The compile commands are GCC's: clang-tidy gets a copy without GCC's own
# tuning options (src/hash sets some on single files), which clang rejects
# or warns of. Prints how many sources the pattern selects.
sources=$(python3 - "$build/compile_commands.json" "$work/compile_commands.json" "$pattern" <<'PY'
import json, re, shlex, sys
gcc_only = re.compile(r"-fschedule-insns|-fsched-pressure|--param=.*|-mtune-ctrl=.*")
entries = json.load(open(sys.argv[1]))
for entry in entries:
    if "arguments" in entry:
        entry["arguments"] = [a for a in entry["arguments"] if not gcc_only.fullmatch(a)]
    else:
        entry["command"] = shlex.join(a for a in shlex.split(entry["command"]) if not gcc_only.fullmatch(a))
json.dump(entries, open(sys.argv[2], "w"), indent=1)
print(len({e["file"] for e in entries if re.search(sys.argv[3], e["file"])}))
PY
)
if [ "$sources" -eq 0 ]; then
    echo "tidy: no source of $build/compile_commands.json lies in ${dirs[*]}" >&2
    exit 2
fi

# The build's -Werror is meant for GCC: clang's own warnings are not what
# this step checks, and must not turn into errors here.
status=0
"$run_clang_tidy" -quiet -clang-tidy-binary "$clang_tidy" -p "$work" \
    -j "${TIDY_JOBS:-$(nproc)}" -extra-arg=-Wno-error "$pattern" >"$log" 2>&1 || status=$?
# run-clang-tidy always asks for colour.
sed -i 's/\x1b\[[0-9;]*m//g' "$log"

# Keep the diagnostics and their notes; drop the command lines and counts.
grep -v -e "^$(escape "$clang_tidy") " -e '^[0-9]* warnings\? generated\.$' \
    -e '^[0-9]* warnings\? and [0-9]* errors\? generated\.$' "$log" || true
findings=$({ grep -E '^/.*:[0-9]+:[0-9]+: (warning|error): ' "$log" || true; } | sort -u | wc -l)
if [ "$findings" -gt 0 ] || [ $status -ne 0 ]; then
    echo "tidy: $findings findings in ${dirs[*]}" >&2
    exit 1
fi
echo "tidy: $sources sources in ${dirs[*]} clean"
