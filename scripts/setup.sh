#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Corvandle needs.
# Idempotent: when everything is present it touches nothing (no apt-get update either).
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  # audio and files
  libpulse-dev libsndfile1-dev libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  # application framework
  qt6-base-dev qt6-declarative-dev qt6-qpa-plugins qcoro-qt6-dev
  libsecret-1-dev libsecret-1-0
  libxcb1-dev libxcb-keysyms1-dev libxcb-xkb-dev libxcb-shape0-dev libx11-dev
  # calendars: Evolution Data Server (started by D-Bus activation) and libecal
  evolution-data-server libecal2.0-dev
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts
  # views: translations (lupdate, lrelease), qmllint, Quick Test, SVG symbols
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-declarative-dev-tools
  qml6-module-qttest qt6-svg-dev python3
  libgl1-mesa-dri fonts-dejavu-core fonts-noto-cjk
  # browser sign-in: xdg-open shows the page, the handler index routes the callback back
  xdg-utils desktop-file-utils
  # private test environment
  pulseaudio pulseaudio-utils ffmpeg xvfb xdotool trayer x11-utils dbus
  gnome-keyring libsecret-tools procps libglib2.0-bin
  # the same test devices on PipeWire (tones through sox and pacat)
  pipewire pipewire-bin pipewire-pulse wireplumber sox
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
