#!/usr/bin/env bash
# Installs, only when missing, every Debian 12 package that the build, the tests and the
# run command need. Safe to run again: a machine that has everything makes no apt call.
#   --windows  also adds deb-src lines for Debian's own archive when none are there: the Windows
#              release build (scripts/build-windows.sh) builds qtbase, OpenSSL, zlib, libqrencode
#              and nlohmann-json from Debian's source packages.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-private-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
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
  nsis qt6-shader-baker qt6-shadertools-dev dpkg-dev xz-utils bzip2 patch curl xdotool imagemagick x11-utils
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive

if [ "${1:-}" = "--windows" ] && [ -z "$(apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -m1 '^Sources$')" ]; then
  # The same archives as the binary lines, for sources only.
  src_list=/etc/apt/sources.list.d/vosk-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/;p' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list 2>/dev/null | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/vosk-deb-src.list >/dev/null
  fi
  echo "install-deps: added deb-src lines; updating the package lists"
  $SUDO apt-get update -qq
fi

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
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
