#!/usr/bin/env bash
# Builds the Windows client with mingw-w64: VoskVPN.exe, voskapp.dll and the stand-in core
# libvosk.dll, against Qt and the other libraries cross-compiled once into a cache
# (scripts/build-windows-deps.sh), then gathers everything the program loads into
# dist/VoskVPN-<version>-win64/ and makes the NSIS installer dist/VoskVPN-<version>-win64-setup.exe.
#   VOSK_WIN_BUILD_DIR    the cross build (default: build-windows/)
#   VOSK_BUILD_DIR        the native build whose build-time tools the cross build runs (default: build/)
#   VOSK_DIST_DIR         where the folder and the installer go (default: dist/)
#   VOSK_JOBS             parallel compile jobs for the client (default 3)
#   VOSK_WIN_DEPS_DIR, VOSK_THIRD_PARTY_DIR, VOSK_DEPS_JOBS: see scripts/build-windows-deps.sh
# Extra arguments go to the cross build's CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSK_WIN_BUILD_DIR:-$root/build-windows}
native=${VOSK_BUILD_DIR:-$root/build}
dist=${VOSK_DIST_DIR:-$root/dist}
jobs=${VOSK_JOBS:-3}
started=$(date +%s)
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/vosk-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

say() { echo "build-windows: $*" >&2; }
fail() {
  echo "build-windows: FAILED: $*" >&2
  exit 1
}

bash "$root/scripts/install-deps.sh" --windows >&2

prefix=$(bash "$root/scripts/build-windows-deps.sh" | tail -1)
[ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] || fail "no cross-compiled Qt in $prefix"
deps_done=$(date +%s)

# The build-time tools (artwork rendered from the sources) run natively.
say "building the native build-time tools in $native"
if [ -f "$native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$native" >/dev/null
else
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=${VOSK_BUILD_TYPE:-RelWithDebInfo} >/dev/null
fi
cmake --build "$native" -j "$jobs" --target vosk_build_tools >&2

say "configuring the Windows build in $build"
# pkg-config sees the cache's libraries only, never the Linux host's.
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64-release.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVOSK_BUILD_TESTS=OFF -DVOSK_SIMULATORS=core \
  -DVOSK_HOST_TOOLS_DIR="$native/tools" "$@" >"$build/configure.log" 2>&1 ||
  { tail -40 "$build/configure.log"; fail "configure (log: $build/configure.log)"; }
say "building VoskVPN.exe, voskapp.dll and libvosk.dll"
cmake --build "$build" -j "$jobs" --target VoskVPN voskapp vosk_sim_core

version=$(sed -n 's/^#define VOSK_VERSION_TEXT "\(.*\)"/\1/p' "$build/generated/vosk_version.h")
file_version=$(sed -n 's/^#define VOSK_FILE_VERSION_TEXT "\(.*\)"/\1/p' "$build/generated/vosk_version.h")
[ -n "$version" ] || fail "no version in $build/generated/vosk_version.h"
python3 "$root/packaging/windows/check_resources.py" "$build/bin/VoskVPN.exe" "$file_version" >&2 ||
  fail "the program's resources"
name=VoskVPN-$version-win64
say "collecting $dist/$name"
python3 "$root/packaging/windows/collect.py" --build "$build" --prefix "$prefix" --out "$dist/$name" \
  --qml-root "$root/app" --qml-root "$root/runner" --nsis-list "$build/installer-files.nsh" >&2 ||
  fail "collecting the program's folder"

say "making the installer"
makensis -V2 -INPUTCHARSET UTF8 -NOCD -DVERSION="$version" -DFILE_VERSION="$file_version" \
  -DFILES_NSH="$build/installer-files.nsh" -DOUT_FILE="$dist/$name-setup.exe" -DROOT="$root" "$root/packaging/windows/installer.nsi" >&2 ||
  fail "makensis"

say "done in $(($(date +%s) - started)) s (libraries $((deps_done - started)) s)"
echo "$dist/$name"
