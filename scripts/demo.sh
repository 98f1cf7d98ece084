#!/usr/bin/env bash
# Starts the local meeting service with its demo meeting (once it is built), the demo's headless
# crowd (scripts/demo-crowd.sh: a host who presents, draws and chats, two guests with synthetic
# cameras who chat and type) and the client pointed at it. With a display the client is simply
# run, for a person to sign in as a guest. Without one (or with DEMO_SECONDS set) the client runs
# under Xvfb and this script walks through what a newcomer sees: the tip, host sign-in and the
# guest-rights popup, logout, then guest sign-in into the living meeting and every pod, writing
# a screenshot of every step into the build tree.
set -euo pipefail

# ---------------------------------------------------------------------------------------------
# The walk-through, run inside the Xvfb display by the outer part below (see the end of the file).
# Screen elements are found by their colours on one line of pixels through the window, so the
# clicks follow the layout at any window size or scaling factor.
if [ "${1:-}" = "--walk" ]; then
    : "${CLIENT:?}" "${SHOTS:?}" "${WIDTH:?}" "${HEIGHT:?}" "${CLIENT_LOG:?}" "${DEMO_RUNDIR:?}"
    DEADLINE=$((SECONDS + ${WALK_SECONDS:-150}))
    shot_no=0
    failures=0
    say() { echo "demo: $*"; }
    failed() { failures=$((failures + 1)); echo "demo: step failed: $*" >&2; }
    left() { echo $((DEADLINE - SECONDS)); }

    shot() { # name
        shot_no=$((shot_no + 1))
        local file
        file="$SHOTS/$(printf %02d "$shot_no")-$1.png"
        if ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" \
            -i "$DISPLAY" -frames:v 1 "$file"; then
            say "screenshot $(basename "$file")"
        fi
    }

    # Prints "index r g b" for every pixel of column X (v X) or row Y (h Y) of the screen.
    screen_line() {
        local crop
        if [ "$1" = v ]; then crop="crop=1:$HEIGHT:$2:0"; else crop="crop=$WIDTH:1:0:$2"; fi
        ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" \
            -i "$DISPLAY" -frames:v 1 -vf "$crop" -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
            od -An -v -tu1 -w3 | awk '{ print NR - 1, $1, $2, $3 }'
    }

    # Prints "first last" for each stretch of at least MINLEN pixels within TOL of the colour
    # R G B on that line; gaps of up to 3 pixels (anti-aliasing, a thin border) are bridged.
    runs() { # v|h pos r g b tol minlen
        screen_line "$1" "$2" | awk -v r="$3" -v g="$4" -v b="$5" -v t="$6" -v m="$7" '
            function abs(x) { return x < 0 ? -x : x }
            BEGIN { s = -1 }
            {
                if (abs($2 - r) <= t && abs($3 - g) <= t && abs($4 - b) <= t) {
                    if (s < 0 || $1 - e > 4) {
                        if (s >= 0 && e - s + 1 >= m) print s, e
                        s = $1
                    }
                    e = $1
                }
            }
            END { if (s >= 0 && e - s + 1 >= m) print s, e }'
    }

    # Waits up to SECS for a stretch as in runs and prints the middle of the Nth one.
    wait_middle() { # secs n v|h pos r g b tol minlen
        local secs="$1" n="$2" until found
        shift 2
        until=$((SECONDS + secs))
        while :; do
            found=$(runs "$@" | sed -n "${n}p")
            if [ -n "$found" ]; then
                echo $(((${found% *} + ${found#* }) / 2))
                return 0
            fi
            [ "$SECONDS" -lt "$until" ] && still_running || return 1
            sleep 0.25
        done
    }

    click() { xdotool mousemove --sync "$1" "$2" click 1; }

    # Types into the focused field. Secrets go to xdotool on standard input, never on its command
    # line, and are not echoed.
    type_text() { # text
        if [[ "$1" =~ ^[A-Za-z0-9._@-]+$ ]]; then
            printf 'type --delay 30 %s\n' "$1" | xdotool -
        else
            xdotool type --delay 30 -- "$1"
        fi
    }

    still_running() { [ -n "$app" ] && kill -0 "$app" 2>/dev/null; }
    # A GET on the service's control interface, with nothing but bash.
    control() { # path
        [ -n "${CONTROL_PORT:-}" ] || return 1
        (
            exec 3<>"/dev/tcp/127.0.0.1/$CONTROL_PORT" || exit 1
            printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' "$1" >&3
            timeout 3 cat <&3
        ) 2>/dev/null
    }
    account() { sed -n "s/^$1=//p" "$ACCOUNTS" 2>/dev/null | head -1; }
    HOST_USER=$(account host_username)
    HOST_PASSWORD=$(account host_password)
    GUEST_CODE=$(account guest_code)
    CONFERENCE_ID=$(account conference_id)

    # Colours of the screens, from src/app/Views/Skins/Theme.qml and the skins: a change of the
    # theme's colours is a change here too (Scaling 1 on Xvfb's 96 dpi; the search does not
    # depend on it).
    BLUE="20 80 138"          # "Host Login" button, the links
    ORANGE="242 169 0"        # "Join a Meeting as Guest"
    SHADOW="204 204 204"      # the shadow under the tools menu
    BRAND="20 80 138"         # the tip's OK button
    DARKENED="101 101 102"    # the light screen under the layer that a popup darkens
    LOGIN="246 182 30"        # the lower half of the "Login" button's gradient (tolerance 30)
    WHITE="255 255 255"       # text fields (the backgrounds around them are never pure white)
    DANGER="179 38 30"        # Leave at the end of the meeting's bottom bar, and the Leave of
                              # the question it asks
    TOOLBUTTON="53 119 182"   # the toolbar's Tools and Rights toggles, near their top edge
    MID=$((WIDTH / 2))
    POPUP_X=$((MID + WIDTH / 12)) # through the close button, beside its text
    FORM_X=$((MID + WIDTH / 6))   # through the buttons beside their text, and the fields right
                                  # of what is typed

    # The tip ("Tips for Best Performance") comes up over the selection screen after the splash.
    dismiss_tip() { # secs
        local y="" until=$((SECONDS + $1))
        # Its OK button is the colour of the Host Login button it stands over, so the darkened
        # layer around it (which fades in) is what tells the tip.
        while :; do
            if [ -n "$(runs v "$POPUP_X" $DARKENED 10 40)" ] &&
                y=$(wait_middle 0 1 v "$POPUP_X" $BRAND 6 20); then
                break
            fi
            y=""
            [ "$SECONDS" -lt "$until" ] && still_running || break
            sleep 0.25
        done
        if [ -n "$y" ]; then
            sleep 0.3
            shot "tip"
            click "$POPUP_X" "$y"
            sleep 0.5
            say "tip dismissed"
        else
            say "no tip shown"
        fi
    }

    # Clicks into the two fields above the login button, types into them, and clicks it.
    sign_in() { # what first second
        local what="$1" login="" fields="" user="" pass="" until=$((SECONDS + 8))
        # The button alone could still be the previous screen's; the two fields right above it
        # (the logo further up may hold white too) tell this screen.
        while [ "$SECONDS" -lt "$until" ] && still_running; do
            if login=$(wait_middle 0 1 v "$FORM_X" $LOGIN 30 15); then
                fields=$(runs v "$FORM_X" $WHITE 1 20 |
                    awk -v l="$login" '$2 < l && $2 - $1 < 100' | tail -2)
                user=$(sed -n 1p <<<"$fields")
                pass=$(sed -n 2p <<<"$fields")
                [ -n "$pass" ] && break
            fi
            sleep 0.25
        done
        if [ -z "$pass" ]; then
            failed "the $what login screen with its fields did not come up"
            shot "no-$what-login"
            return 1
        fi
        sleep 0.5 # the form fades in
        shot "$what-login"
        click "$FORM_X" $(((${user% *} + ${user#* }) / 2))
        type_text "$2"
        click "$FORM_X" $(((${pass% *} + ${pass#* }) / 2))
        type_text "$3"
        sleep 0.3
        shot "$what-filled-in"
        click "$FORM_X" "$login"
        say "$what: login pressed"
    }

    # The meeting screen: the red Leave at the end of its bottom bar, which a row near the
    # bar's top meets above Leave's picture.
    wait_meeting() { # what
        if ! wait_middle 12 1 h $((HEIGHT - 46)) $DANGER 6 20 >/dev/null; then
            failed "$1: the meeting screen did not come up (client log: $CLIENT_LOG)"
            shot "$1-no-meeting"
            return 1
        fi
        sleep 1
        shot "$1-meeting"
    }

    # A POST of a JSON body on the control interface.
    control_post() { # path json
        [ -n "${CONTROL_PORT:-}" ] || return 1
        (
            exec 3<>"/dev/tcp/127.0.0.1/$CONTROL_PORT" || exit 1
            printf 'POST %s HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
                "$1" "${#2}" "$2" >&3
            timeout 3 cat <&3
        ) 2>/dev/null | head -1 | grep -q ' 200 '
    }
    # A digest of the screen, to tell whether anything moved between two moments.
    screen_digest() {
        ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" \
            -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null | md5sum
    }
    chat_count() { control "/chat?conference_id=$CONFERENCE_ID" | grep -o '"chatMessage"' | wc -l || true; }
    # Whether the middle of the screen shows pixels of a stroke colour of the crowd's host
    # (scripts/demo-crowd.sh), sampled every second pixel.
    strokes_shown() {
        ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size "${WIDTH}x${HEIGHT}" \
            -i "$DISPLAY" -frames:v 1 \
            -vf "crop=iw/2:ih/2:iw/4:ih/16,scale=iw/2:ih/2:flags=neighbor" \
            -f rawvideo -pix_fmt rgb24 - 2>/dev/null |
            od -An -v -tu1 -w3 | awk '
                function near(r, g, b) { return (($1 - r) ^ 2 + ($2 - g) ^ 2 + ($3 - b) ^ 2) < 900 }
                near(214, 40, 40) || near(42, 157, 63) || near(224, 122, 16) ||
                near(245, 197, 24) || near(0, 160, 160) || near(194, 24, 91) { n++ }
                END { exit !(n >= 12) }'
    }

    # Interrupted or not, neither the client nor the crowd outlives the walk.
    app=""
    crowd=""
    end_children() {
        if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
        # The crowd runs in a process group of its own: its loops and attendees go together.
        if [ -n "$crowd" ]; then kill -TERM -- "-$crowd" 2>/dev/null || true; fi
    }
    trap end_children EXIT
    trap 'exit 130' INT TERM
    say "starting the client"
    QT_QPA_PLATFORM=xcb "$CLIENT" -qwindowgeometry "${WIDTH}x${HEIGHT}+0+0" >"$CLIENT_LOG" 2>&1 &
    app=$!
    # Without a window manager the keyboard goes where X puts its input focus: the client's window.
    for _ in $(seq 50); do
        wid=$(xdotool search --onlyvisible --name '^Conference$' 2>/dev/null | head -1 || true)
        [ -n "$wid" ] && break
        still_running || break
        sleep 0.1
    done
    if [ -n "${wid:-}" ]; then xdotool windowfocus "$wid" 2>/dev/null || true; fi
    sleep 1
    shot "splash"

    # Host path: the meeting-wide guest rights, then logout. The crowd's host (the same demo
    # account) joins only afterwards, since one host account is in a meeting once.
    dismiss_tip 10
    if y=$(wait_middle 5 1 v "$FORM_X" $BLUE 6 30); then
        shot "login-selection"
        click "$FORM_X" "$y"
        if sign_in host "$HOST_USER" "$HOST_PASSWORD" && wait_meeting host; then
            # The toolbar's toggles from the right edge: Tools, Rights. Row 10 runs through
            # them near their top edge. The tools menu opens under Tools at the right edge: a
            # white box with three items of one height and a shadow under it, which column
            # MENU_X (right of the items' labels) meets; its third item "Guest rights for
            # everyone" opens the popup, whose OK button is the lowest stretch of the brand
            # colour through the popup, over the darkened screen.
            tools=$(runs h 10 $TOOLBUTTON 6 20 | tail -1)
            MENU_X=$((WIDTH - 30))
            if [ -n "$tools" ]; then
                click $(((${tools% *} + ${tools#* }) / 2)) 28
                item=""
                if shadow=$(wait_middle 4 1 v "$MENU_X" $SHADOW 3 2); then
                    menu=$(runs v "$MENU_X" $WHITE 0 40 |
                        awk -v s="$shadow" '$2 < s && s - $2 < 8' | tail -1)
                    if [ -n "$menu" ]; then
                        item=$((${menu#* } - (${menu#* } - ${menu% *}) / 6))
                    fi
                fi
                if [ -n "$item" ]; then
                    sleep 0.3
                    shot "host-tools-menu"
                    click "$MENU_X" "$item"
                else
                    failed "the tools menu did not open"
                    shot "no-tools-menu"
                fi
                popup=""
                if [ -n "$item" ]; then
                    until=$((SECONDS + 5))
                    while [ "$SECONDS" -lt "$until" ] && still_running; do
                        if [ -n "$(runs v "$POPUP_X" $DARKENED 10 40)" ]; then
                            popup=$(runs v "$POPUP_X" $BRAND 6 20 | tail -1)
                            [ -n "$popup" ] && break
                        fi
                        sleep 0.25
                    done
                fi
                if [ -n "$popup" ]; then
                    sleep 0.5
                    shot "host-guest-rights-popup"
                    okay=$(runs v "$POPUP_X" $BRAND 6 20 | tail -1)
                    click "$POPUP_X" $(((${okay% *} + ${okay#* }) / 2))
                    sleep 0.5
                    say "host: the guest-rights popup was shown and closed"
                else
                    failed "the guest-rights popup did not open"
                    shot "no-rights-popup"
                fi
            else
                failed "the Tools button was not found"
            fi
            # Leave sits at the right end of the bottom bar; a row near its top runs through
            # its red face above the picture. It asks "Leave the meeting?": that question's own
            # red Leave stands right of the middle, which column MID + 60 meets.
            leave_row=$((HEIGHT - 46))
            if x=$(wait_middle 3 1 h "$leave_row" $DANGER 6 20); then
                click "$x" $((HEIGHT - 25))
                say "host: Leave pressed"
                if y=$(wait_middle 4 1 v $((MID + 60)) $DANGER 6 20); then
                    sleep 0.3
                    shot "host-leave-question"
                    click $((MID + 60)) "$y"
                    say "host: leaving confirmed"
                else
                    failed "the question before leaving did not come up"
                    shot "no-leave-question"
                fi
            else
                failed "the Leave button was not found"
            fi
        fi
    else
        failed "the login selection screen did not come up"
    fi

    # The crowd: the demo host presents, two guests publish their cameras and chat.
    if [ -n "${CROWD_SCRIPT:-}" ]; then
        sleep 1 # the walk's host connection ends
        bash "$CROWD_SCRIPT" "$CROWD_BUILD" "$DEMO_RUNDIR" "$CONFERENCE_SETTINGS" "$ACCOUNTS" &
        crowd=$!
        published=0
        until=$((SECONDS + 45))
        while [ "$SECONDS" -lt "$until" ] && [ "$(left)" -gt 20 ]; do
            published=$(control "/streams?conference_id=$CONFERENCE_ID" | grep -o '"[0-9]*"' | wc -l || true)
            [ "$published" -ge 3 ] && break
            sleep 0.5
        done
        if [ "$published" -ge 3 ]; then
            say "the crowd is in the meeting: the host presents, Robin and Kim publish their cameras"
        else
            failed "the crowd's cameras did not come (logs in $CROWD_DIR)"
        fi
    fi

    # Guest path: from the login screen the logout leaves, back to the selection screen.
    guest_in=""
    if still_running && [ "$(left)" -gt 5 ]; then
        if login=$(wait_middle 8 1 v "$FORM_X" $LOGIN 30 15); then
            sleep 0.5
            shot "after-logout"
            # The link under the button ("Login as a Guest") is underlined across the middle.
            link=$(runs v "$MID" $BLUE 40 1 | awk -v l="$login" '$1 > l + 30 { print $1; exit }')
            if [ -n "$link" ]; then
                click "$MID" $((link - 5))
            else
                failed "the link back to the selection screen was not found"
            fi
        fi
        dismiss_tip 3
        if y=$(wait_middle 5 1 v "$FORM_X" $ORANGE 6 30); then
            shot "login-selection-again"
            click "$FORM_X" "$y"
            if sign_in guest Sam "$GUEST_CODE" && wait_meeting guest; then
                guest_in=1
            fi
        else
            failed "the guest button was not found"
            shot "no-guest-button"
        fi
    elif still_running; then
        failed "no time left for the guest path (DEMO_SECONDS=${WALK_SECONDS:-150})"
    fi

    # Every pod as the guest sees it. The crowd's host shows them in turn (the slides, then the
    # document centre, the online video, the live video and home) and the guest's screen
    # follows; each is taken as the host's log says it is shown, the slides once the host's
    # strokes are seen on them. The online video plays the record set here through the
    # control interface: a stream of the meeting, since the demo's video clips last 4 s.
    if [ -n "$guest_in" ] && [ -n "$crowd" ]; then
        declare -A taken=()
        wanted="tiles chat slides documents online-video live-video"
        seen=$(wc -l <"$CROWD_DIR/host.log")
        lines=$(chat_count)
        while [ "$(left)" -gt 3 ] && still_running; do
            missing=""
            for w in $wanted; do [ -n "${taken[$w]:-}" ] || missing="$missing $w"; done
            [ -n "$missing" ] || break
            now=$(wc -l <"$CROWD_DIR/host.log")
            fresh=$(sed -n "$((seen + 1)),${now}p" "$CROWD_DIR/host.log" |
                grep -o '"args":\["btn_[A-Za-z]*"\],"command":"tap"' | tail -1 | grep -o 'btn_[A-Za-z]*' || true)
            seen=$now
            case "$fresh" in
                btn_docCenter) pod=documents ;;
                btn_presentVideo) pod=online-video ;;
                btn_videoConferencing) pod=live-video ;;
                btn_home) pod=tiles ;;
                *) pod="" ;;
            esac
            if [ -n "$pod" ] && [ -z "${taken[$pod]:-}" ]; then
                if [ "$pod" = online-video ]; then
                    # The record names a stream of the meeting (a guest's camera), which the pod
                    # plays over the media connection.
                    stream=$(control "/streams?conference_id=$CONFERENCE_ID" | grep -o '"[0-9]*"' |
                        tail -1 | tr -d '"' || true)
                    if [ -z "$stream" ] || ! control_post /online-video "{\"conference_id\":\"$CONFERENCE_ID\",\"record\":{\"status\":\"playing\",\"streamName\":\"$stream\"}}"; then
                        failed "the online video could not be set through the control interface"
                    fi
                    sleep 4
                else
                    sleep 2.5
                fi
                if [ "$pod" = tiles ]; then
                    before=$(screen_digest)
                    sleep 1
                    if [ "$before" != "$(screen_digest)" ]; then
                        say "guest: the tiles move"
                    else
                        failed "nothing moved on the meeting screen in a second"
                    fi
                fi
                shot "guest-$pod"
                taken[$pod]=1
                continue
            fi
            if [ -z "${taken[chat]:-}" ] && [ "$(chat_count)" -gt "$lines" ]; then
                sleep 1
                shot "guest-chat"
                say "guest: a chat line from the crowd arrived"
                taken[chat]=1
                continue
            fi
            # The slides with the host's stroke on them, as the guest's screen shows them.
            last_tap=$(grep -o '"args":\["btn_[A-Za-z]*"\],"command":"tap"' "$CROWD_DIR/host.log" |
                tail -1 | grep -o 'btn_[A-Za-z]*' || true)
            if [ -z "${taken[slides]:-}" ] && [ "$last_tap" = btn_presentSlide ] && strokes_shown; then
                sleep 0.5
                shot "guest-slides"
                say "guest: the host's slide with its strokes"
                taken[slides]=1
                continue
            fi
            sleep 0.25
        done
        for w in $wanted; do
            [ -n "${taken[$w]:-}" ] || failed "guest: no time left for the $w (DEMO_SECONDS=${WALK_SECONDS:-150})"
        done
    elif [ -n "$guest_in" ]; then
        failed "the guest's meeting has no crowd (conference-headless not built?)"
    fi

    status=0
    if ! still_running; then
        wait "$app" || status=$?
        echo "demo: the client ended early with status $status (log: $CLIENT_LOG)" >&2
        status=1
    fi
    end_children
    wait 2>/dev/null || true
    if [ "$failures" -gt 0 ]; then
        echo "demo: $failures step(s) failed; see the messages above" >&2
        status=1
    fi
    exit "$status"
fi

# ---------------------------------------------------------------------------------------------
BUILD="$1"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNDIR="$BUILD/demo"
mkdir -p "$RUNDIR"
pids=()
crowd=""
walk=""
cleanup() {
    trap - EXIT
    # The crowd and the walk are process groups of their own (see demo-crowd.sh and below).
    if [ -n "$walk" ]; then kill -TERM -- "-$walk" 2>/dev/null || true; fi
    if [ -n "$crowd" ]; then kill -TERM -- "-$crowd" 2>/dev/null || true; fi
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

SETTINGS="$RUNDIR/settings.ini"
: > "$SETTINGS"
ACCOUNTS=""
control_port=""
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
    control_port=$(sed -n 's/.*"control"[^0-9]*\([0-9][0-9]*\).*/\1/p' "$RUNDIR/ports.json" | head -1)
    base="http://127.0.0.1:$http_port/"
    # The demo's video links play from the service's own player page, not the outside site.
    printf '[service]\nbaseUrlMain=%s\nbaseUrlStage1=%s\nplayerUrl="%sapiplayer?version=3&enablejsapi=1"\n' \
        "$base" "$base" "$base" > "$SETTINGS"
    echo "demo: local meeting service at $base (log: $RUNDIR/service.log)"
    if [ -f "$RUNDIR/service/demo-accounts.txt" ]; then
        ACCOUNTS="$RUNDIR/service/demo-accounts.txt"
        # The secrets stay in that file (mode 0600); only where it is gets printed.
        echo "demo: host $(sed -n 's/^host_username=//p' "$ACCOUNTS"); password and guest code in $ACCOUNTS"
    fi
fi
export CONFERENCE_SETTINGS="$SETTINGS"
# WebEngine (behind the embedded video player) refuses to start as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
CLIENT="$BUILD/src/conference"
if [ ! -x "$CLIENT" ]; then
    echo "demo: $CLIENT is not built" >&2
    exit 1
fi
CROWD_SCRIPT=""
if [ -n "$ACCOUNTS" ] && [ -x "$BUILD/src/conference-headless" ]; then
    CROWD_SCRIPT="$ROOT/scripts/demo-crowd.sh"
fi

if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -z "${DEMO_SECONDS:-}" ]; then
    if [ -n "$CROWD_SCRIPT" ]; then
        bash "$CROWD_SCRIPT" "$BUILD" "$RUNDIR" "$SETTINGS" "$ACCOUNTS" &
        crowd=$!
        echo "demo: a headless host presents slides and two headless guests with cameras chat (logs in $RUNDIR/crowd)"
    fi
    echo "demo: sign in with \"Join a Meeting as Guest\", any name, and the guest code (guest_code=) in $ACCOUNTS"
    # In the background, so that a TERM to this script is handled at once, ending all three.
    "$CLIENT" &
    pids+=($!)
    status=0
    wait "${pids[-1]}" || status=$?
    exit "$status"
fi

SHOTS="$BUILD/screenshots/demo"
rm -rf "$SHOTS"
mkdir -p "$SHOTS"
WIDTH="${DEMO_WIDTH:-800}"
HEIGHT="${DEMO_HEIGHT:-1280}"
# A fresh profile each run: the tip shows as on a first start, and the user's own stores, caches
# and browser stay untouched.
PROFILE="$RUNDIR/profile"
rm -rf "$PROFILE"
mkdir -p "$PROFILE/bin" "$PROFILE/data" "$PROFILE/config" "$PROFILE/cache"
# Pages the client opens (the logout page) are noted instead of starting a browser.
cat > "$PROFILE/bin/xdg-open" <<EOF
#!/bin/sh
echo "\$1" >> "$RUNDIR/opened-pages.txt"
EOF
chmod +x "$PROFILE/bin/xdg-open"
: > "$RUNDIR/opened-pages.txt"
echo "demo: walking through the meeting under Xvfb (${WIDTH}x${HEIGHT}, at most ${DEMO_SECONDS:-150}s)"
status=0
if ! command -v xdotool >/dev/null; then
    echo "demo: xdotool is missing (scripts/install-deps.sh installs it)" >&2
fi
CLIENT="$CLIENT" SHOTS="$SHOTS" WIDTH="$WIDTH" HEIGHT="$HEIGHT" CLIENT_LOG="$RUNDIR/client.log" \
    DEMO_RUNDIR="$RUNDIR" WALK_SECONDS="${DEMO_SECONDS:-150}" CROWD_SCRIPT="$CROWD_SCRIPT" \
    CROWD_BUILD="$BUILD" CROWD_DIR="$RUNDIR/crowd" \
    ACCOUNTS="$ACCOUNTS" CONTROL_PORT="$control_port" \
    PATH="$PROFILE/bin:$PATH" XDG_DATA_HOME="$PROFILE/data" XDG_CONFIG_HOME="$PROFILE/config" \
    XDG_CACHE_HOME="$PROFILE/cache" \
    setsid xvfb-run -a -s "-screen 0 ${WIDTH}x${HEIGHT}x24" bash "$ROOT/scripts/demo.sh" --walk &
# The walk is a process group of its own (X server, client, walk); its own trap ends the crowd.
walk=$!
wait "$walk" || status=$?
walk=""
count=$(find "$SHOTS" -name '*.png' | wc -l)
if [ -s "$RUNDIR/opened-pages.txt" ]; then
    echo "demo: pages the client opened in the browser: $(tr '\n' ' ' < "$RUNDIR/opened-pages.txt")"
fi
echo "demo: $count screenshots in $SHOTS (client log: $RUNDIR/client.log)"
ls "$SHOTS"
if [ "$status" -ne 0 ] || [ "$count" -eq 0 ]; then exit 1; fi
