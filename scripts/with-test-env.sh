#!/usr/bin/env bash
# Runs a command inside a private test environment and tears it down again:
# own HOME and XDG folders, own session bus, own X server, own unlocked keyring
# and own PulseAudio daemon with fixed test devices. Nothing is shared with the
# machine's own display, sound server or keyring, so two runs can go side by side.
#
#   scripts/with-test-env.sh COMMAND [ARGS...]
#
# Test devices (names are what the tests look for):
#   sink   "spk"     the speakers, the default sink; a 440 Hz tone plays into it
#   source "mic"     the default source, a smooth 880 Hz test microphone
#   source "mic2"    a second test microphone, 660 Hz
set -euo pipefail

if [[ -z "${CORVANDLE_IN_SESSION_BUS:-}" ]]; then
  # Re-enter under a private session bus; dbus-run-session stops its bus when we return.
  root=$(mktemp -d "${TMPDIR:-/tmp}/corvandle-test.XXXXXX")
  chmod 700 "$root"
  status=0
  CORVANDLE_IN_SESSION_BUS=1 CORVANDLE_TEST_ROOT="$root" \
    dbus-run-session -- "$0" "$@" || status=$?
  rm -rf "$root"
  exit "$status"
fi

root="$CORVANDLE_TEST_ROOT"
pids=()

# Services the bus starts on demand (Evolution Data Server, dconf) are children
# of the bus, not of this script. Every process still connected to the private
# bus belongs to this run: stop each by the pid the bus reports for it, and
# wait until it is gone, so that nothing outlives the run or writes into its
# folder while that is removed.
stop_bus_clients() {
  local names name pid alive
  local bus_pids=()
  names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.ListNames 2>/dev/null | sed -n 's/^ *string "\(:[^"]*\)"$/\1/p') || true
  for name in $names; do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID "string:$name" 2>/dev/null \
          | sed -n 's/^ *uint32 \([0-9]*\)$/\1/p') || true
    [[ -n "$pid" && "$pid" != "$$" ]] && bus_pids+=("$pid")
  done
  ((${#bus_pids[@]})) || return 0
  kill "${bus_pids[@]}" 2>/dev/null || true
  for _ in $(seq 1 100); do
    alive=0
    for pid in "${bus_pids[@]}"; do
      kill -0 "$pid" 2>/dev/null && alive=1
    done
    ((alive)) || return 0
    sleep 0.05
  done
  kill -KILL "${bus_pids[@]}" 2>/dev/null || true
}

cleanup() {
  local pid
  stop_bus_clients
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  if [[ -f "$root/pulse-runtime/pid" ]]; then
    kill "$(cat "$root/pulse-runtime/pid")" 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
}
trap cleanup EXIT

export HOME="$root/home"
export XDG_RUNTIME_DIR="$root/runtime"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# --- X server on a display number it picks itself ---------------------------
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$root/xvfb.log" 2>&1 &
pids+=($!)
display=""
# Generous: on a loaded machine, with other runs' servers holding the low
# display numbers, Xvfb can take many seconds to settle on one.
for _ in $(seq 1 600); do
  if read -r -t 0.1 -u "$displayfd" display && [[ -n "$display" ]]; then break; fi
  kill -0 "${pids[-1]}" 2>/dev/null || break
done
exec {displayfd}<&-
if [[ -z "$display" ]]; then
  echo "with-test-env: Xvfb did not start" >&2
  cat "$root/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

# --- keyring: unlocked before anything can ask for it (a locked one prompts) --
printf %s test-password | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$root/keyring.env" 2>"$root/keyring.log" &
pids+=($!)
for _ in $(seq 1 100); do
  if busctl --user status org.freedesktop.secrets >/dev/null 2>&1 \
     || dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
          org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.05
done

# --- PulseAudio with fixed test devices -------------------------------------
export PULSE_RUNTIME_PATH="$root/pulse-runtime"
export PULSE_STATE_PATH="$root/pulse-state"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
export PULSE_CLIENTCONFIG="$root/pulse-client.conf"
mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
chmod 700 "$PULSE_RUNTIME_PATH"
printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"
cat >"$root/test.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native
load-module module-null-sink sink_name=spk rate=48000 sink_properties=device.description=Speakers
load-module module-null-sink sink_name=micfeed rate=48000 channels=1 format=float32le sink_properties=device.description=MicFeed
load-module module-null-sink sink_name=mic2feed rate=48000 channels=1 format=float32le sink_properties=device.description=Mic2Feed
load-module module-remap-source master=micfeed.monitor source_name=mic source_properties="device.description='Test Microphone'"
load-module module-remap-source master=mic2feed.monitor source_name=mic2 source_properties="device.description='Second Test Microphone'"
suspend-sink spk 1
suspend-sink micfeed 1
suspend-sink mic2feed 1
load-module module-sine sink=micfeed frequency=880
load-module module-sine sink=mic2feed frequency=660
load-module module-sine sink=spk frequency=440
suspend-sink spk 0
suspend-sink micfeed 0
suspend-sink mic2feed 0
set-default-sink spk
set-default-source mic
PA
pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 --disallow-exit \
  --log-target=file:"$root/pulse.log" -F "$root/test.pa" 2>>"$root/pulse.log"
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-test-env: PulseAudio did not start" >&2
  cat "$root/pulse.log" >&2
  exit 1
fi

export CORVANDLE_TEST_ENV=1
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

status=0
"$@" || status=$?
exit "$status"
