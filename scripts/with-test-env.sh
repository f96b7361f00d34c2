#!/usr/bin/env bash
# Runs a command inside a private test environment and tears it down again:
# own HOME and XDG folders, own session bus, own X server, own unlocked keyring
# and own sound server with fixed test devices. Nothing is shared with the
# machine's own display, sound server or keyring, so two runs can go side by
# side. Every service is started here and stopped by its pid, also when the
# command fails or the run is interrupted; the command's exit status is the
# script's.
#
#   scripts/with-test-env.sh COMMAND [ARGS...]
#
# CORVANDLE_TEST_SOUND_SERVER picks the sound server the clients talk to
# through libpulse: "pulseaudio" (the default) or "pipewire" (PipeWire with
# WirePlumber and pipewire-pulse, as on most desktops). The tests see the
# choice in the same variable.
#
# Test devices (names are what the tests look for), the same on both servers:
#   sink   "spk"     the speakers, the default sink; a 440 Hz tone plays into it
#   source "mic"     the default source, a smooth 880 Hz test microphone
#   source "mic2"    a second test microphone, 660 Hz
#
# Started from inside a desktop session, the run still touches nothing of it
# and sees the same as anywhere else: of the caller's environment only what
# finds and runs the tools and what steers the tests is passed on (the list
# below); the session's display, bus, sound server, desktop, theme, language,
# browser and the like are not. A variable a command needs goes through the
# command itself: `scripts/with-test-env.sh env QT_LOGGING_RULES=... ctest`.
set -euo pipefail

for name in $(compgen -e); do
  case "$name" in
    PATH | TERM | TMPDIR | USER | LOGNAME | SHELL) ;;
    CORVANDLE_* | ASAN_OPTIONS | UBSAN_OPTIONS | TSAN_OPTIONS | LSAN_OPTIONS | CTEST_* | GTEST_*) ;;
    *) unset "$name" 2>/dev/null || true ;;
  esac
done
export LANG=C.UTF-8

