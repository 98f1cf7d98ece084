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
    # Seeding the demo meeting (accounts, slide pictures, documents) takes a while on a busy
    # machine; the ports are written once the service listens.
    http_port=""
    for _ in $(seq 600); do
        if [ -s "$RUNDIR/ports.json" ]; then
            http_port=$(sed -n 's/.*"http"[^0-9]*\([0-9][0-9]*\).*/\1/p' "$RUNDIR/ports.json" | head -1)
            [ -n "$http_port" ] && break
        fi
        if ! kill -0 "${pids[-1]}" 2>/dev/null; then break; fi
        sleep 0.1
    done
    if [ -z "$http_port" ]; then
        echo "demo: the local meeting service did not start (log: $RUNDIR/service.log)" >&2
        exit 1
    fi
    for _ in $(seq 50); do [ -f "$RUNDIR/service/demo-accounts.txt" ] && break; sleep 0.1; done
    base="http://127.0.0.1:$http_port/"
    # The demo's video links play from the service's own player page, not the outside site.
    printf '[service]\nbaseUrlMain=%s\nbaseUrlStage1=%s\nplayerUrl="%sapiplayer?version=3&enablejsapi=1"\n' \
        "$base" "$base" "$base" > "$SETTINGS"
    echo "demo: local meeting service at $base (log: $RUNDIR/service.log)"
    if [ -f "$RUNDIR/service/demo-accounts.txt" ]; then cat "$RUNDIR/service/demo-accounts.txt"; fi
fi
export CONFERENCE_SETTINGS="$SETTINGS"
# WebEngine (behind the embedded video player) refuses to start as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
CLIENT="$BUILD/src/conference"
if [ ! -x "$CLIENT" ]; then
    echo "demo: $CLIENT is not built" >&2
    exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$CLIENT"
fi

SHOTS="$BUILD/screenshots/demo"
rm -rf "$SHOTS"
mkdir -p "$SHOTS"
SECONDS_TO_RUN="${DEMO_SECONDS:-12}"
WIDTH="${DEMO_WIDTH:-800}"
HEIGHT="${DEMO_HEIGHT:-1280}"
echo "demo: no display; running under Xvfb (${WIDTH}x${HEIGHT}) for ${SECONDS_TO_RUN}s, screenshots in $SHOTS"
# -qwindowgeometry is Qt's own option: the window fills the virtual screen as on a tablet.
status=0
xvfb-run -a -s "-screen 0 ${WIDTH}x${HEIGHT}x24" bash -c '
    client="$1"; shots="$2"; seconds="$3"; size="$4"; log="$5"
    QT_QPA_PLATFORM=xcb "$client" -qwindowgeometry "$size+0+0" > "$log" 2>&1 & app=$!
    for i in $(seq 1 "$seconds"); do
        sleep 1
        if ! kill -0 $app 2>/dev/null; then
            wait $app; rc=$?
            echo "demo: the client ended early with status $rc (log: $log)" >&2
            exit 1
        fi
        ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "$size" -i "$DISPLAY" -frames:v 1 \
            "$shots/shot-$(printf %02d "$i").png" || true
    done
    kill $app 2>/dev/null; wait $app 2>/dev/null || true
' _ "$CLIENT" "$SHOTS" "$SECONDS_TO_RUN" "${WIDTH}x${HEIGHT}" "$RUNDIR/client.log" || status=$?
count=$(find "$SHOTS" -name 'shot-*.png' | wc -l)
echo "demo: $count screenshots written to $SHOTS (client log: $RUNDIR/client.log)"
if [ "$status" -ne 0 ] || [ "$count" -eq 0 ]; then exit 1; fi
