#!/usr/bin/env bash
# Smoke test of the Windows build (scripts/build-windows.sh) under wine, on a virtual display of
# its own, against the Linux provider stand-in:
#  1. a first start clicks through the introduction and the terms consent and boots through
#     discovery, handshake and device registration to the sign-in screen;
#  2. with a remembered session it reaches the home tab, connects in system-proxy mode through
#     the Windows stand-in core, carries a request from the Linux side through the mixed port,
#     disconnects and quits with wine's proxy settings restored;
#  3. a second start with --minimized, and one with a qzbvoskapp: link, find the first window by
#     its class and title, raise it and exit;
#  4. the installer installs silently, for this user and for every user, the installed program
#     starts, and the uninstaller removes it silently.
# Each step leaves a screenshot in $VOSK_DIST_DIR/smoke-test/.
# Everything runs in a wine prefix and data folders of its own under the test folder.
#   VOSK_WIN_PROGRAM_DIR  the program's folder (default: the newest dist/VoskVPN-*-win64)
#   VOSK_WIN_TEST_DIR     the test's own files (default: build-windows/smoke-test)
#   VOSK_BUILD_DIR        the native build with vosk-provider and vosk-seed-data (default: build/)
#   VOSK_DIST_DIR         the screenshots go to its smoke-test/ (default: dist/)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${VOSK_BUILD_DIR:-$root/build}
dist=${VOSK_DIST_DIR:-$root/dist}
work=${VOSK_WIN_TEST_DIR:-$root/build-windows/smoke-test}
shots=$dist/smoke-test
jobs=${VOSK_JOBS:-3}
started=$(date +%s)

