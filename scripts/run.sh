#!/usr/bin/env bash
# Installs what is missing, builds, and runs the client. Without a display it starts one (Xvfb).
# Unless VOSK_SETTINGS_FILE already names a settings file, the local provider stand-in is started
# first (data in $VOSK_PROVIDER_DATA, default build/provider-data; more options in
# $VOSK_PROVIDER_ARGS) and the client is pointed at it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VOSK_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

# What the script starts beside the client goes when it ends.
cleanup=()
trap 'for c in "${cleanup[@]}"; do eval "$c"; done' EXIT

if [ -z "${VOSK_SETTINGS_FILE:-}" ]; then
  data=${VOSK_PROVIDER_DATA:-$build/provider-data}
  out=$(mktemp)
  # shellcheck disable=SC2086 # the extra options are words
  "$build/bin/vosk-provider" --listen 127.0.0.1:0 --data "$data" ${VOSK_PROVIDER_ARGS:-} >"$out" &
  provider=$!
  cleanup+=("kill $provider 2>/dev/null || true; rm -f '$out'")
  for _ in $(seq 100); do
    grep -q '^settings: ' "$out" && break
    kill -0 "$provider" 2>/dev/null || { echo "vosk-provider did not start" >&2; exit 1; }
    sleep 0.1
  done
  VOSK_SETTINGS_FILE=$(sed -n 's/^settings: //p' "$out" | head -n 1)
  [ -n "$VOSK_SETTINGS_FILE" ] || { echo "vosk-provider wrote no settings file" >&2; exit 1; }
  export VOSK_SETTINGS_FILE
  sed -n 's/^demo account: /Sign in with the local demo account: /p' "$out" | head -n 1
fi

# The companion TV app's stand-in: pair with it from the home tab's TV entry (its address and
# verify code are printed here). VOSK_NO_TV=1 leaves it out.
if [ -z "${VOSK_NO_TV:-}" ]; then
  tv_out=$(mktemp)
  "$build/bin/vosk-tv" --listen 127.0.0.1:0 >"$tv_out" &
  tv=$!
  cleanup+=("kill $tv 2>/dev/null || true; rm -f '$tv_out'")
  for _ in $(seq 100); do
    grep -q '^verify code: ' "$tv_out" && break
    kill -0 "$tv" 2>/dev/null || { echo "vosk-tv did not start" >&2; break; }
    sleep 0.1
  done
  sed -n 's/^address: /TV stand-in at /p; s/^verify code: /TV verify code: /p' "$tv_out"
fi

status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/bin/VoskVPN" "$@" || status=$?
else
  "$build/bin/VoskVPN" "$@" || status=$?
fi
exit "$status"
