#!/usr/bin/env bash
# What GNOME Orca says of the Linux window, driven from the keyboard only.
#
#   tests/orca/run-orca-check.sh BUILD_DIR [OUT_DIR]
#
# Starts, all of its own and under OUT_DIR (default BUILD_DIR/orca-check): Xvfb, a session
# bus, the accessibility bus, Metacity, Debian's Orca with its debug log (every utterance
# is there as "SPEECH OUTPUT"; no speech server is needed), the virtual board on COM19 and
# the program (BUILD_DIR/app/qt/horavox). It presses keys with xdotool, waits for what Orca
# says and checks it: each box's value whole, the link's sentence on a failed and a working
# 连接, the time and the temperature on Where Am I, no speech while the board's reports
# change the labels, F10, the About box as a dialog, and a pulled cable. One "ok" line per
# passed check; the utterances of every step go to OUT_DIR/utterances.txt. Every process
# started is ended by its pid at the end.
#
# HORAVOX_ORCA_DISPLAY=N uses display :N instead of the first free one.
set -uo pipefail
# shellcheck source=../../scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh" # wait_until

build=${1:?usage: run-orca-check.sh BUILD_DIR [OUT_DIR]}
build=$(realpath "$build")
out=$(realpath -m "${2:-$build/orca-check}")
app=$build/app/qt/horavox
board=$build/tools/horavox-board
for program in "$app" "$board"; do
    [ -x "$program" ] || { echo "orca check: $program is not built" >&2; exit 1; }
done

# Orca 43 will not start beside another Orca of the same user (and its --replace would end
# that one): the check cannot run then, and says so instead of passing.
if others=$(pgrep -u "$(id -u)" -x orca); then
    echo "orca check: another Orca of this user is running (pid $(echo $others)); Orca 43" \
        "refuses to start beside it, so the check cannot run. End it and run again." >&2
    exit 1
fi

rm -rf "$out"
mkdir -p "$out"/{home,config,data,cache,runtime,prefs}
chmod 700 "$out/runtime"
# Orca, Metacity and the buses keep their settings and sockets here, never in the user's.
export HOME=$out/home XDG_CONFIG_HOME=$out/config XDG_DATA_HOME=$out/data \
    XDG_CACHE_HOME=$out/cache XDG_RUNTIME_DIR=$out/runtime
export LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=en
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY SESSION_MANAGER
# Every process started from here carries this; whatever one of them started in turn (the
# accessibility registry, a bus activation) is found by it at the end.
export HORAVOX_ORCA_CHECK=$out
log=$out/orca-debug.log
spoken=$out/utterances.txt
: >"$spoken"

pids=()
# end PID: SIGTERM, and SIGKILL if it has not ended 2 s later (Orca, idle in GLib's loop,
# runs its Python signal handler only at its next event).
end() {
    kill -TERM "$1" 2>/dev/null || return 0
    local tries=0 state
    while state=$(ps -o stat= -p "$1") && [ "${state:0:1}" != Z ] && [ "$tries" -lt 20 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    { kill -KILL "$1" && wait "$1"; } 2>/dev/null
    wait "$1" 2>/dev/null
}
cleanup() {
    local status=$? pid
    # In the reverse order of starting; each by its pid.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        end "${pids[i]}"
    done
    # Then what they started in turn (the accessibility bus and its registry, services a bus
    # activated): every process that carries this run's mark, but this shell's own.
    for pid in $(grep -lsz "^HORAVOX_ORCA_CHECK=$out\$" /proc/[0-9]*/environ | cut -d/ -f3); do
        [ "$(ps -o ppid= -p "$pid" 2>/dev/null | tr -d ' ')" = $$ ] && continue
        [ "$pid" = $$ ] && continue
        kill -0 "$pid" 2>/dev/null || continue
        echo "orca check: ending $(cat /proc/"$pid"/comm 2>/dev/null) (pid $pid), started on the way" >&2
        kill -TERM "$pid" 2>/dev/null
    done
    return "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
    echo "orca check: FAILED: $*" >&2
    echo "orca check: what Orca said, step by step: $spoken; its debug log: $log" >&2
    exit 1
}


# --- The desktop: X server, buses, window manager, screen reader --------------------------
if [ -n "${HORAVOX_ORCA_DISPLAY:-}" ]; then
    Xvfb ":$HORAVOX_ORCA_DISPLAY" -nolisten tcp -screen 0 1024x768x24 2>"$out/xvfb.log" &
    pids+=($!)
    echo "$HORAVOX_ORCA_DISPLAY" >"$out/display"
else
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$out/display" 2>"$out/xvfb.log" &
    pids+=($!)
fi
wait_until 10 test -s "$out/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$out/display")
wait_until 10 xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $DISPLAY"

