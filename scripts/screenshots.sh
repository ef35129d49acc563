#!/usr/bin/env bash
# Draws docs/screenshots/*.png (and docs/screenshot.png, the README's) from a
# build: every page of Corvane, a run with four workers, a report, and
# Verilet at its end, each on a private X server as a user sees them.
#
#   scripts/screenshots.sh [BUILD_DIR]      (default: build)
#
# Needs Xvfb, xdotool and ImageMagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build}
programs=$root/$build/src/app
[ -x "$programs/Corvane" ] && [ -x "$programs/Verilet" ] && [ -x "$build/src/cli/cvn" ] || {
    echo "screenshots: build $build first (make build)" >&2
    exit 2
}
for tool in Xvfb xdotool import; do
    command -v "$tool" > /dev/null || {
        echo "screenshots: $tool is missing (apt-get install xvfb xdotool imagemagick)" >&2
        exit 2
    }
done

out=$root/docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, so nothing else on screen gets in the picture.
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp > /dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done

# A user of our own: fresh settings, four workers.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$XDG_CONFIG_HOME/Corvane"
printf '[General]\nThreadCount=4\n' > "$XDG_CONFIG_HOME/Corvane/Corvane.ini"

# Files to show: a few photos' worth of data and a folder of large files.
photos=$work/Photos
mkdir -p "$photos/2026 Holidays"
for i in 1 2 3 4 5 6; do head -c $((300000 + i * 1000)) /dev/urandom > "$photos/2026 Holidays/IMG_04$i.jpg"; done
head -c 120000 /dev/urandom > "$photos/notes.txt"
big=$work/Archive
mkdir -p "$big"
for i in 1 2 3 4 5 6; do truncate -s 700M "$big/backup-volume-$i-of-6 (full disk image).img"; done
(cd "$photos" && sha256sum -- * */* 2> /dev/null > SHA256SUMS) || true

shot() { # name, then the window's size: the main window, or the whole screen
    sleep "${2:-0.6}"
    import -window root -crop "${3:-682x514+0+0}" "$out/$1.png"
}
click() {
    xdotool mousemove "$1" "$2" click 1
    sleep 0.3
}
type_into() { # x y text
    click "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 2 "$3"
}
tab() { click 86 $((29 + 42 * $1)); } # the side tabs, top to bottom

"$programs/Corvane" > /dev/null 2>&1 &
pids+=($!)
corvane=$!
sleep 2.5

tab 0
type_into 400 30 "$photos/notes.txt"
type_into 400 58 "$(sha256sum "$photos/notes.txt" | cut -c1-64)"
shot single-file
click 629 483
shot single-file-report 2
xdotool key Escape
sleep 0.5

tab 1
type_into 400 93 "$big"
click 640 30
# SHA512 checksums: four workers on large files, seen halfway.
xdotool key Home Down Down Down Down Down Down Down Down Down Down Down Return
shot create-digest
click 629 483
shot create-digest-running 3
click 536 483 # Abort
sleep 2

tab 2
type_into 400 50 "$photos/SHA256SUMS"
shot test-digest
click 629 483
shot test-digest-report 2
xdotool key Escape
sleep 0.5

tab 3
type_into 440 30 "$photos"
shot create-applet

tab 4
click 629 483
shot benchmark 25

tab 5
shot about
kill "$corvane" 2> /dev/null || true
wait "$corvane" 2> /dev/null || true

# Verilet, from the folder it checks, once it has checked it.
"$root/$build/src/cli/cvn" create -q -t sha256 "$photos"
cp "$programs/Verilet" "$photos/"
(cd "$photos" && ./Verilet > /dev/null 2>&1) &
pids+=($!)
sleep 3
shot verilet 0.5 "1280x900+0+0"
# Only Verilet's window, wherever it was placed.
window=$(xdotool search --onlyvisible --name Verilet | head -n 1 || true)
if [ -n "$window" ]; then
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$out/verilet.png"
fi

cp "$out/create-digest-running.png" "$root/docs/screenshot.png"
echo "screenshots: $(ls "$out" | wc -l) pictures in docs/screenshots"
