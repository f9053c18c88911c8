#!/usr/bin/env bash
# Cross-compiles the Windows client's third-party libraries with Debian's mingw-w64 toolchain
# (posix threads) into a cache folder outside the tree, once: Qt 6.4.2 (qtbase, qtsvg,
# qtdeclarative), QCoro, OpenSSL 3, zlib, libqrencode and nlohmann-json. Each library is keyed by
# its source version, its recipe and the keys of what it builds on; a library whose key is
# unchanged is not built again. Prints the install prefix on its last line.
#   VOSK_WIN_DEPS_DIR      the cache (default: ${XDG_CACHE_HOME:-$HOME/.cache}/vosk-win64-deps)
#   VOSK_THIRD_PARTY_DIR   upstream archives Debian's archive does not serve, with SHA256SUMS
#                          (default: ../shared/third_party beside the main checkout)
#   VOSK_DEPS_JOBS         parallel compile jobs (default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VOSK_WIN_DEPS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vosk-win64-deps}
jobs=${VOSK_DEPS_JOBS:-4}
prefix=$cache/prefix
stamps=$cache/stamps
srcdir=$cache/src
work=$cache/work
logs=$cache/logs
host_qt_cmake=/usr/lib/x86_64-linux-gnu/cmake
triplet=x86_64-w64-mingw32

say() { echo "win-deps: $*" >&2; }
fail() {
  echo "win-deps: FAILED: $*" >&2
  exit 1
}

third_party=${VOSK_THIRD_PARTY_DIR:-}
if [ -z "$third_party" ]; then
  third_party=$root/../shared/third_party
  if [ ! -d "$third_party" ]; then
    # A worktree sits elsewhere; the shared folder is beside the main checkout.
    common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
    [ -n "$common" ] && third_party=$(dirname "$common")/../shared/third_party
  fi
fi

for tool in $triplet-gcc-posix $triplet-g++-posix $triplet-windres cmake ninja dpkg-source apt-get make perl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install-deps-windows.sh)"
done
[ -x /usr/lib/qt6/bin/qsb ] || command -v qsb >/dev/null || fail "qsb is missing (package qt6-shader-baker)"
[ -f $host_qt_cmake/Qt6HostInfo/Qt6HostInfoConfig.cmake ] || fail "Debian's host Qt is missing"

mkdir -p "$prefix" "$stamps" "$srcdir" "$work" "$logs"
exec 9>"$cache/.lock"
flock -n 9 || { say "waiting for another build of this cache"; flock 9; }

# Qt records the toolchain file it was built with, so it lives in the cache, not in a checkout.
toolchain=$cache/toolchain-mingw-w64.cmake
cat >"$toolchain.new" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
# Only the mingw sysroot and the cache: no library of the Linux host leaks into a Windows build.
set(CMAKE_FIND_ROOT_PATH /usr/$triplet $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
if ! cmp -s "$toolchain.new" "$toolchain"; then mv "$toolchain.new" "$toolchain"; else rm "$toolchain.new"; fi
toolchain_key=$(sha256sum "$toolchain" | cut -c1-16)
compiler_key=$($triplet-g++-posix -dumpfullversion)-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo unknown)

hash_of() { printf '%s' "$*" | sha256sum | cut -c1-16; }
is_current() { [ -f "$stamps/$1" ] && [ "$(cat "$stamps/$1")" = "$2" ]; }
mark_done() { echo "$2" >"$stamps/$1"; }

# Runs one step of a library's build with its output in that library's log.
run_logged() {
  local name=$1
  shift
  if ! "$@" >>"$logs/$name.log" 2>&1; then
    tail -40 "$logs/$name.log" >&2
    fail "$name: $* (log: $logs/$name.log)"
  fi
}

