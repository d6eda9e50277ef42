#!/usr/bin/env bash
# The Windows build's tests under Wine:
#   (a) every test of the Windows build folder (the core's and the window's unit tests);
#   (b) horavox.exe end to end: tests/win32/window_driver.exe, inside the same Wine session,
#       works the window against the virtual board published as COM19 of the Wine prefix;
#       then, against tests/tools/flood_board (native) on COM20, closes it with Esc in a flood,
#       then ends the session while it is connected to a board on COM21; then, with no
#       board, clicks 测试音乐 with a full melody box, played into a PulseAudio null sink of
#       the script's own when pulseaudio and parec are there; then shows the link's health;
#       last, in prefixes whose screens are at 150 % and 200 % (LogPixels 144 and 192), the
#       window's unit tests again and the program's layout from outside (window_driver --scaled).
#
#   tests/win32/run-wine-tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR
#
# WINDOWS_BUILD_DIR is built with the windows preset; NATIVE_BUILD_DIR holds
# tools/horavox-board and tests/tools/flood_board. The Wine prefix is $HORAVOX_WINEPREFIX, by
# default WINDOWS_BUILD_DIR/wine-prefix, made on first use. Needs wine (64-bit), Xvfb and
# the zh_CN.UTF-8 locale.
set -euo pipefail