dbus-daemon --session --nofork --address="unix:path=$out/runtime/bus" 2>"$out/dbus.log" &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$out/runtime/bus
wait_until 10 test -S "$out/runtime/bus" || fail "the session bus did not start"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$out/at-spi.log" 2>&1 &
pids+=($!)
# Metacity manages the screen once the root window names its check window (xprop exits 0
# whether or not the property is there, so its output is what tells). Now and then it
# cannot open the display it was given ("Unable to open X display") and ends at once; it is
# started again then, as a session would.
wm_managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wm_settled() { ! kill -0 "$1" 2>/dev/null || wm_managing; }
for _ in 1 2 3; do
    metacity --display="$DISPLAY" --no-composite >>"$out/metacity.log" 2>&1 &
    wm_pid=$!
    pids+=("$wm_pid")
    wait_until 10 wm_settled "$wm_pid"
    kill -0 "$wm_pid" 2>/dev/null && wm_managing && break
done
kill -0 "$wm_pid" 2>/dev/null && wm_managing || fail "Metacity did not start"

# Debian's Orca, with its debug log written line by line (orca-logged.py says why).
/usr/bin/python3 "$(dirname "$0")/orca-logged.py" "$log" -u "$out/prefs" </dev/null \
    >"$out/orca.out" 2>&1 &
pids+=($!)
orca_pid=$!
wait_until 30 grep -aqs "SPEECH OUTPUT: 'Screen reader on" "$log" ||
    { cat "$out/orca.out" >&2; fail "Orca did not start"; }

# --- What Orca says --------------------------------------------------------------------------
# The utterances in the debug log from byte OFFSET on, one a line.
said_since() {
    tail -c +$(($1 + 1)) "$log" | sed -n "s/^.* - SPEECH OUTPUT: '\(.*\)$/\1/p" |
        sed "s/'{'established'.*\$//; s/' {'established'.*\$//"
}
log_size() { stat -c %s "$log"; }

step_name='' step_start=0
# step NAME: what Orca says from here on belongs to step NAME.
step() {
    step_name=$1
    step_start=$(log_size)
}
# said PATTERN: Orca has said, in this step, an utterance matching the extended regex.
said() { said_since "$step_start" | grep -Eq -- "$1"; }
# expect SECONDS PATTERN WHAT: waits for the utterance; "ok WHAT", else the check fails.
expect() {
    if wait_until "$1" said "$2"; then
        echo "ok $3"
    else
        record
        fail "$3: Orca did not say /$2/ within $1 s"
    fi
}
# record: the step's utterances go to the report.
record() {
    {
        echo "== $step_name"
        said_since "$step_start" | sed 's/^/   /'
    } >>"$spoken"
}
keys() { xdotool key --delay 150 "$@"; }

# --- The board and the window ----------------------------------------------------------------
# A minute of the board's clock each second, reported twice a second, from 21:00 (no chime
# falls in the next three hours of its clock): the time label changes once a second.
"$board" --port 19 --start 21:00:00 --speed 60 --interval 500 >"$out/board.log" 2>&1 &
pids+=($!)
board_pid=$!
wait_until 10 grep -qs '^port COM19 ' "$out/board.log" || fail "the virtual board did not start"
HORAVOX_PORT_DIR=$(sed -n 's/^HORAVOX_PORT_DIR=//p' "$out/board.log")
export HORAVOX_PORT_DIR

step "the window opens: the focus is in the port box"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$app" >"$out/horavox.log" 2>&1 &
pids+=($!)
app_pid=$!
# The window manager gives a new window the focus; on a loaded machine it may not (a window
# that maps late counts as opened in the background), so it is activated as a user would.
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" --name 'Horavox' |
    head -n 1)
