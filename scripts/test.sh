#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Ends with CTest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSK_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# The Qt-free host core is also cross-compiled for Windows and run under wine.
if [ -x "$root/scripts/test-win32.sh" ]; then
  bash "$root/scripts/test-win32.sh"
fi
export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
cd "$build"
ctest --output-on-failure -j "${VOSK_JOBS:-$(nproc)}" --timeout 300
