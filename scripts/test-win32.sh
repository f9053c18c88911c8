#!/usr/bin/env bash
# Cross-compiles the Qt-free host core and its Win32 layer with mingw-w64, with their tests, and
# runs the test programs under wine in a private prefix. Prints a summary; non-zero on failure.
#   VOSK_WIN32_BUILD_DIR  build folder (default: <build>-win32, next to the native build)
#   VOSK_JOBS             parallel build jobs
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native_build=${VOSK_BUILD_DIR:-$root/build}
build=${VOSK_WIN32_BUILD_DIR:-${native_build%/}-win32}
jobs=${VOSK_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/vosk-ccache}
# Paths inside the tree are hashed relative to it, so clones and worktrees share one cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
toolchain=$root/cmake/mingw-w64.cmake
started=$(date +%s)

fail() {
  echo "test-win32: FAILED: $*" >&2
  exit 1
}

for tool in x86_64-w64-mingw32-g++-posix wine cmake ninja; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install-deps.sh)"
done
[ -f /usr/src/googletest/CMakeLists.txt ] || fail "googletest sources missing (package googletest)"
mkdir -p "$build"

# GoogleTest for mingw, built once from Debian's sources.
gtest_prefix=$build/googletest
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "test-win32: building GoogleTest for mingw"
  cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest_prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >"$build/googletest.log" 2>&1 &&
    cmake --build "$build/googletest-build" -j "$jobs" >>"$build/googletest.log" 2>&1 &&
    cmake --install "$build/googletest-build" >>"$build/googletest.log" 2>&1 ||
    { tail -30 "$build/googletest.log"; fail "GoogleTest build"; }
fi

# Header-only nlohmann::json from the system, without the rest of the host's /usr/include.
mkdir -p "$build/sysinclude"
ln -sfn /usr/include/nlohmann "$build/sysinclude/nlohmann"

# Every warning stops the build, so a new one can't slip into CI.
echo "test-win32: configuring and building runner/ for Windows (warnings are errors)"
cmake -S "$root" -B "$build/host" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=${VOSK_WIN32_BUILD_TYPE:-Release} \
  -DVOSK_HOST_ONLY=ON -DVOSK_BUILD_TESTS=ON \
  -DGTest_DIR="$gtest_prefix/lib/cmake/GTest" \
  -DCMAKE_CXX_FLAGS="-isystem $build/sysinclude -Werror" >"$build/configure.log" 2>&1 ||
  { tail -40 "$build/configure.log"; fail "configure"; }
cmake --build "$build/host" -j "$jobs" >"$build/build.log" 2>&1 ||
  { grep -E "error|Error|warning" "$build/build.log" | head -40; fail "build (see $build/build.log)"; }

mapfile -t programs < <(find "$build/host" -name '*_tests.exe' -type f | sort)
[ ${#programs[@]} -gt 0 ] || fail "no test programs were built"

# A private wine prefix under the build folder, set up once, quietly, without a display.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all,err+module  # keeps "library not found" import errors
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-win32: creating the wine prefix"
  wineboot -i >"$build/wineboot.log" 2>&1 || { tail -20 "$build/wineboot.log"; fail "wineboot"; }
  wineserver -w 2>/dev/null || true
fi

# No display here. The program that tests windows (created, shown, found by class and title)
# runs on wine's null graphics driver; the others keep the default, whose timing they were
# written against. The driver is picked when the server starts, so the server restarts around it.
set_graphics_driver() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$1" ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$1" /f >"$build/wine-graphics.log" 2>&1
  else
    wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >"$build/wine-graphics.log" 2>&1
  fi
  wineserver -w 2>/dev/null || true
  wineserver -p 2>/dev/null || true
}
windowed_programs=" vosk_host_platform_tests "

# One server for the whole run, so no program races a server that is just shutting down.
wineserver -p 2>/dev/null || true
# A run cut short may have left the null driver set.
if grep -q '"Graphics"="null"' "$WINEPREFIX/user.reg" 2>/dev/null; then set_graphics_driver ""; fi

status=0
summary=()
for program in "${programs[@]}"; do
  name=$(basename "$program" .exe)
  log=$build/$name.log
  windowed=0
  [[ "$windowed_programs" == *" $name "* ]] && windowed=1
  [ $windowed -eq 1 ] && set_graphics_driver null
  # Each program runs from its own folder: the code under test loads libraries beside itself.
  t0=$(date +%s)
  for attempt in 1 2; do
    (cd "$(dirname "$program")" && timeout 600 wine "$program" --gtest_brief=1 >"$log" 2>&1)
    rc=$?
    # A program that never reached GoogleTest met a wine hiccup, not a failing test: once more.
    if [ $rc -eq 0 ] || grep -q '^\[==========\]' "$log"; then break; fi
    echo "test-win32: $name did not start under wine (exit $rc), retrying"
  done
  [ $windowed -eq 1 ] && set_graphics_driver ""
  took=$(($(date +%s) - t0))
  passed=$(grep -Eo '\[  PASSED  \] [0-9]+' "$log" | grep -Eo '[0-9]+$' | tail -1)
  failed=$(grep -Eo '\[  FAILED  \] [0-9]+ test' "$log" | grep -Eo '[0-9]+' | tail -1)
  if [ $rc -ne 0 ]; then
    status=1
    summary+=("FAIL  $name (exit $rc, passed ${passed:-0}, failed ${failed:-?}, ${took} s)")
    grep -E "^\[  FAILED  \]|Failure|error|err:module" "$log" | head -40
  else
    summary+=("ok    $name (passed ${passed:-0}, ${took} s)")
  fi
done
wineserver -k 2>/dev/null || true

echo "test-win32: summary ($(($(date +%s) - started)) s)"
for line in "${summary[@]}"; do echo "  $line"; done
if [ $status -ne 0 ]; then
  echo "test-win32: FAILED (logs in $build)"
  exit 1
fi
echo "test-win32: all Windows host tests passed"
