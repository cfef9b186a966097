#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through CTest, inside a private D-Bus
# session with an unlocked keyring and temporary home and XDG folders, so nothing touches the real user's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel

scratch=$(mktemp -d /tmp/tavrilon-ci-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
export XDG_CACHE_HOME="$scratch/home/.cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

jobs=${TAVRILON_TEST_JOBS:-$(nproc)}
dbus-run-session -- bash -c '
  eval "$(printf tavrilon | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL TAVRILON_SECRET_SERVICE_REQUIRED=1
  exec ctest --test-dir "$0" --output-on-failure --timeout 180 -j "$1" "${@:2}"
' "$root/build" "$jobs" "$@"
