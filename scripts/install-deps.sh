#!/usr/bin/env bash
# Installs every Debian package the project builds, tests or demos with.
# Idempotent: packages already present are left alone, and nothing else is installed.
# With --list it prints the packages, one a line, and installs nothing (scripts/check-deps.sh
# reads the list that way).
set -euo pipefail

PACKAGES=(
  # build
  ccache pkg-config ninja-build cmake clang libclang-rt-14-dev
  # Qt 6 and the QML modules the screens import
  qt6-base-dev qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev qt6-webview-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qtmultimedia qml6-module-qtwebview
  libgl-dev libxkbcommon-dev
  # codecs
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  # the microphone's echo canceller, noise suppression and gain (both measured, see bench/sound)
  libspeexdsp-dev libwebrtc-audio-processing-dev
  # speech and echo paths for the sound tests, made at test time
  espeak-ng sox
  # local meeting service
  libcpp-httplib-dev libsqlite3-dev libsodium-dev libssl-dev nlohmann-json3-dev
  # interop peers
  nginx nginx-light libnginx-mod-rtmp rtmpdump tshark
  # network faults in the tests: namespaces, nftables rules, test certificates
  nftables iproute2 openssl
  # shaped links in the tests and benchmarks: delay and jitter (vde_switch, wirefilter)
  vde-switch vde-wirefilter
  # running the UI without a display
  xvfb xauth fonts-dejavu-core xdotool
  # the fonts the client ships (Wine's Tahoma; DejaVu Sans, whose condensed bold and oblique
  # faces are in the extra package) and the tool that renames them
  fonts-wine fonts-dejavu-extra python3-fonttools
  # the interpreter the font step runs by its path
  python3-minimal
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