# Debian source packages: the newest version the archive still serves, else an older one it
# lists; falls back to the upstream tarball alone (checked against the .dsc's digest) when only
# Debian's packaging part is missing. Sets SRC_VERSION and SRC_TREE (an unpacked tree in $work).
debian_source() {
  local pkg=$1 ver dsc files ok f
  mapfile -t versions < <(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/{print $2}' | sort -u | sort -rV)
  [ ${#versions[@]} -gt 0 ] || fail "no source package $pkg: add deb-src lines (scripts/install-deps-windows.sh)"
  for ver in "${versions[@]}"; do
    dsc=$srcdir/${pkg}_${ver#*:}.dsc
    if [ ! -f "$dsc" ] || ! verify_dsc_files "$dsc"; then
      (cd "$srcdir" && apt-get source --download-only "$pkg=$ver" >>"$logs/download.log" 2>&1) || true
    fi
    if [ -f "$dsc" ] && verify_dsc_files "$dsc"; then
      SRC_VERSION=$ver
      rm -rf "$work/$pkg"
      mkdir -p "$work/$pkg"
      run_logged download dpkg-source --no-check -x "$dsc" "$work/$pkg/tree"
      SRC_TREE=$work/$pkg/tree
      return 0
    fi
  done
  # The archive may serve a version's upstream tarball but not Debian's part of it.
  for ver in "${versions[@]}"; do
    local upstream=${ver#*:}
    upstream=${upstream%-*}
    local sum
    sum=$(apt-cache showsrc "$pkg" 2>/dev/null | awk -v u="${pkg}_${upstream}.orig.tar" \
      '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s && index($3,u)==1 {print $1" "$3; exit}')
    [ -n "$sum" ] || continue
    f=${sum#* }
    [ -f "$srcdir/$f" ] || (cd "$srcdir" && apt-get source --download-only "$pkg=$ver" >>"$logs/download.log" 2>&1) || true
    if [ -f "$srcdir/$f" ] && (cd "$srcdir" && echo "${sum%% *}  $f" | sha256sum -c --quiet - >/dev/null 2>&1); then
      SRC_VERSION="$upstream (upstream)"
      rm -rf "$work/$pkg"
      mkdir -p "$work/$pkg/x"
      run_logged download tar -xf "$srcdir/$f" -C "$work/$pkg/x"
      SRC_TREE=$(find "$work/$pkg/x" -mindepth 1 -maxdepth 1 -type d | head -1)
      return 0
    fi
  done
  fail "the archive serves no complete source of $pkg"
}

# Checks every file a .dsc lists against its SHA256 digest.
verify_dsc_files() {
  local dsc=$1 dir
  dir=$(dirname "$dsc")
  awk '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s && NF==3 {print $1"  "$3}' "$dsc" >"$dsc.sums" || return 1
  [ -s "$dsc.sums" ] || return 1
  (cd "$dir" && sha256sum -c --quiet "$dsc.sums" >/dev/null 2>&1)
}

# The version apt would use without downloading anything: the newest one whose files are here
# and complete, else the newest listed. Keys must be known before a download is tried.
debian_version() {
  local pkg=$1 ver
  mapfile -t versions < <(apt-cache showsrc "$pkg" 2>/dev/null | awk '/^Version:/{print $2}' | sort -u | sort -rV)
  for ver in "${versions[@]}"; do
    local dsc=$srcdir/${pkg}_${ver#*:}.dsc
    if [ -f "$dsc" ] && verify_dsc_files "$dsc"; then
      echo "$ver"
      return
    fi
  done
  for ver in "${versions[@]}"; do
    local upstream=${ver#*:}
    upstream=${upstream%-*}
    if compgen -G "$srcdir/${pkg}_${upstream}.orig.tar.*" >/dev/null; then
      echo "$upstream (upstream)"
      return
    fi
  done
  echo "${versions[0]:-missing}"
}

# Starts a library's build from its Debian source: a fresh log, a line for the user, the
# source unpacked (SRC_TREE, SRC_VERSION) and its start time in STARTED.
begin_debian_build() {
  local name=$1 pkg=$2 note=$3
  STARTED=$(date +%s)
  : >"$logs/$name.log"
  say "$name: building$note"
  debian_source "$pkg"
}

# An upstream archive from the third-party folder, checked against its SHA256SUMS.
third_party_source() {
  local file=$1 name=$2
  [ -f "$third_party/$file" ] || fail "$third_party/$file is missing (set VOSK_THIRD_PARTY_DIR)"
  (cd "$third_party" && grep -E "[[:space:]]\*?$file\$" SHA256SUMS | sha256sum -c --quiet - >/dev/null 2>&1) ||
    fail "$third_party/$file does not match its SHA256SUMS entry"
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  run_logged "$name" tar -xf "$third_party/$file" -C "$work/$name"
  SRC_TREE=$(find "$work/$name" -mindepth 1 -maxdepth 1 -type d | head -1)
}

third_party_digest() {
  grep -E "[[:space:]]\*?$1\$" "$third_party/SHA256SUMS" 2>/dev/null | cut -c1-16 || echo missing
}

# A long build stopped half-way (a closed session, a reboot) goes on where it stopped when its
# configured tree is still there for the same key.
resumable() {
  [ -f "$work/$1/.key" ] && [ "$(cat "$work/$1/.key")" = "$2" ] && [ -f "$work/$1/build/build.ninja" ]
}

finish() {
  local name=$1 key=$2 started=$3 dir=${4:-$1}
  mark_done "$name" "$key"
  rm -rf "${work:?}/$dir"
  say "$name done in $(($(date +%s) - started)) s"
}

cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
qt_toolchain=$prefix/lib/cmake/Qt6/qt.toolchain.cmake

all_started=$(date +%s)

# zlib: Debian's source has no win32 makefile and its configure refuses mingw, so its sources
# are compiled directly into a static library (Qt and the application link it in).
zlib_key="zlib|$(debian_version zlib)|r1|$compiler_key"
if ! is_current zlib "$zlib_key"; then
  begin_debian_build zlib zlib ""
  zlib_key="zlib|$SRC_VERSION|r1|$compiler_key"
  mkdir -p "$work/zlib/obj"
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees trees uncompr zutil; do
    run_logged zlib $triplet-gcc-posix -O2 -DNDEBUG -D_LARGEFILE64_SOURCE=1 -c "$SRC_TREE/$c.c" -o "$work/zlib/obj/$c.o"
  done
  mkdir -p "$prefix/lib" "$prefix/include" "$prefix/lib/pkgconfig"
  rm -f "$prefix/lib/libz.a"
  run_logged zlib $triplet-ar rcs "$prefix/lib/libz.a" "$work"/zlib/obj/*.o
  cp "$SRC_TREE/zlib.h" "$SRC_TREE/zconf.h" "$prefix/include/"
  ver=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$SRC_TREE/zlib.h")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$prefix" "$ver" >"$prefix/lib/pkgconfig/zlib.pc"
  finish zlib "$zlib_key" "$STARTED"
fi

# OpenSSL 3: shared, loaded at run time by Qt's TLS backend and linked by the application.
openssl_key="openssl|$(debian_version openssl)|r1|$compiler_key"
if ! is_current openssl "$openssl_key"; then
  begin_debian_build openssl openssl " (about 8 minutes)"
  openssl_key="openssl|$SRC_VERSION|r1|$compiler_key"
  (
    cd "$SRC_TREE"
    run_logged openssl env CC=gcc-posix CXX=g++-posix ./Configure mingw64 --cross-compile-prefix=$triplet- \
      shared no-tests --prefix="$prefix" --libdir=lib --openssldir="$prefix/ssl"
    run_logged openssl make -j"$jobs"
    run_logged openssl make install_sw
  )
  finish openssl "$openssl_key" "$STARTED"
fi

# libqrencode, static: the application draws its QR codes with it.
qrencode_key="qrencode|$(debian_version qrencode)|r1|$compiler_key|$toolchain_key"
if ! is_current qrencode "$qrencode_key"; then
  begin_debian_build qrencode qrencode ""
  qrencode_key="qrencode|$SRC_VERSION|r1|$compiler_key|$toolchain_key"
  run_logged qrencode cmake -S "$SRC_TREE" -B "$work/qrencode/build" "${cmake_common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=OFF -DWITH_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_Iconv=ON
  run_logged qrencode cmake --build "$work/qrencode/build" -j "$jobs"
  run_logged qrencode cmake --install "$work/qrencode/build"
  finish qrencode "$qrencode_key" "$STARTED"
fi

# nlohmann-json: headers and its CMake package.
json_key="nlohmann-json3|$(debian_version nlohmann-json3)|r1|$toolchain_key"
if ! is_current nlohmann-json3 "$json_key"; then
  begin_debian_build nlohmann-json3 nlohmann-json3 ""
  json_key="nlohmann-json3|$SRC_VERSION|r1|$toolchain_key"
  run_logged nlohmann-json3 cmake -S "$SRC_TREE" -B "$work/nlohmann-json3/build" "${cmake_common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DJSON_BuildTests=OFF -DJSON_Install=ON -DJSON_MultipleHeaders=ON
  run_logged nlohmann-json3 cmake --build "$work/nlohmann-json3/build"
  run_logged nlohmann-json3 cmake --install "$work/nlohmann-json3/build"
  finish nlohmann-json3 "$json_key" "$STARTED"
fi

# qtbase from Debian's source with Debian's patches. Debian's host Qt of the same release serves
# as QT_HOST_PATH (moc, rcc, uic, ...). pkg-config is off so no Linux library leaks in; TLS is
# schannel plus OpenSSL loaded at run time. direct2d stays (the print-support DLL needs it);
# only its 1.1 paint engine goes. Our patches (packaging/windows/qtbase-*.patch) go on top.
qtbase_patches=("$root"/packaging/windows/qtbase-*.patch)
qtbase_patch_key=$(cat "${qtbase_patches[@]}" | sha256sum | cut -c1-16)
qtbase_key="qtbase|$(debian_version qt6-base)|r1|$compiler_key|$toolchain_key|$qtbase_patch_key|$zlib_key"
if ! is_current qtbase "$qtbase_key"; then
  t=$(date +%s)
  if resumable qt6-base "$qtbase_key"; then
    say "qtbase: resuming an interrupted build"
  else
    begin_debian_build qtbase qt6-base " (about 45 minutes at 4 jobs)"
    qtbase_key="qtbase|$SRC_VERSION|r1|$compiler_key|$toolchain_key|$qtbase_patch_key|$zlib_key"
    for p in "${qtbase_patches[@]}"; do
      run_logged qtbase patch -d "$SRC_TREE" -p1 -i "$p"
    done
    run_logged qtbase cmake -S "$SRC_TREE" -B "$work/qt6-base/build" "${cmake_common[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=$host_qt_cmake \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_SHARED_LIBS=ON \
      -DFEATURE_pkg_config=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF \
      -DFEATURE_system_zlib=ON -DZLIB_ROOT="$prefix" \
      -DFEATURE_openssl=ON -DFEATURE_openssl_runtime=ON -DFEATURE_openssl_linked=OFF -DOPENSSL_ROOT_DIR="$prefix" \
      -DFEATURE_schannel=ON -DFEATURE_direct2d=ON -DFEATURE_direct2d1_1=OFF
    echo "$qtbase_key" >"$work/qt6-base/.key"
  fi
  run_logged qtbase cmake --build "$work/qt6-base/build" -j "$jobs"
  run_logged qtbase cmake --install "$work/qt6-base/build"
  finish qtbase "$qtbase_key" "$t" qt6-base
fi

# A Qt module from its upstream release, built against the cached qtbase.
qt_module() {
  local name=$1 file=$2 key=$3 note=$4
  shift 4
  if is_current "$name" "$key"; then return; fi
  local t
  t=$(date +%s)
  if resumable "$name" "$key"; then
    say "$name: resuming an interrupted build"
  else
    : >"$logs/$name.log"
    say "$name: building$note"
    third_party_source "$file" "$name"
    run_logged "$name" cmake -S "$SRC_TREE" -B "$work/$name/build" "${cmake_common[@]}" \
      -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "$@"
    echo "$key" >"$work/$name/.key"
  fi
  run_logged "$name" cmake --build "$work/$name/build" -j "$jobs"
  run_logged "$name" cmake --install "$work/$name/build"
  finish "$name" "$key" "$t"
}

qtsvg_key="qtsvg|$(third_party_digest qtsvg-6.4.2.tar.xz)|r1|$qtbase_key"
qt_module qtsvg qtsvg-6.4.2.tar.xz "$qtsvg_key" ""

# The client's controls use the Basic style (and the platform's default); the image-heavy
# styles of other platforms and the particle system are left out. Shaders are baked by the
# host's qsb.
qtdeclarative_key="qtdeclarative|$(third_party_digest qtdeclarative-6.4.2.tar.xz)|r2|$qtbase_key"
qt_module qtdeclarative qtdeclarative-6.4.2.tar.xz "$qtdeclarative_key" " (about 36 minutes at 4 jobs)" \
  -DFEATURE_qml_debug=OFF -DFEATURE_quick_particles=OFF \
  -DFEATURE_quickcontrols2_imagine=OFF -DFEATURE_quickcontrols2_material=OFF \
  -DFEATURE_quickcontrols2_universal=OFF -DFEATURE_quickcontrols2_macos=OFF -DFEATURE_quickcontrols2_ios=OFF

qcoro_key="qcoro|$(third_party_digest qcoro-0.8.0.tar.xz)|r1|$qtdeclarative_key"
if ! is_current qcoro "$qcoro_key"; then
  t=$(date +%s)
  : >"$logs/qcoro.log"
  say "qcoro: building"
  third_party_source qcoro-0.8.0.tar.xz qcoro
  run_logged qcoro cmake -S "$SRC_TREE" -B "$work/qcoro/build" "${cmake_common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$qt_toolchain" -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF \
    -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF -DQCORO_WITH_QTQUICK=OFF
  run_logged qcoro cmake --build "$work/qcoro/build" -j "$jobs"
  run_logged qcoro cmake --install "$work/qcoro/build"
  finish qcoro "$qcoro_key" "$t"
fi

rm -rf "${work:?}"/*
say "all libraries ready in $(($(date +%s) - all_started)) s; prefix $(du -sh "$prefix" | cut -f1)"
echo "$prefix"