[ -n "$window" ] || fail "the window did not appear within 30 s"
timeout 10 xdotool windowactivate --sync "$window" 2>/dev/null ||
    echo "orca check: the window manager did not activate the window when asked" >&2
expect 20 "^端口号: text" "the port box is announced when the window opens"
expect 5 "^19\.?$" "the port box's value is read whole: 19"
expect 5 "^尚未连接：填好端口号和波特率后请按“连接”$" "the port box says the link is not connected"
record

step "Tab: the baud box"
keys Tab
expect 5 "^波特率: text" "Tab reaches the baud box"
expect 5 "^9600( selected)?\.?$" "the baud box's value is read whole: 9600"
record

step "Shift+Tab, a one-digit port, Where Am I"
keys shift+Tab
expect 5 "^端口号: text" "Shift+Tab goes back to the port box"
keys ctrl+a 7
expect 5 "^7 ?$" "typing 7 is echoed"
record
step "Where Am I in the port box"
keys KP_Enter
expect 5 "^端口号: text" "Where Am I names the port box"
expect 5 "^7\.?$" "Where Am I reads the one-digit port whole: 7"
record

step "连接 with port 7, which is not there"
keys Tab Tab
expect 5 "^连接 push button" "Tab Tab reaches 连接"
keys space
expect 5 "^COM7 无法打开：没有这个端口。现有端口：COM19" "the press of 连接 is answered: COM7 cannot be opened"
record

step "port 19, 连接"
keys shift+Tab shift+Tab ctrl+a 1 9 Tab Tab
expect 5 "^连接 push button" "back on 连接"
keys space
expect 5 "^COM19 已连接（9600 波特）" "the press of 连接 is answered: COM19 is connected"
expect 5 "^COM19 已连接（9600 波特），最近数据 0 秒前$" "the board's first report is told once"
record

step "the board reports: the labels change, nothing is said"
# Five changes of the time label reach Orca (it logs the events it receives and drops);
# none of them may make it speak.
label_changes() {
    tail -c +$((step_start + 1)) "$log" |
        grep -ao "object:property-change:accessible-name for \[label | [0-9]*:[0-9]*\]" |
        sort -u | wc -l
}
five_label_changes() { [ "$(label_changes)" -ge 5 ]; }
wait_until 20 five_label_changes ||
    { record; fail "the time label did not change five times in 20 s"; }
record
if [ -n "$(said_since "$step_start")" ]; then
    fail "Orca spoke while the board's reports changed the labels"
fi
echo "ok nothing is said while the board's reports change the labels ($(label_changes) changes)"

step "Where Am I on 连接"
keys KP_Enter
expect 5 "^连接 push button COM19 已连接（9600 波特），最近数据 [0-9] 秒前。当前时间 2[12]:[0-5][0-9]，当前温度 25\.6℃$" \
    "Where Am I on 连接 tells the link, the time and the temperature"
record
heard=$(said_since "$step_start" | sed -n 's/.*当前时间 \([0-9:]*\)，.*/\1/p' | tail -n 1)
grep -q "^clock $heard:" "$out/board.log" ||
    fail "Where Am I said the time $heard, which the board never reported"
echo "ok the time heard ($heard) is one the board reported"

step "F10 opens 菜单; 关于"
keys F10
expect 5 "^菜单\.?$" "F10 opens 菜单"
keys Down
expect 5 "^帮助\.?$" "Down reaches 帮助"
keys Down
expect 5 "^关于\.?$" "Down reaches 关于"
keys Return
expect 5 "^关于 dialog" "the About box is announced as a dialog"
record
! said "alert" || fail "the About box was announced as an alert"
echo "ok the About box is not announced as an alert"

step "the About box closes: the focus is back on 连接"
keys Return
expect 5 "^连接 push button" "closing the About box brings the focus back to 连接"
record

step "the cable is pulled"
kill -TERM "$board_pid"
expect 3 "^COM19 于 [0-9:]* 断开：设备已拔出。插回后请按“连接”$" "a pulled cable is heard at once"
record

step "Esc closes the window"
keys Escape
wait_until 10 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "Esc did not close the window"
echo "ok Esc closes the window"
kill -0 "$orca_pid" 2>/dev/null || fail "Orca ended during the check"
echo "orca check: what Orca said, step by step:"
cat "$spoken"
