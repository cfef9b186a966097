#!/usr/bin/env bash
# Runs a test program in a D-Bus session of its own, with a gnome-keyring of its own (unlocked with the
# password "tavrilon", its files in a fresh folder): the program may lock that keyring without disturbing the
# tests that run beside it on the shared one.
set -euo pipefail
scratch=$(mktemp -d /tmp/tavrilon-keyring-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime"
unset GNOME_KEYRING_CONTROL DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- bash -c '
  eval "$(printf tavrilon | gnome-keyring-daemon --unlock --components=secrets)"
  export TAVRILON_PRIVATE_KEYRING=1
  "$@"
' private-keyring "$@"