win_build=$(cd "${1:?usage: run-wine-tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR}" && pwd)
native_build=$(cd "${2:?usage: run-wine-tests.sh WINDOWS_BUILD_DIR NATIVE_BUILD_DIR}" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/lib/wine.sh
source "$here/../../scripts/lib/wine.sh"

exe=$win_build/app/win32/horavox.exe
driver=$win_build/tests/win32/window_driver.exe
board=$native_build/tools/horavox-board
flood_board=$native_build/tests/tools/flood_board
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win_build/CMakeCache.txt")
for f in "$exe" "$driver" "$board" "$flood_board"; do
    [ -x "$f" ] || { echo "run-wine-tests: $f is missing; build it first" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/horavox-wine.XXXXXX")
board_pid=
xvfb_pid=
sound_pid=
recorder_pid=
cleanup() {
    [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
    wine_stop
    [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null
    [ -n "$sound_pid" ] && kill "$sound_pid" 2>/dev/null && wait "$sound_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export WINE_LOG=$work/wine.log
wine_prefix_setup "${HORAVOX_WINEPREFIX:-$win_build/wine-prefix}"
wine_stop # a Wine session of an earlier run would keep its old environment

# The Windows form of a path of this machine (Wine's drive Z: is /).
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# start_board PORT LOG PROGRAM ARGS...: starts a board (PROGRAM ARGS..., which publishes
# comPORT in the prefix, printing to LOG) and waits for the port to appear; board_pid is
# its process. Says so and fails when the port does not appear.
start_board() {
    local port=$1 log=$2 link=$WINEPREFIX/dosdevices/com$1
    shift 2
    rm -f "$link"
    "$@" >"$log" 2>>"$work/boards.err" &
    board_pid=$!
    for _ in $(seq 100); do [ -L "$link" ] && return 0; sleep 0.1; done
    echo "FAIL the board did not publish COM$port"
    cat "$log" "$work/boards.err"
    return 1
}

# stop_board: ends the board that start_board started.
stop_board() {
    [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
    board_pid=
}

failed=0

# A display of our own (the window's unit tests make windows too); Xvfb says which number
# it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run-wine-tests: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")

echo "== (a) the Windows build's tests under Wine"
if ! (cd "$win_build" && ctest --output-on-failure --no-tests=error -j2); then
    failed=1
fi

echo "== (b) horavox.exe end to end under Wine"

# Wine hands a URL to xdg-open; this one only notes the address.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<'OPENER'
#!/bin/sh
printf '%s\n' "$1" >>"$HORAVOX_OPENER_RECORD"
OPENER
chmod +x "$work/bin/xdg-open"
export HORAVOX_OPENER_RECORD=$work/opened.txt
: >"$HORAVOX_OPENER_RECORD"
export PATH=$work/bin:$PATH

# A USB-serial adapter as its driver's installation registers it (the Ports class, with a
# friendly name), for the port box's tooltip; it has no line behind it.
registrar=$win_build/tests/win32/port_registrar.exe
timeout 60 wine "$registrar" add 5 "USB-SERIAL CH340 (COM5)" >/dev/null 2>>"$WINE_LOG" ||
    { echo "FAIL the adapter could not be registered as COM5"; failed=1; }

# The board publishes its line as com19 of the prefix, which Wine opens as COM19. 06:59:50
# leaves the driver time to check the window before the 07:00 chime.
start_board 19 "$work/board.log" "$board" --dir "$WINEPREFIX/dosdevices" --port 19 \
    --start 06:59:50 || exit 1

if ! timeout 180 wine "$driver" "$(winpath "$exe")" "$(winpath "$work/board.log")" \
    "$(winpath "$HORAVOX_OPENER_RECORD")" 2>>"$WINE_LOG"; then
    failed=1
    echo "-- the board's log:"
    cat "$work/board.log"
    echo "-- the addresses opened:"
    cat "$HORAVOX_OPENER_RECORD"
fi

echo "== (b2) a flood of 300 kB/s from the board: Esc still closes the window at once"
# tests/tools/flood_board (native) on COM20, beside the virtual board of (b), which has ended
# by now.
stop_board
if start_board 20 "$work/flood.log" "$flood_board" "$WINEPREFIX/dosdevices" 20 300000; then
    timeout 120 wine "$driver" --flood "$(winpath "$exe")" 20 2>>"$WINE_LOG" || failed=1
    echo "-- the flooding board's log:"
    cat "$work/flood.log"
else
    failed=1
fi
stop_board

echo "== (b3) the session ends while connected: the program closes as by its close box"
if start_board 21 "$work/board21.log" "$board" --dir "$WINEPREFIX/dosdevices" --port 21 \
    --interval 200; then
    timeout 120 wine "$driver" --end-session "$(winpath "$exe")" 21 2>>"$WINE_LOG" || failed=1
else
    failed=1
fi
stop_board

echo "== (b4) 测试音乐 with no board and a full melody box: the window answers at once"
# Wine's PulseAudio driver gives the program a sound device when a server is reachable: a
# null sink of our own, recorded from its monitor, so that the melody is really streamed.
recording=
if command -v pulseaudio >/dev/null && command -v parec >/dev/null; then
    mkdir -p "$work/pulse"
    XDG_RUNTIME_DIR=$work/pulse HOME=$work/pulse pulseaudio -n --daemonize=no \
        --exit-idle-time=-1 --disallow-exit "--load=module-null-sink sink_name=horavox_test" \
        "--load=module-native-protocol-unix auth-anonymous=1 socket=$work/pulse/native" \
        >"$work/pulseaudio.log" 2>&1 &
    sound_pid=$!
    for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.1; done
    if [ -S "$work/pulse/native" ]; then
        export PULSE_SERVER=unix:$work/pulse/native
        parec --device=horavox_test.monitor --raw --format=s16le --rate=22050 --channels=1 \
            >"$work/sound.raw" 2>>"$work/pulseaudio.log" &
        recorder_pid=$!
        recording=$(winpath "$work/sound.raw")
    else
        echo "info the sound server did not start; the melody plays to no device"
        cat "$work/pulseaudio.log"
    fi
else
    echo "info no pulseaudio and parec here; the melody plays to no device"
fi
timeout 120 wine "$driver" --long-melody "$(winpath "$exe")" ${recording:+"$recording"} \
    2>>"$WINE_LOG" || failed=1
unset PULSE_SERVER
if [ -n "$recorder_pid" ]; then kill "$recorder_pid" 2>/dev/null && wait "$recorder_pid" 2>/dev/null || true; fi
recorder_pid=
if [ -n "$sound_pid" ]; then kill "$sound_pid" 2>/dev/null && wait "$sound_pid" 2>/dev/null || true; fi
sound_pid=

echo "== (b5) the link's health: a port not there, one held, a working one, a pulled cable"
# The driver asks for the cable to be pulled (the board ended) by making SIGNAL_DIR/unplug;
# once the lost link shows it makes SIGNAL_DIR/lost, and the window's picture is taken.
signals=$work/signals
mkdir -p "$signals"
start_board 22 "$work/board22.log" "$board" --dir "$WINEPREFIX/dosdevices" --port 22 ||
    failed=1
timeout 150 wine "$driver" --health "$(winpath "$exe")" 22 "$(winpath "$signals")" \
    2>>"$WINE_LOG" &
driver_pid=$!
for _ in $(seq 900); do
    [ -e "$signals/unplug" ] || ! kill -0 "$driver_pid" 2>/dev/null && break
    sleep 0.1
done
stop_board
for _ in $(seq 300); do
    [ -e "$signals/lost" ] || ! kill -0 "$driver_pid" 2>/dev/null && break
    sleep 0.1
done
if [ -e "$signals/lost" ] && command -v xdotool >/dev/null && command -v import >/dev/null; then
    window=$(xdotool search --name 'Horavox 上位机助手' 2>/dev/null | head -n1)
    [ -n "$window" ] && import -window "$window" "$win_build/horavox-lost-link-windows.png" \
        2>>"$WINE_LOG" && echo "info screenshot: $win_build/horavox-lost-link-windows.png"
fi
: >"$signals/shot"
wait "$driver_pid" || failed=1
timeout 60 wine "$registrar" remove "USB-SERIAL CH340 (COM5)" >/dev/null 2>>"$WINE_LOG" || true

echo "== (b7) a wrong baud rate: the board's line as a receiver at that rate takes it"
if start_board 24 "$work/board24.log" "$board" --dir "$WINEPREFIX/dosdevices" --port 24 \
    --line-baud follow --start 08:10 --speed 60 --interval 200; then
    timeout 150 wine "$driver" --wrong-line "$(winpath "$exe")" 24 2>>"$WINE_LOG" || failed=1
    echo "-- the rates the board saw: $(grep '^line ' "$work/board24.log" | tr '\n' ' ')"
else
    failed=1
fi
stop_board || true

echo "== (b6) at 150 % and 200 %: the window's tests and the program in prefixes of that scale"
# A prefix of its own for each scale (the screen's LogPixels), copied from the one above.
base_prefix=$WINEPREFIX
for dpi in 144 192; do
    (
        set +e
        wine_stop
        wine_prefix_scaled "$base_prefix" "$dpi" || exit 1
        echo "-- LogPixels $dpi"
        timeout 120 wine "$win_build/tests/win32/win32_frontend.exe" 2>>"$WINE_LOG" | tail -n 3 &&
            timeout 120 wine "$driver" --scaled "$(winpath "$exe")" 2>>"$WINE_LOG"
        status=$?
        wine_stop
        exit "$status"
    ) || failed=1
done

echo "== (c) the shipped program: one file under 1 MB, only system DLLs"
size=$(stat -c %s "$exe")
if [ "$size" -lt 1048576 ]; then
    echo "ok   horavox.exe is $size bytes"
else
    echo "FAIL horavox.exe is $size bytes, 1 MB or more"
    failed=1
fi
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
    # What a bare Windows has; anything else would have to ship beside the program.
    system_dlls='^(kernel32|user32|gdi32|comctl32|shell32|ole32|winmm|msvcrt|advapi32)\.dll$'
    others=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
        grep -Ev "$system_dlls" || true)
    if [ -z "$others" ]; then
        echo "ok   horavox.exe imports only system DLLs"
    else
        echo "FAIL horavox.exe needs DLLs a bare Windows lacks: $others"
        failed=1
    fi
fi

# The packages, when they have been made (cpack; the target horavox_installer).
# Both carry the notices of the runtime inside the static horavox.exe, as written in the
# clone.
zip=$win_build/packages/horavox-$version-win64.zip
installer=$win_build/packages/horavox-$version-win64-setup.exe
notices=$here/../../resources/NOTICES-windows.txt
if [ -f "$zip" ]; then
    echo "== (d) the zip"
    listing=$(unzip -Z1 "$zip" | LC_ALL=C sort | tr '\n' ' ')
    if [ "$listing" = "NOTICES.txt README.txt horavox.exe " ] &&
        unzip -p "$zip" horavox.exe | cmp -s - "$exe"; then
        echo "ok   $(basename "$zip") holds horavox.exe, README.txt and NOTICES.txt"
    else
        echo "FAIL $(basename "$zip") holds: $listing (or an old horavox.exe)"
        failed=1
    fi
    if unzip -p "$zip" NOTICES.txt | cmp -s - "$notices"; then
        echo "ok   its NOTICES.txt is the notices of the runtime inside horavox.exe"
    else
        echo "FAIL its NOTICES.txt differs from resources/NOTICES-windows.txt"
        failed=1
    fi
fi
if [ -f "$installer" ]; then
    echo "== (e) the installer, silently in and out under Wine"
    dir=$WINEPREFIX/drive_c/Program\ Files/Horavox
    menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Horavox
    key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Horavox'
    check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi; }
    timeout 120 wine "$installer" /S 2>>"$WINE_LOG" || true
    check "the program is installed" 'cmp -s "$dir/horavox.exe" "$exe" && [ -f "$dir/README.txt" ]'
    check "with its notices" 'cmp -s "$dir/NOTICES.txt" "$notices"'
    check "with an uninstaller" '[ -f "$dir/uninstall.exe" ]'
    check "and a Start-menu shortcut" '[ -f "$menu/Horavox上位机.lnk" ]'
    check "and an Add/Remove Programs entry" \
        'wine reg query "$key" /v DisplayVersion 2>>"$WINE_LOG" | grep -q "$version" &&
         wine reg query "$key" /v UninstallString 2>>"$WINE_LOG" | grep -q "uninstall.exe"'
    # The uninstaller copies itself away and returns at once; the files go shortly after.
    timeout 60 wine "$dir/uninstall.exe" /S 2>>"$WINE_LOG" || true
    for _ in $(seq 300); do [ -e "$dir" ] || break; sleep 0.1; done
    check "uninstall.exe /S removes the program" '[ ! -e "$dir" ]'
    check "and its shortcut" '[ ! -e "$menu" ]'
    check "and its Add/Remove Programs entry" \
        '! wine reg query "$key" >/dev/null 2>>"$WINE_LOG"'
fi

if [ "$failed" -ne 0 ]; then
    echo "run-wine-tests: FAILED"
    exit 1
fi
echo "run-wine-tests: all passed"
