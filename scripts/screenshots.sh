#!/usr/bin/env bash
# Takes the README's screenshots of the three pages: runs the real desktop app on a private
# Xvfb display, in a private network namespace (so port 8080 is its own), clicks through the
# sidebar with xdotool and saves docs/{connection,settings,about}.png. Needs root for unshare.
# Usage: scripts/screenshots.sh [path/to/glideon]
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$(realpath "${1:-build/release/src/app/glideon}")"
out="$PWD/docs"
mkdir -p "$out"
config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
unshare -n bash -s "$binary" "$out" "$config" <<'INNER'
set -euo pipefail
ip link set lo up
Xvfb :57 -screen 0 1200x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1.5
# A runtime folder of its own: a Glideon the user has open must not take the start for itself.
mkdir -m 0700 "$3/run"
export DISPLAY=:57 XDG_CONFIG_HOME="$3" XDG_RUNTIME_DIR="$3/run" ASAN_OPTIONS=detect_leaks=0
"$1" >/dev/null 2>&1 &
app=$!
sleep 5
shot() { import -window root -crop 1000x700+100+100 +repage "$2/$1.png"; }
shot connection "$2"
xdotool mousemove 190 295 click 1; sleep 1; shot settings "$2"
xdotool mousemove 190 345 click 1; sleep 0.5
xdotool mousemove 829 611 click 1; sleep 0.6   # the copy button: shows "邮箱已复制"
xdotool mousemove 600 150; sleep 0.3; shot about "$2"
kill "$app" "$xvfb"
INNER
echo "Saved $out/connection.png, settings.png, about.png"
