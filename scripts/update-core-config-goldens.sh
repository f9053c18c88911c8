#!/usr/bin/env bash
# Rewrites the configuration builder's golden documents (app/vpn/tests/data/golden) from the
# current builder. For a deliberate change of the builder's output only: review the difference
# before committing it. The hand-written worked example beside them is never rewritten.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSK_BUILD_DIR:-$root/build}
[ -f "$build/build.ninja" ] || bash "$root/scripts/build.sh"
cmake --build "$build" -j "${VOSK_JOBS:-$(nproc)}" --target core_config_goldens_writer
writer=$(find "$build/app/vpn" -maxdepth 1 -name core_config_goldens_writer -type f | head -1)
QT_QPA_PLATFORM=offscreen "$writer" "$root/app/vpn/tests/data/golden"
git -C "$root" --no-pager diff --stat -- app/vpn/tests/data/golden
