#!/usr/bin/env bash
# Runs a built suite again as a machine unlike the build machine would: just
# booted, an ordinary user with a read-only home, one processor, the C locale,
# a time zone far from UTC with the wall clock a minute before midnight, and a
# private umask. Each of these has hidden a fault before.
#
#   scripts/test-any-machine.sh [BUILD_DIR]          all of them at once
#   scripts/test-any-machine.sh --each [BUILD_DIR]   each alone, then all
#
# Needs root (the time namespace and the change of user). Fails when a test
# fails, or when a test was skipped for being run as the superuser: the run is
# unprivileged, so whatever root may not test is tested here.
set -euo pipefail
cd "$(dirname "$0")/.."

each=false
if [ "${1:-}" = "--each" ]; then
    each=true
    shift
fi
build=$(realpath "${1:-build}")
[ -f "$build/CTestTestfile.cmake" ] || { echo "test-any-machine: no built suite in $build" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "test-any-machine: run as root (sudo); it drops to an ordinary user itself" >&2; exit 2; }
bash scripts/install-missing.sh faketime util-linux

user=nobody
group=$(id -gn "$user")
log_dir=$(mktemp -d)
home=$(mktemp -d) # owned by root: read-only for the test user
chmod 555 "$home"
trap 'rm -rf "$log_dir" "$home"' EXIT

# The user must reach the build and the sources (test data, scripts). A
# clone made under umask 077, or below a private home, is opened up for it:
# folders on the way become passable, the trees readable.
for tree in "$build" "$PWD"; do
    if ! runuser -u "$user" -- test -r "$tree/CMakeLists.txt" -a -x "$tree" 2> /dev/null \
        && ! runuser -u "$user" -- test -r "$tree/CTestTestfile.cmake" 2> /dev/null; then
        echo "test-any-machine: making $tree readable for $user"
        folder=$tree
        while [ "$folder" != / ]; do
            folder=$(dirname "$folder")
            chmod o+x "$folder"
        done
        chmod -R o+rX "$tree"
    fi
done
# CTest keeps its logs in the build's Testing folder.
mkdir -p "$build/Testing/Temporary"
chown -R "$user:$group" "$build/Testing"

uptime=$(cut -d. -f1 /proc/uptime)
offset=$((uptime > 60 ? uptime - 60 : 0))

first_cpu=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*\([0-9]*\).*/\1/p' /proc/self/status)

# The command line that runs CTest under the conditions in $1 ("a+b+c").
command_for() {
    local -n command_line=$1
    local outer=() user_switch=() settings=() wrapper=() mask=022 condition parts
    IFS=+ read -ra parts <<< "$2"
    for condition in "${parts[@]}"; do
        case $condition in
            booted) outer+=(unshare -T --monotonic=-"$offset" --boottime=-"$offset") ;;
            one-cpu) outer+=(taskset -c "$first_cpu") ;;
            user) user_switch=(runuser -u "$user" --) ;;
            home) settings+=(HOME="$home") ;;
            locale) settings+=(LANG=C LC_ALL=C.UTF-8) ;;
            tz-east) settings+=(TZ='<+14>-14') ;;
            tz-west) settings+=(TZ='<-12>+12') ;;
            midnight) wrapper=(faketime -f "@$(date +%Y-%m-%d) 23:59:30") settings+=(FAKETIME_DONT_FAKE_MONOTONIC=1) ;;
            umask) mask=077 ;;
            *) echo "test-any-machine: unknown condition $condition" >&2; exit 2 ;;
        esac
    done
    # The umask is set last, by the shell that starts CTest, so that no
    # session set-up of the user switch resets it. CTest's own parallelism
    # follows the processors it is given.
    command_line=("${outer[@]}" "${user_switch[@]}" env "${settings[@]}" "${wrapper[@]}"
        bash -c 'umask "$1" && exec ctest --test-dir "$2" -V -j "$(nproc)"' ctest "$mask" "$build")
}

failed=0
run() {
    local conditions=$1 cmd
    command_for cmd "$conditions"
    local log="$log_dir/${conditions//+/-}.log"
    local start=$SECONDS status=0
    # From a folder the user may enter.
    (cd / && "${cmd[@]}") > "$log" 2>&1 || status=$?
    echo "== $conditions: $(grep -E 'tests passed' "$log" || echo 'no summary') ($((SECONDS - start)) s)"
    if [ $status -ne 0 ]; then
        grep -E '\(Failed\)|\(Timeout\)|\(Not Run\)' "$log" | sed 's/^/   /' || true
        failed=1
    fi
    # Every skip, with its reason: a gtest "Skipped" is followed by its
    # message, a Qt Test skip carries it on its line.
    local skips
    skips=$(grep -E -A1 ': Skipped$' "$log" | grep -vE ': Skipped$|^--$' || true)
    skips+=$'\n'$(grep -E 'SKIP +: ' "$log" || true)
    skips=$(sed '/^$/d; s/^[0-9]*: //' <<< "$skips" | sort -u)
    if [ -n "$skips" ]; then
        sed 's/^/   skipped: /' <<< "$skips"
    fi
    # Root's own skips say "the superuser may ...".
    if [[ +$conditions+ == *+user+* ]] && grep -qE 'superuser may' <<< "$skips"; then
        echo "   a test was skipped for being run as the superuser, in an unprivileged run"
        failed=1
    fi
}

all=booted+user+home+one-cpu+locale+tz-east+midnight+umask
if $each; then
    # A read-only home binds only an ordinary user.
    for condition in booted user user+home one-cpu locale tz-east tz-west midnight umask; do
        run "$condition"
    done
fi
run "$all"
[ $failed -eq 0 ] || { echo "test-any-machine: logs kept in $log_dir" >&2; trap - EXIT; exit 1; }
