#!/usr/bin/env bash
# Installs the Debian 12 packages Tavrilon needs to build, run and test.
# Quick when everything is already present: apt is not touched at all then.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config libgtest-dev libbenchmark-dev qt6-base-dev qt6-base-dev-tools
  qt6-declarative-dev qt6-declarative-dev-tools qcoro-qt6-dev qt6-qpa-plugins
  qt6-qmllint-plugins qt6-translations-l10n qml6-module-qtqml qml6-module-qtqml-models
  qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qttest
  libsecret-1-dev libicu-dev tzdata fonts-dejavu-core dbus gnome-keyring libsecret-tools
  xvfb xauth xdotool x11-utils libx11-dev libxcb1-dev libxcb-keysyms1-dev libxss-dev libxkbcommon-dev
  qt6-svg-dev clang-format bootstrap-icons libcanberra-dev sound-theme-freedesktop libglib2.0-dev
  at-spi2-core gsettings-desktop-schemas
  openbox xcompmgr trayer
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Instalando paquetes: ${missing[*]}"
# As root apt-get runs directly (a bare container has no sudo); anyone else needs sudo.
run=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Faltan paquetes y sudo no está instalado: ejecuta este script como root." >&2
    exit 1
  fi
  run=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
