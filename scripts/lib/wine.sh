# Runs Windows builds of Horavox under Wine (64-bit only). Source it, do not run it.
# shellcheck shell=bash
#
#   wine_prefix_setup DIR   make (once) and select the Wine prefix DIR
#   wine_run PROG ARGS...   run a Windows program in it; Wine's own chatter goes to
#                           $WINE_LOG (default DIR/wine.log), the program's output to ours
#   wine_stop               end every Wine process of the prefix
#   wine_prefix_scaled DIR DPI  select DIR-DPI, a copy (made once) of the prefix DIR whose
#                           screen is at DPI dots per inch (144 is 150 %)
#
# The prefix runs in a simplified Chinese locale so that the program's ANSI code page is
# 936, as on the systems it is made for.

wine_env() {
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES='mscoree,mshtml='
    export WINEARCH=win64
    export LC_ALL=zh_CN.UTF-8
}

# The zh_CN.UTF-8 locale, generated when the system lacks it (needs root).
wine_ensure_locale() {
    locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$' && return 0
    if [ "$(id -u)" -eq 0 ] && command -v localedef >/dev/null; then
        localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 >/dev/null 2>&1 && return 0
    fi
    echo "wine.sh: the zh_CN.UTF-8 locale is missing (sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8)" >&2
    return 1
}

wine_prefix_setup() {
    local dir=${1:?wine_prefix_setup DIR}
    wine_ensure_locale || return 1
    wine_env
    export WINEPREFIX=$dir
    : "${WINE_LOG:=$dir.log}"
    export WINE_LOG
    if [ -f "$dir/.horavox-ready" ]; then
        wine_prefix_fonts
        return 0
    fi
    mkdir -p "$dir"
    # wineboot makes the prefix; the X11 driver must not manage the windows, so that
    # their frames are Wine's own and their sizes are the program's.
    wineboot --init >>"$WINE_LOG" 2>&1 || return 1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
        >>"$WINE_LOG" 2>&1 || return 1
    wineserver -w
    wine_prefix_fonts
    touch "$dir/.horavox-ready"
}

# Wine draws the caption buttons of every window with its own Marlett (fonts-wine), which
# Debian's Wine does not find where the package puts it; the prefix's Fonts folder is read.
wine_prefix_fonts() {
    local marlett=/usr/share/wine/fonts/marlett.ttf fonts=$WINEPREFIX/drive_c/windows/Fonts
    [ -f "$marlett" ] && [ -d "$fonts" ] && [ ! -e "$fonts/marlett.ttf" ] &&
        cp "$marlett" "$fonts/marlett.ttf"
    return 0
}

wine_prefix_scaled() {
    local base=${1:?wine_prefix_scaled DIR DPI} dpi=${2:?wine_prefix_scaled DIR DPI}
    local dir=$base-$dpi
    if [ ! -f "$dir/.horavox-dpi-$dpi" ]; then
        WINEPREFIX=$base wineserver -k >/dev/null 2>&1 || true
        rm -rf "$dir"
        cp -a "$base" "$dir" || return 1
        export WINEPREFIX=$dir
        # The screen's scale as Windows keeps it, and as Wine reads it.
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
            >>"$WINE_LOG" 2>&1 || return 1
        wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
            /v LogPixels /t REG_DWORD /d "$dpi" /f >>"$WINE_LOG" 2>&1 || return 1
        wineserver -w
        touch "$dir/.horavox-dpi-$dpi"
    fi
    export WINEPREFIX=$dir
}

wine_run() {
    : "${WINEPREFIX:?call wine_prefix_setup first}"
    wine "$@" 2>>"$WINE_LOG"
}

wine_stop() {
    [ -n "${WINEPREFIX:-}" ] || return 0
    wineserver -k >/dev/null 2>&1 || true
}

# wine_run_horavox EXE BOARD OUT [headless]
#   Runs the Windows program EXE beside the virtual board BOARD (a native horavox-board),
#   published as COM19 of the prefix with its clock at 06:59:55, so that the melody comes
#   within a minute of pressing 连接. The board's log, its recording and the screenshot go
#   to OUT. Interactive: returns when the window is closed. Headless (or without a
#   display): runs under an Xvfb of its own, presses 连接, waits for the 07:00 melody to
#   end, saves OUT/horavox-window.png, closes the window with Esc and prints the log.
wine_run_horavox() {
    local exe=$1 board=$2 out=$3 headless=${4:-}
    : "${WINEPREFIX:?call wine_prefix_setup first}"
    mkdir -p "$out"
    local log=$out/board.log board_pid='' app_pid='' xvfb_pid='' window='' status=0 i
    [ -n "${DISPLAY:-}" ] || headless=headless
    if [ "$headless" = headless ] && [ -z "${WINE_RUN_KEEP_DISPLAY:-}" ]; then
        rm -f "$out/.display"
        Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$out/.display" \
            2>>"$WINE_LOG" &
        xvfb_pid=$!
        for i in $(seq 100); do [ -s "$out/.display" ] && break; sleep 0.1; done
        export DISPLAY=:$(head -n1 "$out/.display")
    fi
    rm -f "$log" "$WINEPREFIX/dosdevices/com19" "$out"/chime*.wav
    "$board" --dir "$WINEPREFIX/dosdevices" --port 19 --start 06:59:55 \
        --wav "$out/chime.wav" >"$log" 2>>"$WINE_LOG" &
    board_pid=$!
    for i in $(seq 100); do grep -qs '^port COM19 ' "$log" && break; sleep 0.1; done
    wine "$exe" 2>>"$WINE_LOG" &
    app_pid=$!
    if [ "$headless" = headless ]; then
        for i in $(seq 200); do
            window=$(xdotool search --name 'Horavox 上位机助手' 2>/dev/null | head -n1)
            [ -n "$window" ] && break
            sleep 0.1
        done
        if [ -z "$window" ]; then
            echo "wine_run_horavox: the window did not appear" >&2
            status=1
        else
            # The focus starts in the port box; 连接 is two Tabs on.
            xdotool key --window "$window" --delay 100 Tab Tab space 2>>"$WINE_LOG"
            for i in $(seq 900); do
                grep -qE '^note [0-9.]+ 0 end$' "$log" && break
                sleep 0.1
            done
            grep -qE '^note [0-9.]+ 0 end$' "$log" ||
                { echo "wine_run_horavox: no melody within 90 s" >&2; status=1; }
            sleep 1 # the window shows what the board reported while it played
            import -window "$window" "$out/horavox-window.png" 2>>"$WINE_LOG" &&
                echo "screenshot: $out/horavox-window.png" >&2
            xdotool key --window "$window" Escape 2>>"$WINE_LOG"
        fi
        for i in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    fi
    wait "$app_pid" 2>/dev/null || true
    kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
    wine_stop
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    echo "the board's log ($log):" >&2
    cat "$log" >&2
    return "$status"
}
