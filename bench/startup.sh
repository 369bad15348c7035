#!/usr/bin/env bash
# Start-up time: from starting the program to its main window shown with the
# menu, median of 10 starts on a private Xvfb display, in a start folder whose
# data directory the untimed first start has made.
#   bench/startup.sh [PROGRAM]      (default: build/app/orna)
# Prints "startup: seconds S (target 0.5)"; exits non-zero if it could not run.
# Needs xvfb and x11-utils (xwininfo).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$root/build/app/orna}")
runs=10
title=" Кравун"

work=$(mktemp -d)
xvfb=""
orna=""
cleanup() {
    [ -n "$orna" ] && kill "$orna" 2>/dev/null && wait "$orna" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "startup: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
export QT_QPA_PLATFORM=xcb

viewable() {
    xwininfo -name "$title" 2>/dev/null | grep -q "Map State: IsViewable"
}

# One start: prints the nanoseconds until the window is viewable, then ends the program.
start_once() {
    local began ended
    began=$(date +%s%N)
    "$program" >/dev/null 2>&1 &
    orna=$!
    until viewable; do
        kill -0 "$orna" 2>/dev/null || { echo "startup: the program ended" >&2; exit 1; }
        ended=$(date +%s%N)
        [ $((ended - began)) -lt 30000000000 ] || { echo "startup: no window" >&2; exit 1; }
    done
    ended=$(date +%s%N)
    kill "$orna"
    wait "$orna" 2>/dev/null || true
    orna=""
    echo $((ended - began))
}

mkdir "$work/start"
cd "$work/start"
start_once >/dev/null
times=()
for _ in $(seq "$runs"); do
    times+=("$(start_once)")
done
printf '%s\n' "${times[@]}" | sort -n |
    awk '{ t[NR] = $1 } END { m = (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2;
           printf "startup: seconds %.3f (target 0.5)\n", m / 1e9 }'
