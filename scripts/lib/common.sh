# Shared by the scripts: package checks and the build. Source it, do not run it.
# shellcheck shell=bash

HORAVOX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# What building, running and testing Horavox needs from Debian 12.
# doctest-dev: the header-only framework of the core's tests; libpulse-dev: 测试音乐
# without a board plays through the desktop's sound server.
HORAVOX_BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev libgl-dev doctest-dev libpulse-dev)
# The window's texts are Chinese; a bare machine has no font for them.
# Without a display, scripts/run presses 连接 with xdotool and takes the screenshot with
# ImageMagick.
# qt6-translations-l10n: Qt's own texts (the edit boxes' menus) in Chinese, as the window's.
HORAVOX_RUN_PACKAGES=(fonts-wqy-microhei xvfb xauth x11-utils imagemagick xdotool
                      qt6-translations-l10n)
# tst_sound plays 测试音乐 into a PulseAudio null sink of its own and records it with parec.
# qt6-serialport-dev: the benchmarks' same-job floor, which the bench_link smoke test runs.
HORAVOX_TEST_PACKAGES=(desktop-file-utils appstream binutils-mingw-w64-x86-64
                       g++-mingw-w64-x86-64-posix dpkg-dev file
                       clang libclang-rt-14-dev
                       pulseaudio pulseaudio-utils qt6-serialport-dev)
# The Windows build: mingw-w64 makes it, Wine 8 (64-bit) runs its tests in a simplified
# Chinese locale with Noto Sans CJK (its outlines draw the captions and "℃" cleanly at every
# size) and Wine's own fonts (Marlett draws the caption buttons), makensis builds its
# installer, unzip checks the zip.
HORAVOX_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
                          nsis unzip locales fonts-noto-cjk fonts-wine xvfb)
# scripts/test-drivers: a QEMU guest with Debian's kernel and an initramfs of busybox.
HORAVOX_DRIVER_PACKAGES=(qemu-system-x86 linux-image-amd64 busybox-static cpio)
# scripts/bench: Google Benchmark, the X client library its harness watches windows with,
# and xdotool to press 连接 in the window under Xvfb; lscpu names the machine; Qt SerialPort
# for the same-job floor.
HORAVOX_BENCH_PACKAGES=(libbenchmark-dev libxcb1-dev xdotool util-linux qt6-serialport-dev)

log() { printf '==> %s\n' "$*" >&2; }

# Installs the Debian packages that are missing, as root; otherwise names the one command.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        log "installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Horavox needs these Debian packages first:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# The totals that scripts/test prints last: the tests and checks that passed, and by name
# the tests that the machine would not let run (ctest counts those among its "passed").
HORAVOX_TESTS_PASSED=0
HORAVOX_TESTS_SKIPPED=()

# run_counted COMMAND...: runs COMMAND, its output shown as it comes, and adds what it ran
# to the totals: ctest's tests (the skipped ones apart) and every check it printed as "ok".
run_counted() {
    local out ran checks skipped
    out=$(mktemp)
    if ! "$@" 2>&1 | tee "$out"; then
        rm -f "$out"
        return 1
    fi
    ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$out" | tail -n 1)
    mapfile -t skipped < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$out")
    checks=$(grep -c '^ok ' "$out" || true)
    rm -f "$out"
    HORAVOX_TESTS_PASSED=$((HORAVOX_TESTS_PASSED + ${ran:-0} - ${#skipped[@]} + ${checks:-0}))
    HORAVOX_TESTS_SKIPPED+=("${skipped[@]}")
}

# run_ctest ARGS...: ctest with the given arguments, counted.
run_ctest() {
    run_counted ctest "$@"
}

# run_wine_tests WINDOWS_BUILD NATIVE_BUILD: the Windows build's tests under Wine (the ctest
# entries run under Wine and every "ok" check), counted.
run_wine_tests() {
    run_counted bash "$HORAVOX_ROOT/tests/win32/run-wine-tests.sh" "$@"
}

# run_driver_tests [BUILD_DIR]: the link on real USB-serial drivers in a QEMU guest
# (scripts/test-drivers); every scenario that passed ("ok ...") is counted.
run_driver_tests() {
    run_counted bash "$HORAVOX_ROOT/scripts/test-drivers" "$@"
}

# configure_and_build PRESET: configures (once) and builds with a CMake preset.
configure_and_build() {
    local preset=$1
    shift
    cmake --preset "$preset" -S "$HORAVOX_ROOT" "$@" >/dev/null
    cmake --build --preset "$preset"
}

# built_program TARGET PATH: prints the absolute path of a program of the build, PATH being
# where it sits in a build folder (e.g. tools/horavox-board). The folder is
# $HORAVOX_BUILD_DIR (relative to the clone, like scripts/run's --build-dir) or the release
# build in build/release; the program is built first when it is not there yet.
built_program() {
    local target=$1 path=$2 dir=${HORAVOX_BUILD_DIR:-}
    if [ -n "$dir" ]; then
        dir=$(cd "$HORAVOX_ROOT" && realpath -m "$dir")
    else
        dir=$HORAVOX_ROOT/build/release
    fi
    if [ ! -x "$dir/$path" ]; then
        ensure_packages "${HORAVOX_BUILD_PACKAGES[@]}" "${HORAVOX_RUN_PACKAGES[@]}"
        if [ -n "${HORAVOX_BUILD_DIR:-}" ]; then
            log "building $target in $dir"
            cmake --build "$dir" --target "$target" -j2 >/dev/null || return 1
        else
            log "building $target (release preset, build/release)"
            (cd "$HORAVOX_ROOT" && cmake --preset release >/dev/null &&
                cmake --build --preset release --target "$target" >/dev/null) || return 1
        fi
        # Called as $(built_program …), where a failure would not stop the caller by itself.
        [ -x "$dir/$path" ] || { echo "$dir/$path was not built" >&2; return 1; }
    fi
    printf '%s\n' "$dir/$path"
}
