#!/usr/bin/env bash
# Installs, only when missing, every Debian 12 package that the build, the tests and the
# run command need. Safe to run again: a machine that has everything makes no apt call.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-qttest qt6-qpa-plugins qt6-svg-dev
  qml6-module-qtqml qml6-module-qtqml-models qt6-httpserver-dev qt6-websockets-dev qml6-module-qtquick-dialogs
  qcoro-qt6-dev
  libssl-dev nlohmann-json3-dev zlib1g-dev libqrencode-dev
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  iso-flags-svg librsvg2-bin
  xvfb xauth fonts-noto-cjk fonts-dejavu-core fonts-material-design-icons-iconfont
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
