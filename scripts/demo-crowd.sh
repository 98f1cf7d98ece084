#!/usr/bin/env bash
# scripts/demo-crowd.sh BUILD RUNDIR SETTINGS ACCOUNTS
# The headless attendees that make the demo meeting alive, until this script is ended (TERM,
# INT): the demo host presents the first seeded deck, turns its pages every few seconds, draws on
# them, moves the pointer and chats, and between the halves of the deck shows the document
# centre, the online video, the live video and the home pod (every guest's screen follows the
# host's pod); two guests with the synthetic camera and microphone chat and are seen typing.
# Each attendee is a conference-headless process driven by a script with a "repeat" loop; one
# that ends is started again. Logs go to RUNDIR/crowd/.
#
# Run it in a process group of its own (setsid) and end that group: every attendee goes with it.
set -euo pipefail
# A group of its own (same process ID), so that the end takes every attendee with it.
if [ "$(awk '{ print $5 }' /proc/$$/stat)" != "$$" ]; then exec setsid bash "$0" "$@"; fi

BUILD="${1:?build dir}"
RUNDIR="${2:?run dir}"
SETTINGS="${3:?client settings}"
ACCOUNTS="${4:?demo-accounts.txt}"
HEADLESS="$BUILD/src/conference-headless"
CROWD="$RUNDIR/crowd"
mkdir -p "$CROWD"
[ -x "$HEADLESS" ] || { echo "demo-crowd: $HEADLESS is not built" >&2; exit 1; }
[ -r "$ACCOUNTS" ] || { echo "demo-crowd: no $ACCOUNTS" >&2; exit 1; }

account() { sed -n "s/^$1=//p" "$ACCOUNTS" | head -1; }
HOST_USER=$(account host_username)
HOST_PASSWORD=$(account host_password)
GUEST_CODE=$(account guest_code)

# The service's settings, plus the synthetic devices: a moving test pattern and a tone.
{
    cat "$SETTINGS"
    printf '[media]\nsyntheticCamera=true\nsyntheticMicrophone=true\n'
} > "$CROWD/settings.ini"

stop_members() {
    trap - EXIT INT TERM
    # This script's group: the loops and the attendees, whichever turn they are in.
    kill -TERM 0 2>/dev/null || true
}
trap stop_members EXIT
trap 'exit 0' INT TERM

RIGHTS='{"VOIP":"true","LIVE_VIDEO":"true","NOTES":"true","UPLOAD_FILES":"true","DOWNLOAD_FILES":"true","WHITEBOARD":"true","COBROWSER":"false","RAISE_HAND":"true","RECORD":"false","DOCCENTER_LIVE_LINKS":"true","CHAT_ONLY_WITH_HOST":"false","PRIVATE_TEXT_CHAT":"true","TEXT_CHAT":"true"}'

# One slide page as the host presents it: a stroke, a line under it, the pointer, a remark.
host_page() { # page colour remark
    local page="$1" y1 y2
    y1=$(printf '0.%d' $((55 + page * 5)))
    y2=$(printf '0.%d' $((35 + page * 6)))
    cat <<EOF
slides page $page
sleep 2000
slides tool draw
slides colour $2
slides draw 0.12 $y1 0.25 $y2 0.38 $y1 0.52 $y2 0.66 $y1 0.8 $y2
sleep 1200
slides draw 0.2 0.85 0.8 0.85
slides tool point
slides tap 0.3 $y2
sleep 700
slides tap 0.5 $y1
sleep 700
slides tap 0.7 $y2
sleep 700
chat Everyone "$3"
sleep 1500
slides tool clear
EOF
}

# The host's tour of the other pods between two halves of the deck; every guest's screen
# follows the host's pod.
host_tour() { # remark
    cat <<EOF
tap btn_docCenter
chat Everyone "$1"
sleep 7000
tap btn_presentVideo
sleep 9000
tap btn_videoConferencing
sleep 6000
tap btn_home
sleep 6000
EOF
}

# The host's script. The sign-in line reaches the process on its standard input only.
host_script() {
    printf 'host %s %s\n' "$HOST_USER" "$HOST_PASSWORD"
    cat <<EOF
wait populateAttendeesList 60000
call updateGuestRights '$RIGHTS'
call startStream cam on 0
call startStream mic on
slides area 1024 768
tap btn_presentSlide
slides choose 0
sleep 3000
chat Everyone "Welcome to the demo meeting! We go through the quarterly review together."
repeat
tap btn_presentSlide
EOF
    # One turn: the six pages of "Quarterly Review" in two halves, a tour after each.
    # Stroke colours stand apart from the deck's blue and purple (scripts/demo.sh looks for them).
    host_page 0 d62828 "Here is where we stand this quarter."
    host_page 1 2a9d3f "Revenue went up; see the green curve."
    host_page 2 e07a10 "The orange part is the new product line."
    host_tour "The agenda and the budget are in the document centre."
    echo "tap btn_presentSlide"
    host_page 3 f5c518 "Questions so far? Type them into the chat."
    host_page 4 00a0a0 "Costs stayed flat, as planned."
    host_page 5 c2185b "That was the last page; back to the start."
    host_tour "Let us look at the cameras for a moment."
    echo end
}

guest_script() { # name remarks...
    local name="$1"
    shift
    printf 'guest %s %s\n' "$name" "$GUEST_CODE"
    cat <<EOF
wait populateAttendeesList 60000
sleep 2000
call startStream cam on 0
call startStream mic on
sleep 1500
chat Everyone "Hello everyone, $name here."
repeat
EOF
    local remark
    for remark in "$@"; do
        cat <<EOF
sleep 4000
call userStartedTyping Everyone
sleep 3500
call userStoppedTyping Everyone
chat Everyone "$remark"
EOF
    done
    echo end
}

# Runs one attendee again and again, each run from a fresh script, until the crowd ends.
member() { # name script-function [args...]
    local name="$1"
    shift
    while :; do
        CONFERENCE_SETTINGS="$CROWD/settings.ini" QT_QPA_PLATFORM=offscreen \
            "$HEADLESS" - < <("$@") >> "$CROWD/$name.log" 2>> "$CROWD/$name.err" || true
        echo "demo-crowd: $name left the meeting; joining again" >> "$CROWD/crowd.log"
        sleep 3
    done
}

: > "$CROWD/host.log"
: > "$CROWD/robin.log"
: > "$CROWD/kim.log"
: > "$CROWD/crowd.log"
member host host_script &
# The guests come once the host has opened the meeting to their cameras.
for _ in $(seq 600); do
    grep -q 'updateGuestRights' "$CROWD/host.log" 2>/dev/null && break
    sleep 0.1
done
member robin guest_script Robin \
    "Could you go back one page later?" \
    "The curve looks good to me." \
    "I have a question about the budget file in the document centre." \
    "Thanks, that answers it." &
sleep 2
member kim guest_script Kim \
    "Good morning from the Berlin office!" \
    "Is the product line on the next page?" \
    "I uploaded nothing yet; will do after the meeting." \
    "Agreed with Robin." &
echo "demo-crowd: host $HOST_USER, guests Robin and Kim (logs in $CROWD)" >> "$CROWD/crowd.log"
wait
