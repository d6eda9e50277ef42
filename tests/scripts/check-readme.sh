#!/usr/bin/env bash
# Runs the README's commands for a new user, as the README writes them, so that the README
# and the programs cannot drift apart. The commands are read from README.md's code blocks
# (```sh blocks: every line; ```console blocks: the lines after "$ "), with two changes
# only: they run from a scratch folder with the clone's path before scripts/, and the build
# folder given here takes the place of build/release.
#   - the links of README.md and README.zh-CN.md lead to files, every scripts/NAME they name
#     is a program in scripts/, and every command of the Chinese README is one of README.md's
#   - the virtual board (scripts/board …): it prints what the README shows (port folder,
#     port, first clock line), publishes comN as a link to a pty, and Ctrl+C (SIGINT)
#     stops it and removes the folder
#   - the program beside it (HORAVOX_PORT_DIR=… scripts/horavox), headless on Qt's
#     offscreen platform: the build's horavox starts with that folder and stays up
#   - scripts/run's headless path against that board (--real-board: the board is the one
#     the README started): 连接 is pressed and the program opens the board's pty
#   - the package (cd build/release; cpack -G DEB): it makes the .deb the apt lines install
#   - the install (cmake --install build/release): it installs exactly the files the README
#     lists, here into a scratch DESTDIR
# Usage: check-readme.sh SOURCE_DIR BUILD_DIR OUT_DIR
set -euo pipefail
# shellcheck source=../../scripts/lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/common.sh" # wait_until
root=$(realpath "$1") build=$(realpath "$2") out=$3
readme=$root/README.md
readme_zh=$root/README.zh-CN.md

rm -rf "$out"
mkdir -p "$out"
out=$(realpath "$out")
work=$out/work # the user's folder: the commands run here
mkdir -p "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

board_pid='' app_pid='' run_pid=''
cleanup() {
    local pid
    for pid in "$app_pid" "$run_pid" "$board_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    return 0
}
trap cleanup EXIT

# code_lines FILE: "BLOCK<TAB>LANG<TAB>LINE" for every line inside a fenced code block.
code_lines() {
    awk '/^```/ { if (inside) { inside = 0; block++ } else { inside = 1; lang = substr($0, 4) }
                  next }
         inside { print block "\t" lang "\t" $0 }' "$1"
}