here=$(cd "$(dirname "$0")" && pwd)
sound_server="${CORVANDLE_TEST_SOUND_SERVER:-pulseaudio}"
if [[ "$sound_server" != pulseaudio && "$sound_server" != pipewire ]]; then
  echo "with-test-env: CORVANDLE_TEST_SOUND_SERVER must be pulseaudio or pipewire" >&2
  exit 2
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/corvandle-test.XXXXXX")
chmod 700 "$root"
pids=()
# Whether pid $1 is still a child of this script: a service that died early
# was reaped, and its number may belong to someone else by now.
ours() {
  [[ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" == "$$" ]]
}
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

# Stops what was started, newest first (the bus, started first, last of all,
# after the services it started), and removes the folder. Never changes the
# exit status it was called with.
cleanup() {
  local status=$?
  set +e
  trap - EXIT INT TERM HUP
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    ((i == 0)) && stop_bus_clients
    ours "${pids[i]}" && kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$root" 2>/dev/null
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

fail() {
  echo "with-test-env: $1" >&2
  [[ -s "${2:-}" ]] && cat "$2" >&2
  exit 1
}

# Polls up to ~60 s for `"$@"` to succeed while the last started service lives:
# under a loaded machine's full test run a service can take tens of seconds.
wait_for() {
  local _
  for _ in $(seq 1 1200); do
    "$@" >/dev/null 2>&1 && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

export HOME="$root/home"
export XDG_RUNTIME_DIR="$root/runtime"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_STATE_HOME="$root/state"
# The machine's installed data and settings (fonts, icons, schemas): the XDG
# Base Directory defaults.
export XDG_DATA_DIRS=/usr/local/share/:/usr/share/
export XDG_CONFIG_DIRS=/etc/xdg
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# --- session bus -------------------------------------------------------------
# Started after the folders above are set, so the services it activates get
# the private HOME and XDG folders too. Its socket is not at the well-known
# $XDG_RUNTIME_DIR/bus: only what is given its address joins it (a private
# sound server that a test starts stays off it).
# It starts on demand only the services the tests use: Evolution Data Server
# (the calendars) and dconf (the settings it writes), from a service folder of
# its own. The machine's service folders are not read: a notification server,
# a portal or any other daemon installed there would otherwise answer in place
# of a test's own stand-in. The keyring is started below, not on demand.
mkdir "$root/bus-services"
for service in /usr/share/dbus-1/services/org.gnome.evolution.dataserver.*.service \
  /usr/share/dbus-1/services/ca.desrt.dconf.service; do
  [[ -e "$service" ]] && cp "$service" "$root/bus-services/"
done
# As the desktop's own session bus, less its service folders and the
# machine's local additions; the limits are that bus's too.
cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$root/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$root/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
CONF
dbus-daemon --config-file="$root/bus.conf" --nofork --nopidfile \
  --print-address=1 >"$root/bus.address" 2>"$root/bus.log" &
pids+=($!)
wait_for test -s "$root/bus.address" || fail "the session bus did not start" "$root/bus.log"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$root/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# --- X server on a display number it picks itself ---------------------------
# Xvfb writes the number it picked and a newline to its -displayfd once it
# listens. It can still lose that number to another X server starting at the
# same moment on this machine, and then exits: an exit before it reported a
# display number is tried again with a fresh server.
# The number goes to a file, read only as a whole line: a read that gives up
# halfway (a timeout on a busy machine) would lose what it had taken.
display=""
display_reported() {
  local line
  IFS= read -r line <"$root/xvfb.display" || return 1
  [[ "$line" =~ ^[0-9]+$ ]] && display="$line"
}
for attempt in 1 2 3 4 5; do
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$root/xvfb.display" >"$root/xvfb.log" 2>&1 &
  pids+=($!)
  # On a loaded machine, with other runs' servers holding the low display
  # numbers, Xvfb can take many seconds to settle on one.
  wait_for display_reported && break
  # Still running without a number after a minute: no retry helps.
  kill -0 "${pids[-1]}" 2>/dev/null && break
  wait "${pids[-1]}" 2>/dev/null
  unset 'pids[-1]'
  echo "with-test-env: Xvfb exited before it had a display (attempt $attempt)" >&2
done
[[ -n "$display" ]] || fail "Xvfb did not start" "$root/xvfb.log"
export DISPLAY=":$display"

# --- keyring: unlocked before anything can ask for it (a locked one prompts) --
printf %s test-password | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$root/keyring.env" 2>"$root/keyring.log" &
pids+=($!)
keyring_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q 'boolean true'
}
wait_for keyring_ready || fail "the keyring did not come up" "$root/keyring.log"

# --- sound server with fixed test devices -------------------------------------
export PULSE_CLIENTCONFIG="$root/pulse-client.conf"
printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"
"$here/test-sound-server.sh" "$sound_server" "$root/sound" \
  "load-module module-null-sink sink_name=spk rate=48000 sink_properties=device.description=Speakers" \
  "load-module module-null-sink sink_name=micfeed rate=48000 channels=1 format=float32le sink_properties=device.description=MicFeed" \
  "load-module module-null-sink sink_name=mic2feed rate=48000 channels=1 format=float32le sink_properties=device.description=Mic2Feed" \
  "load-module module-remap-source master=micfeed.monitor source_name=mic channels=1 source_properties=\"device.description='Test Microphone'\"" \
  "load-module module-remap-source master=mic2feed.monitor source_name=mic2 channels=1 source_properties=\"device.description='Second Test Microphone'\"" \
  "tone micfeed 880" \
  "tone mic2feed 660" \
  "tone spk 440" \
  "set-default-sink spk" \
  "set-default-source mic" \
  >"$root/sound.address" 2>"$root/sound.log" &
pids+=($!)
wait_for grep -q '^server ' "$root/sound.address" || fail "the $sound_server sound server did not start" "$root/sound.log"
PULSE_SERVER=$(sed -n 's/^server //p' "$root/sound.address")
export PULSE_SERVER
export CORVANDLE_TEST_SOUND_SERVER="$sound_server"

export CORVANDLE_TEST_ENV=1
export QT_QPA_PLATFORM=offscreen

# In the background, so that a signal stops the run at once (the traps run
# only between commands); it keeps our standard input.
"$@" <&0 &
pids+=($!)
status=0
wait "${pids[-1]}" || status=$?
unset 'pids[-1]'
exit "$status"
