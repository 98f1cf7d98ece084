#!/usr/bin/env bash
# Starts the local meeting service with its demo meeting (once it is built) and the client
# pointed at it. Without a display the client runs under Xvfb and screenshots are written
# into the build tree.
set -euo pipefail
BUILD="$1"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNDIR="$BUILD/demo"
mkdir -p "$RUNDIR"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

SETTINGS="$RUNDIR/settings.ini"
: > "$SETTINGS"
if [ -x "$BUILD/server/meeting-service" ]; then
    rm -f "$RUNDIR/ports.json"
    "$BUILD/server/meeting-service" --data "$RUNDIR/service" --http 127.0.0.1:0 --rtmp 127.0.0.1:0 \
        --control 127.0.0.1:0 --seed-demo > "$RUNDIR/ports.json" 2> "$RUNDIR/service.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$RUNDIR/ports.json" ] && break; sleep 0.1; done
    http_port=$(sed -n 's/.*"http"[^0-9]*\([0-9]*\).*/\1/p' "$RUNDIR/ports.json" | head -1)
    base="http://127.0.0.1:$http_port/"
    printf '[service]\nbaseUrlMain=%s\nbaseUrlStage1=%s\n' "$base" "$base" > "$SETTINGS"
    echo "demo: local meeting service at $base (log: $RUNDIR/service.log)"
    if [ -f "$RUNDIR/service/demo-accounts.txt" ]; then cat "$RUNDIR/service/demo-accounts.txt"; fi
fi
export CONFERENCE_SETTINGS="$SETTINGS"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$BUILD/src/conference"
fi

SHOTS="$BUILD/screenshots/demo"
mkdir -p "$SHOTS"
SECONDS_TO_RUN="${DEMO_SECONDS:-12}"
echo "demo: no display; running under Xvfb for ${SECONDS_TO_RUN}s, screenshots in $SHOTS"
xvfb-run -a -s "-screen 0 800x1280x24" bash -c '
    "$1/src/conference" & app=$!
    for i in $(seq 1 "$3"); do
        sleep 1
        ffmpeg -loglevel error -y -f x11grab -video_size 800x1280 -i "$DISPLAY" -frames:v 1 "$2/shot-$(printf %02d "$i").png" || true
    done
    kill $app 2>/dev/null; wait $app 2>/dev/null || true
' _ "$BUILD" "$SHOTS" "$SECONDS_TO_RUN"
echo "demo: screenshots written to $SHOTS"