# commands FILE: "BLOCK<TAB>COMMAND" for each command of the sh and console blocks, with a
# trailing "# comment" taken off.
commands() {
    code_lines "$1" | awk -F'\t' '
        $2 == "sh" && $3 !~ /^[[:space:]]*(#|$)/ { cmd = $3 }
        $2 == "console" && $3 ~ /^\$ / { cmd = substr($3, 3) }
        cmd != "" { sub(/[[:space:]]+#.*$/, "", cmd); print $1 "\t" cmd; cmd = "" }'
}

# first_command PATTERN: the first command of README.md matching the extended regex.
first_command() {
    commands "$readme" | cut -f2- | grep -m1 -E "$1" || true
}

# As the user would from the clone: scripts/… is the clone's, build/release is $build.
localise() {
    local cmd=$1
    cmd=${cmd//build\/release/$build}
    sed -E "s#(^|[[:space:]])scripts/#\\1$root/scripts/#g" <<<"$cmd"
}


# --- links, scripts, and the Chinese README's commands ---------------------------------
for doc in "$readme" "$readme_zh"; do
    [ -s "$doc" ] || { fail "$doc missing"; continue; }
    # Relative Markdown links and images: [text](path)
    while read -r target; do
        [ -e "$root/$target" ] || fail "$(basename "$doc") links to $target, which is not there"
    done < <(grep -oP '\]\(\K(?!https?:|#)[^)#]+' "$doc" | sort -u)
    while read -r script; do
        [ -f "$root/$script" ] && [ -x "$root/$script" ] ||
            fail "$(basename "$doc") names $script, which is no program in the clone"
    done < <(grep -oP '(?<![\w/.-])scripts/[\w-]+(?![\w/.-])' "$doc" | sort -u)
done
grep -q '(README.zh-CN.md)' "$readme" || fail "README.md does not link the Chinese README"
if [ -s "$readme_zh" ]; then
    en=$(commands "$readme" | cut -f2- | sort -u)
    zh_count=0 before=$failures
    while IFS= read -r cmd; do
        zh_count=$((zh_count + 1))
        grep -qxF -- "$cmd" <<<"$en" || fail "README.zh-CN.md runs '$cmd', which README.md does not"
    done < <(commands "$readme_zh" | cut -f2-)
    [ "$zh_count" -ge 5 ] || fail "README.zh-CN.md has only $zh_count commands"
    [ "$failures" = "$before" ] && ok "README.zh-CN.md: $zh_count commands, all as in README.md"
fi

# --- the virtual board ------------------------------------------------------------------
board_cmd=$(first_command '^scripts/board ')
[ -n "$board_cmd" ] || { fail "README.md has no scripts/board command"; exit 1; }
board_log=$out/board.log
(cd "$work" && HORAVOX_BUILD_DIR=$build exec bash -c "exec $(localise "$board_cmd")") \
    >"$board_log" 2>"$out/board.err" &
board_pid=$!
wait_until 20 grep -qs '^clock ' "$board_log" ||
    { cat "$board_log" "$out/board.err"; fail "'$board_cmd' printed no clock line"; exit 1; }
port_dir=$(sed -n 's/^HORAVOX_PORT_DIR=//p' "$board_log")
port_line=$(grep -m1 '^port COM' "$board_log" || true)
link=$(awk '{ print $3 }' <<<"$port_line")
pts=$(awk '{ print $5 }' <<<"$port_line")
[ -d "$port_dir" ] || fail "the board's port folder '$port_dir' is not there"
[ "$(readlink "$link" 2>/dev/null)" = "$pts" ] && [ -c "$pts" ] ||
    fail "the board's $link is no link to a pty ($port_line)"
[ "$(dirname "$link")" = "$port_dir" ] || fail "$link is not in the port folder $port_dir"
# What the README shows the board printing, with the folder's random name and the pty's
# number set aside.
mask() { sed -E 's#horavox-ports-[A-Za-z0-9]+#horavox-ports-XXXXXX#g; s#/dev/pts/[0-9]+#/dev/pts/N#g'; }
for doc in "$readme" "$readme_zh"; do
    shown=$(code_lines "$doc" | awk -F'\t' -v cmd="\$ $board_cmd" '
        $3 ~ /^\$ / { on = ($3 == cmd); block = $1; next } on && $1 == block { print $3 }' | mask)
    printed=$(head -n "$(wc -l <<<"$shown")" "$board_log" | mask)
    if [ -n "$shown" ] && [ "$shown" = "$printed" ]; then
        ok "'$board_cmd' printed what $(basename "$doc") shows: $(head -n 1 <<<"$printed") …"
    else
        fail "'$board_cmd' printed"$'\n'"$printed"$'\n'"where $(basename "$doc") shows"$'\n'"$shown"
    fi
done

# --- the program beside it --------------------------------------------------------------
# Each "HORAVOX_PORT_DIR=FOLDER PROGRAM" of the README, with the board's folder: PROGRAM
# must start this build's horavox.
app_exe=$(realpath "$build/app/qt/horavox")
mapfile -t app_cmds < <(commands "$readme" | cut -f2- | grep -E '^HORAVOX_PORT_DIR=[^ ]+ ')
[ ${#app_cmds[@]} -gt 0 ] || fail "README.md has no 'HORAVOX_PORT_DIR=… scripts/horavox' command"
for app_cmd in "${app_cmds[@]}"; do
    app_run="HORAVOX_PORT_DIR=$port_dir ${app_cmd#* }"
    (cd "$work" && HORAVOX_BUILD_DIR=$build QT_QPA_PLATFORM=offscreen \
        exec bash -c "exec env $(localise "$app_run")") >"$out/app.log" 2>&1 &
    app_pid=$!
    is_app() { [ "$(readlink "/proc/$app_pid/exe" 2>/dev/null)" = "$app_exe" ]; }
    is_app_or_gone() { is_app || ! kill -0 "$app_pid" 2>/dev/null; }
    is_not_app() { ! is_app; }
    wait_until 20 is_app_or_gone || true
    if is_app; then
        # It stays up: watched for two seconds, in which a program that fails at its start
        # ends (its /proc entry, a zombie's included, then names no program).
        if ! wait_until 2 is_not_app; then
            if tr '\0' '\n' <"/proc/$app_pid/environ" | grep -qxF "HORAVOX_PORT_DIR=$port_dir"; then
                ok "'$app_cmd' runs $app_exe beside the board"
            else
                fail "'$app_cmd' did not hand the program the board's folder"
            fi
        else
            fail "'$app_cmd' ended at once: $(cat "$out/app.log")"
        fi
    else
        fail "'$app_cmd' did not start $app_exe: $(cat "$out/app.log")"
    fi
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=''
done

# --- scripts/run's headless path beside that board -----------------------------------------
run_cmd=$(first_command '^scripts/run$')
if [ -z "$run_cmd" ]; then
    fail "README.md has no plain scripts/run command"
else
    run_opts=$(printf ' %q' --real-board --headless --build-dir "$build" --out "$out/run")
    (cd "$work" && HORAVOX_PORT_DIR=$port_dir exec env -u DISPLAY -u WAYLAND_DISPLAY \
        bash -c "exec $(localise "$run_cmd")$run_opts") >"$out/run.log" 2>&1 &
    run_pid=$!
    # Some process of this build's horavox has the board's pty open. The program holds it
    # for a few seconds only, so only processes named horavox are looked into (read with
    # the shell's own read): a look at every descriptor of the machine can take longer
    # than that on a busy one.
    holds_pts() {
        local comm name pid fd
        for comm in /proc/[0-9]*/comm; do
            read -r name 2>/dev/null <"$comm" && [ "$name" = horavox ] || continue
            pid=${comm%/comm}
            [ "$(readlink "$pid/exe" 2>/dev/null)" = "$app_exe" ] || continue
            for fd in "$pid"/fd/*; do
                [ "$(readlink "$fd" 2>/dev/null)" = "$pts" ] && return 0
            done
        done
        return 1
    }
    opened=0
    while kill -0 "$run_pid" 2>/dev/null; do
        if [ "$opened" = 0 ] && holds_pts; then opened=1; fi
        sleep 0.2
    done
    status=0
    wait "$run_pid" || status=$?
    run_pid=''
    [ "$status" = 0 ] || fail "scripts/run --real-board --headless ended with $status: $(cat "$out/run.log")"
    [ "$opened" = 1 ] || fail "under scripts/run, 连接 did not open the board's $pts"
    [ -s "$out/run/horavox-window.png" ] || fail "scripts/run left no screenshot"
    [ "$status" = 0 ] && [ "$opened" = 1 ] &&
        ok "scripts/run (headless) pressed 连接 and the program opened the board's $pts"
fi

# Ctrl+C stops the board and removes what it published.
before=$failures
kill -INT "$board_pid"
status=0
wait "$board_pid" || status=$?
board_pid=''
[ "$status" = 0 ] || fail "the board ended with status $status on Ctrl+C"
[ "$(tail -n 1 "$board_log")" = stopped ] || fail "the board's last line is not 'stopped'"
[ ! -e "$port_dir" ] || fail "the board left its port folder $port_dir"
[ "$failures" = "$before" ] && ok "Ctrl+C stopped the board and removed $port_dir"

# --- the Debian package -------------------------------------------------------------------
cpack_block=$(commands "$readme" | awk -F'\t' '$2 == "cpack -G DEB" { print $1; exit }')
if [ -z "$cpack_block" ]; then
    fail "README.md has no 'cpack -G DEB'"
else
    mapfile -t block < <(commands "$readme" | awk -F'\t' -v b="$cpack_block" '$1 == b' | cut -f2-)
    debs=()
    (
        cd "$root"
        for cmd in "${block[@]}"; do
            case $cmd in
            cd\ * | cpack\ *) eval "$(localise "$cmd")" >"$out/cpack.log" 2>&1 ||
                { cat "$out/cpack.log"; exit 1; } ;;
            esac
        done
    ) || fail "the package commands failed"
    arch=$(dpkg --print-architecture)
    for cmd in "${block[@]}"; do
        case $cmd in
        "apt install "* | "sudo apt install "*)
            deb=${cmd##* }
            deb=${deb/_amd64.deb/_$arch.deb}
            if [ -f "$build/$deb" ]; then
                debs+=("$deb")
                [ "$(dpkg-deb -f "$build/$deb" Package)" = horavox ] || fail "$deb is no horavox package"
            else
                fail "'$cmd': cpack made no $deb ($(cd "$build/packages" && echo *.deb))"
            fi ;;
        esac
    done
    for prefix in "apt install" "sudo apt install"; do
        printf '%s\n' "${block[@]}" | grep -qxF "$prefix ${debs[0]:-?}" ||
            fail "the package block has no '$prefix ${debs[0]:-…}'"
    done
    [ ${#debs[@]} -ge 2 ] && ok "cpack -G DEB made ${debs[0]}, which the apt lines install"
fi

# --- the install --------------------------------------------------------------------------
install_cmd=$(first_command '^cmake --install build/release$')
if [ -z "$install_cmd" ]; then
    fail "README.md has no 'cmake --install build/release' for root"
else
    dest=$out/destdir
    if DESTDIR=$dest bash -c "$(localise "$install_cmd")" >"$out/install.log" 2>&1; then
        prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
        installed=$(cd "$dest$prefix" && find . -type f | sed 's|^\./||' | sort)
        # The paragraph after the block: "It installs `bin/horavox`, …"; {a,b} lists sizes.
        listed=$(awk '/^It installs /, /^$/' "$readme" | tr '\n' ' ' |
            grep -oP '`\K(bin|share)/[^`]+' | while read -r path; do
                if [[ $path =~ ^(.*)\{([^}]*)\}(.*)$ ]]; then
                    IFS=, read -ra parts <<<"${BASH_REMATCH[2]}"
                    for part in "${parts[@]}"; do
                        echo "${BASH_REMATCH[1]}$part${BASH_REMATCH[3]}"
                    done
                else
                    echo "$path"
                fi
            done | sort)
        if [ -n "$listed" ] && [ "$installed" = "$listed" ]; then
            ok "cmake --install installs the $(wc -l <<<"$listed") files the README lists"
        else
            fail "cmake --install installed"$'\n'"$installed"$'\n'"where the README lists"$'\n'"$listed"
        fi
    else
        fail "'$install_cmd' failed: $(cat "$out/install.log")"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ok: the README's commands run as written"
