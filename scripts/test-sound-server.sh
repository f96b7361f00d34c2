#!/usr/bin/env bash
# Runs a private sound server for tests in the foreground, until it is sent
# SIGTERM or SIGINT or the process that started it goes away; then it stops
# everything it started by pid.
#
#   scripts/test-sound-server.sh pulseaudio|pipewire FOLDER [LINE...]
#
# FOLDER (created, 0700) holds the server's sockets, state and logs. The
# server starts with no device at all; each LINE sets up one, in this order,
# the same way on both servers:
#   load-module MODULE [ARGUMENTS]   e.g. "load-module module-null-sink sink_name=spk"
#   set-default-sink NAME / set-default-source NAME
#   tone SINK HZ                     a steady sine tone played into SINK
# Once every line has taken effect (defaults included) it prints one line,
# "server unix:PATH", the address for PULSE_SERVER or `pactl -s`.
#
# pulseaudio: one daemon, its devices from a start-up script; tones come from
#   module-sine.
# pipewire:   pipewire + wireplumber (kept off any sound card and bus) +
#   pipewire-pulse without its dummy output; devices through pactl; tones
#   from sox through pacat, since pipewire-pulse has no module-sine.
set -euo pipefail

if (($# < 2)) || [[ "$1" != pulseaudio && "$1" != pipewire ]]; then
  echo "usage: $0 pulseaudio|pipewire FOLDER [LINE...]" >&2
  exit 2
fi
kind="$1"
folder="$2"
shift 2
lines=("$@")

mkdir -p "$folder"
chmod 700 "$folder"
folder=$(cd "$folder" && pwd)

# Started by something that has already exited (parent 1), only a signal stops it.
parent=$PPID
pids=()
nap=""
# Whether pid $1 is still a child of this script (not a reused number).
ours() {
  [[ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" == "$$" ]]
}
stop() {
  local status=$?
  set +e
  trap - EXIT INT TERM HUP
  local pid
  for pid in "${pids[@]}" $nap; do
    ours "$pid" && kill "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}" $nap; do
    wait "$pid" 2>/dev/null
  done
  exit "$status"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

fail() {
  echo "test-sound-server: $*" >&2
  local log
  for log in "$folder"/*.log; do
    [[ -s "$log" ]] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

# The daemons are nobody's display or bus clients.
unset DISPLAY DBUS_SESSION_BUS_ADDRESS PIPEWIRE_REMOTE PULSE_SINK PULSE_SOURCE

# Waits up to ~20 s for `"$@"` to succeed while the daemons are alive.
wait_for() {
  local _ pid
  for _ in $(seq 1 400); do
    "$@" >/dev/null 2>&1 && return 0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || return 1
    done
    sleep 0.05
  done
  return 1
}

# The sinks that tones play into, and the defaults to wait for.
tone_sinks=()
default_sink=""
default_source=""
for line in "${lines[@]}"; do
  read -r command first rest <<<"$line"
  case "$command" in
    tone) tone_sinks+=("$first") ;;
    set-default-sink) default_sink="$first" ;;
    set-default-source) default_source="$first" ;;
    load-module) ;;
    *) echo "test-sound-server: unknown line: $line" >&2; exit 2 ;;
  esac
done

# Whether the server lists $2 among its $1 (sinks, sources or modules).
listed() {
  local names
  names=$(pactl list short "$1" | cut -f2) || return 1
  grep -qxF "$2" <<<"$names"
}

defaults_applied() {
  local info
  info=$(pactl info) || return 1
  [[ -z "$default_sink" ]] || grep -qx "Default Sink: $default_sink" <<<"$info" || return 1
  [[ -z "$default_source" ]] || grep -qx "Default Source: $default_source" <<<"$info" || return 1
}

if [[ "$kind" == pulseaudio ]]; then
  export XDG_RUNTIME_DIR="$folder/runtime"
  export PULSE_RUNTIME_PATH="$folder/runtime"
  export PULSE_STATE_PATH="$folder/state"
  export PULSE_SERVER="unix:$folder/native"
  mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
  chmod 700 "$PULSE_RUNTIME_PATH"
  {
    echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$folder/native"
    for line in "${lines[@]}"; do
      [[ "$line" == tone\ * ]] || echo "$line"
    done
    # A fresh null sink renders ahead of time, so a recorder on its monitor
    # would hear nothing for ~2 s: attach the tones to suspended sinks.
    for sink in "${tone_sinks[@]}"; do echo "suspend-sink $sink 1"; done
    for line in "${lines[@]}"; do
      read -r command first rest <<<"$line"
      [[ "$command" == tone ]] && echo "load-module module-sine sink=$first frequency=$rest"
    done
    for sink in "${tone_sinks[@]}"; do echo "suspend-sink $sink 0"; done
  } >"$folder/server.pa"
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$folder/pulseaudio.log" -F "$folder/server.pa" 2>>"$folder/pulseaudio.log" &
  pids+=($!)
  # The start-up script runs before the first client is served.
  wait_for pactl info || fail "PulseAudio did not start"
  wait_for defaults_applied || fail "the default devices were not set"
else
  export XDG_RUNTIME_DIR="$folder/runtime"
  export PIPEWIRE_RUNTIME_DIR="$XDG_RUNTIME_DIR"
  export XDG_STATE_HOME="$folder/state"
  export XDG_CONFIG_HOME="$folder/config"
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME" "$XDG_CONFIG_HOME/wireplumber/main.lua.d" \
    "$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d"
  chmod 700 "$XDG_RUNTIME_DIR"
  # Never a real card, camera or bluetooth device, and no bus needed; sorts
  # after the packaged defaults and before they are enabled.
  cat >"$XDG_CONFIG_HOME/wireplumber/main.lua.d/51-headless.lua" <<'LUA'
alsa_monitor.enabled = false
alsa_monitor.properties["alsa.reserve"] = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
LUA
  echo 'bluez_monitor.enabled = false' >"$XDG_CONFIG_HOME/wireplumber/bluetooth.lua.d/51-headless.lua"

  pipewire >"$folder/pipewire.log" 2>&1 &
  pids+=($!)
  wait_for test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start"
  wireplumber >"$folder/wireplumber.log" 2>&1 &
  pids+=($!)
  pipewire-pulse >"$folder/pipewire-pulse.log" 2>&1 &
  pids+=($!)
  wait_for pactl info || fail "pipewire-pulse did not start"
  # pipewire-pulse adds a dummy output ("auto_null") a moment after it finds
  # no sink, and so has a source too: a server without a device is a stable
  # state only without it, as on the PulseAudio daemon above.
  wait_for listed modules module-always-sink || fail "pipewire-pulse did not load module-always-sink"
  pactl unload-module module-always-sink || fail "cannot unload module-always-sink"
  no_dummy_output() {
    local sinks
    sinks=$(pactl list short sinks | cut -f2) || return 1
    ! grep -qxF auto_null <<<"$sinks"
  }
  wait_for no_dummy_output || fail "the dummy output stayed"
  # WirePlumber keeps the defaults in its "default" metadata, published a
  # moment after it starts; until then pipewire-pulse refuses to set one.
  default_metadata() {
    local found
    found=$(pw-metadata -n default) || return 1
    grep -q '^Found "default" metadata' <<<"$found"
  }

  tone=0
  for line in "${lines[@]}"; do
    read -r command first rest <<<"$line"
    case "$command" in
      load-module)
        # pactl hands everything after the module name to the server as one
        # argument string, so quoted values arrive as written.
        pactl load-module "$first" ${rest:+"$rest"} >/dev/null || fail "cannot run: $line"
        ;;
      set-default-sink | set-default-source)
        # Refused with "Not supported" before the metadata is there, and with
        # "No such entity" for a device pipewire-pulse does not list yet.
        wait_for default_metadata || fail "WirePlumber published no default devices"
        devices=sinks
        if [[ "$command" == set-default-source ]]; then devices=sources; fi
        wait_for listed "$devices" "$first" || fail "no such device: $line"
        pactl "$command" "$first" || fail "cannot run: $line"
        ;;
      tone)
        fifo="$folder/tone-$tone"
        tone=$((tone + 1))
        mkfifo "$fifo"
        # sox writes to its standard output (then it stops on SIGTERM).
        sox -q -n -t raw -r 48000 -e floating-point -b 32 -c 1 - synth 0 sine "$rest" vol 0.5 >"$fifo" &
        pids+=($!)
        pacat --playback --raw --format=float32le --rate=48000 --channels=1 --latency-msec=20 \
          --device="$first" <"$fifo" 2>>"$folder/tones.log" &
        pids+=($!)
        ;;
    esac
  done
  # WirePlumber applies defaults a moment later.
  wait_for defaults_applied || fail "the default devices were not set"
fi

echo "server $PULSE_SERVER"

# Serve until told to stop, or until whoever started us has gone.
while kill -0 "$parent" 2>/dev/null; do
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || fail "a sound server process exited"
  done
  sleep 0.5 &
  nap=$!
  wait "$nap" || true
  nap=""
done