say() { echo "test-windows: $*"; }
fail() {
  echo "test-windows: FAILED: $*" >&2
  # What the screen showed when the step gave up.
  [ -n "${DISPLAY:-}" ] && [ -d "${shots:-}" ] && import -window root "$shots/failed.png" 2>/dev/null &&
    echo "test-windows: the screen at the failure: $shots/failed.png" >&2
  for f in "$work"/*.out "$work/provider.log"; do
    [ -f "$f" ] && { echo "--- $f (last lines)" >&2; tail -15 "$f" >&2; }
  done
  exit 1
}

program_dir=${VOSK_WIN_PROGRAM_DIR:-$(ls -d "$dist"/VoskVPN-*-win64 2>/dev/null | sort -V | tail -1)}
[ -n "$program_dir" ] && [ -f "$program_dir/VoskVPN.exe" ] || fail "no program folder (run scripts/build-windows.sh)"
installer=$program_dir-setup.exe
bash "$root/scripts/install-deps.sh" >/dev/null || fail "installing the Debian packages"
for tool in wine wineserver Xvfb xdotool import curl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install-deps.sh)"
done

say "building the native provider stand-in and the data seeder"
[ -f "$native/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=${VOSK_BUILD_TYPE:-RelWithDebInfo} >/dev/null ||
  fail "configuring the native build"
cmake --build "$native" -j "$jobs" --target vosk-provider vosk-seed-data >/dev/null || fail "native build"

rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
# A wine prefix of the test's own: its server, registry and processes are nobody else's.
export WINEPREFIX=$work/wineprefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
pids=()
cleanup() {
  wineserver -k 2>/dev/null
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
}
trap cleanup EXIT

# Polls a condition every 0.2 s until it holds or the time (seconds) runs out.
wait_for() {
  local seconds=$1
  shift
  local end=$(($(date +%s) + seconds))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.2
  done
}

# A virtual display of our own: Xvfb picks a free number and tells it.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$fd" display_number || fail "Xvfb did not start"
export DISPLAY=:$display_number
unset WAYLAND_DISPLAY

say "creating the wine prefix on display $DISPLAY"
wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot"
wineserver -w

winpath() { winepath -w "$1" 2>/dev/null; }

# The provider stand-in on loopback, with its request log.
"$native/bin/vosk-provider" --listen 127.0.0.1:0 --data "$work/provider-data" --session-token tok-remembered >"$work/provider.out" 2>"$work/provider.log" &
pids+=($!)
wait_for 30 grep -q '^settings: ' "$work/provider.out" || fail "vosk-provider did not start"
settings=$(sed -n 's/^settings: //p' "$work/provider.out" | head -1)
provider_url=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/provider.log" | head -1)

# Starts the program (or another program of the folder) under wine. Qt's variables only reach
# it through cmd: wine does not hand QT_* variables to the program. wine cannot compile Qt's
# Direct3D shaders and its threaded render loop hangs at exit, so the test picks the software
# renderer and the basic loop; on Windows the program keeps Qt's defaults. The commands go to
# cmd in a batch file: on a command line wine would escape the quotes around the program's path
# in a way cmd does not read.
starts=0
start_program() {
  local data=$1 out=$2 exe=$3
  shift 3
  starts=$((starts + 1))
  local batch=$work/start-$starts.cmd line
  line="\"$exe\""
  for arg in "$@"; do line+=" \"$arg\""; done
  printf '%s\r\n' "@echo off" "set QT_QUICK_BACKEND=software" "set QSG_RENDER_LOOP=basic" \
    "set VOSK_REPORT_FIRST_FRAME=1" "set VOSK_SETTINGS_FILE=$(winpath "$settings")" \
    "set VOSK_APP_DATA_DIR=$(winpath "$data")" "$line" >"$batch"
  wine cmd /c "$(winpath "$batch")" >"$out" 2>&1 &
}

main_window() { xdotool search --onlyvisible --name '^VoskVPN$' 2>/dev/null | head -1; }
window_shown() { [ -n "$(main_window)" ]; }
window_gone() { [ -z "$(main_window)" ]; }
provider_saw() { grep -q "$1" "$work/provider.log"; }
printed() { grep -q "$2" "$1"; }

# The program draws its whole window itself, caption buttons included: 768x720 logical pixels
# at wine's 96 dpi, or larger by what wine reckons a frame when the frame is taken away after the
# window was made (its layout then fills the larger window). So points are given from the window's
# edges or its middle, measured from the X window: win_w and win_h after measure_window.
win_w=768
win_h=720
measure_window() {
  local WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$(main_window)" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  [ "$WIDTH" -gt 0 ] && [ "$HEIGHT" -gt 0 ] || return 1
  win_w=$WIDTH
  win_h=$HEIGHT
  mid_x=$((win_w / 2))
  mid_y=$((win_h / 2))
}

# The window's pixels on a vertical line between two heights, one "y r g b" line each.
column_pixels() {
  local x=$1 from=$2 to=$3
  import -window "$(main_window)" -crop "1x$((to - from))+$x+$from" -depth 8 txt:- 2>/dev/null |
    awk -F'[(),: ]+' -v from="$from" 'NR > 1 { print $2 + from, $3, $4, $5 }'
}

# The middle of the first run of the brand's red at least 20 pixels tall (a filled button, not
# a red link) on a vertical line of the client area, between two heights; nothing when there is
# none. Buttons are found this way rather than at fixed points: under wine the fonts, and so the
# dialogs' heights, are not Linux's.
red_run() {
  column_pixels "$@" | awk '
    function done() { if (start && end - start >= 20) { print int((start + end) / 2); found = 1; exit } start = 0 }
    { if ($2 > 150 && $3 < 110 && $4 < 110) { if (!start) start = $1; end = $1 } else done() }
    END { if (!found) done() }'
}
has_red_run() { [ -n "$(red_run "$@")" ]; }

# A pixel of the client area is the connected state's green.
is_green() {
  column_pixels "$1" "$2" "$(($2 + 1))" | awk 'NR == 1 { exit !($2 < 130 && $3 > 160 && $4 < 170) }'
}
is_not_green() { ! is_green "$@"; }

# Clicks at a point of the window.
click() {
  xdotool mousemove --window "$(main_window)" "$1" "$2" click 1
}

shot() {
  import -window "$(main_window)" "$shots/$1.png" 2>/dev/null || fail "screenshot $1"
}

proxy_setting() {
  wine reg query "$internet_settings" /v "$1" 2>/dev/null |
    tr -d '\r' | awk -v v="$1" '$1 == v {print $3}'
}
proxy_enabled() { [ "$(proxy_setting ProxyEnable)" = "0x1" ]; }
proxy_restored() {
  [ "$(proxy_setting ProxyEnable)" = "$proxy_before_enable" ] && [ "$(proxy_setting ProxyServer)" = "$proxy_before_server" ]
}
# Copies of the program running in this test's wine prefix (a wine process's command line
# starts with its Windows path).
program_count() {
  local pid n=0
  for pid in $(pgrep -u "$(id -u)" -f '^[A-Za-z]:\\.*VoskVPN\.exe( |$)'); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && n=$((n + 1))
  done
  echo "$n"
}
program_running() { [ "$(program_count)" -gt 0 ]; }
program_ended() { ! program_running; }

# Closing the window only hides it in the notification area, and an update installer's quit
# request is refused under wine (which keeps no access lists, so the hand-off folder is never
# private): the test ends the program as Windows does at log-off, through the session end.
quit_program() {
  wineboot --end-session >/dev/null 2>&1
  wait_for 30 program_ended || fail "the program did not end at the session end"
}

exe_win=$(winpath "$program_dir/VoskVPN.exe")
# The user's own proxy settings, off but naming a server (on loopback, though nothing uses it):
# after the program has set and cleared the system proxy they must be exactly these again.
internet_settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
wine reg add "$internet_settings" /v ProxyEnable /t REG_DWORD /d 0 /f >/dev/null 2>&1 &&
  wine reg add "$internet_settings" /v ProxyServer /t REG_SZ /d 127.0.0.9:3128 /f >/dev/null 2>&1 ||
  fail "setting the user's own proxy settings"
proxy_before_enable=$(proxy_setting ProxyEnable)
proxy_before_server=$(proxy_setting ProxyServer)
[ "$proxy_before_enable/$proxy_before_server" = "0x0/127.0.0.9:3128" ] ||
  fail "reading the proxy settings back: $proxy_before_enable/$proxy_before_server"

# ---------------------------------------------------------------------------------------------
say "1. first start: introduction, consent, boot to the sign-in screen"
data1=$work/data-first
mkdir -p "$data1"
start_program "$data1" "$work/first.out" "$exe_win"
wait_for 120 window_shown || fail "the window did not appear"
measure_window || fail "the window has no size"
# The introduction's three pages: the round next button, then "Get Started", both at the bottom
# right corner (24 pixels from the edges, 48 tall). The button is probed left of its middle,
# where the arrow does not split its red.
start_x=$((win_w - 48))
start_y=$((win_h - 48))
wait_for 60 has_red_run $((start_x - 15)) $((win_h - 120)) "$win_h" ||
  fail "no introduction page (no next button)"
sleep 1  # the page's entrance
shot 1-introduction
for _ in 1 2 3; do
  click "$start_x" "$start_y"
  sleep 1  # the page's slide and the buttons' fade
done
# The consent dialog comes once the boot has loaded the configuration.
# The dialog sits in the middle; its wide accept button is probed left of the middle.
wait_for 60 has_red_run $((mid_x - 84)) $((mid_y - 160)) $((mid_y + 240)) || fail "no consent dialog"
sleep 0.5  # the dialog's opening transition
shot 1-consent
click $((mid_x - 84)) "$(red_run $((mid_x - 84)) $((mid_y - 160)) $((mid_y + 240)))"
wait_for 60 printed "$work/first.out" 'boot-step boot.ready' || fail "the boot did not finish"
for request in /api/v1/app/hello /api/v1/app/handshake/init /api/v1/app/device/register; do
  provider_saw "$request" || fail "the provider saw no $request"
done
# The sign-in screen: its wide sign-in button below the two fields.
wait_for 30 has_red_run $((mid_x - 184)) 400 $((win_h - 20)) || fail "no sign-in screen"
sleep 1
shot 1-signin
say "   discovery, handshake and registration done; at the sign-in screen"
quit_program

# ---------------------------------------------------------------------------------------------
say "2. remembered session: home tab, connect in system-proxy mode, a request through the proxy"
data2=$work/data-session
# A mixed port of the test's own, so a client the user runs (on the default port) is no matter.
mixed_port_wanted=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$native/bin/vosk-seed-data" "$data2" --onboarded --token tok-remembered --set tunnel_mode=system_proxy \
  --set "vpn.mixed.port=$mixed_port_wanted" ||
  fail "seeding the remembered session"
start_program "$data2" "$work/session.out" "$exe_win"
wait_for 120 window_shown || fail "the window did not appear"
wait_for 90 printed "$work/session.out" '^home-frame' || fail "no home tab"
measure_window || fail "the window has no size"
# The home tab's connect button, under the header, in the middle; its state shows left of it.
connect_x=$((mid_x + 43))
state_x=$((mid_x - 40))
sleep 1
shot 2-home
click "$connect_x" 382
wait_for 60 proxy_enabled || fail "connecting set no system proxy"
wait_for 30 is_green "$state_x" 380 || fail "the home tab does not show the connection"
proxy_server=$(proxy_setting ProxyServer)
mixed_port=$(echo "$proxy_server" | grep -Eo '127\.0\.0\.1:[0-9]+' | head -1 | cut -d: -f2)
[ "$mixed_port" = "$mixed_port_wanted" ] || fail "the system proxy is not the local mixed port $mixed_port_wanted: $proxy_server"
body=$(curl -s --max-time 20 -x "http://127.0.0.1:$mixed_port" "$provider_url/speedtest/__down?bytes=4096" | wc -c)
[ "$body" = 4096 ] || body=$(curl -s --max-time 20 -x "http://127.0.0.1:$mixed_port" -o /dev/null -w '%{http_code}' "$provider_url/" )
case "$body" in
  4096 | [1-5][0-9][0-9]) ;;
  *) fail "no answer through the mixed port $mixed_port" ;;
esac
say "   connected; system proxy $proxy_server; a request went through the mixed port"
sleep 1
shot 2-home-connected
click "$connect_x" 382
wait_for 30 proxy_restored || fail "disconnecting left the system proxy set: $(proxy_setting ProxyServer)"
wait_for 30 is_not_green "$state_x" 380 || fail "the home tab still shows the connection"
quit_program
proxy_restored || fail "the proxy settings were not restored at exit"
say "   disconnected and quit; proxy settings as before"

# ---------------------------------------------------------------------------------------------
say "3. second starts find the first window by class and title and raise it"
start_program "$data2" "$work/hidden.out" "$exe_win" --minimized
wait_for 60 program_running || fail "the first instance did not start"
startup_log() { find "$WINEPREFIX/drive_c" -name startup.log -newer "$work/session.out" 2>/dev/null | head -1; }
created() { local log; log=$(startup_log); [ -n "$log" ] && grep -q 'OnCreate: done' "$log"; }
wait_for 90 created || fail "the first instance did not create its window"
sleep 2
window_gone || fail "--minimized showed the window"
for second in --minimized "qzbvoskapp://invite?code=SMOKE1"; do
  start_program "$data2" "$work/second.out" "$exe_win" "$second"
  wait_for 30 window_shown || fail "a second start ($second) did not raise the first window"
  [ "$(xdotool search --name '^VoskVPN$' | wc -l)" -ge 1 ] || fail "no window"
  wait_for 30 eval '[ "$(program_count)" -eq 1 ]' ||
    fail "the second start ($second) did not exit"
  sleep 1
  case $second in
    --*) shot 3-raised-by-second-start ;;
    *)
      # The link reached the first instance: it asks to bind the invitation code (a dialog in
      # the middle with a wide confirm button, "Cancel" below it). Cancelled, it binds nothing.
      wait_for 30 has_red_run $((mid_x - 84)) $((mid_y - 160)) $((mid_y + 240)) ||
        fail "the link opened no invitation dialog"
      shot 3-raised-by-link
      click "$mid_x" $(($(red_run $((mid_x - 84)) $((mid_y - 160)) $((mid_y + 240))) + 47))
      wait_for 10 eval '! has_red_run $((mid_x - 84)) $((mid_y - 160)) $((mid_y + 240))' ||
        fail "cancelling the invitation dialog did not close it"
      ;;
  esac
  say "   second start with $second raised the first window and exited"
  # Hidden again for the next one: the window's own close button (top right) hides it in the
  # notification area.
  click $((win_w - 23)) 14
  wait_for 10 window_gone || fail "closing the window did not hide it"
done
quit_program

# ---------------------------------------------------------------------------------------------
say "4. the installer installs silently, for this user and for every user; the installed program starts"
installed_location() {
  wine reg query "$1\\Software\\VoskVPN" /v InstallLocation 2>/dev/null | tr -d '\r' |
    awk '$1 == "InstallLocation" {sub(/.*REG_SZ[ \t]+/, ""); print}'
}
for mode in CurrentUser:HKCU AllUsers:HKLM; do
  hive=${mode#*:}
  mode=${mode%%:*}
  wine "$(winpath "$installer")" /S "/$mode" >"$work/installer-$mode.out" 2>&1
  wineserver -w
  installed=$(installed_location "$hive")
  [ -n "$installed" ] || fail "the /$mode install recorded no install location under $hive"
  installed_exe="$installed\\VoskVPN.exe"
  [ -f "$(winepath -u "$installed_exe")" ] || fail "no $installed_exe after the /$mode install"
  start_program "$data2" "$work/installed-$mode.out" "$installed_exe"
  wait_for 120 window_shown || fail "the installed program ($mode) showed no window"
  wait_for 90 printed "$work/installed-$mode.out" '^home-frame' || fail "the installed program ($mode) did not reach the home tab"
  sleep 1
  shot "4-installed-$mode"
  quit_program
  wine "$installed\\Uninstall.exe" /S "/$mode" >"$work/uninstaller-$mode.out" 2>&1
  wineserver -w
  wait_for 30 eval '[ ! -e "$(winepath -u "$installed_exe")" ]' || fail "the uninstaller left $installed_exe"
  [ -z "$(installed_location "$hive")" ] || fail "the uninstaller left its registry entries under $hive"
  say "   /$mode: installed to $installed, started, uninstalled"
done

say "passed in $(($(date +%s) - started)) s; screenshots in $shots"
