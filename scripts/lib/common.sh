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
# lintian checks the release package as Debian checks its own (and brings man, which renders
# the manual pages).
# qt6-serialport-dev: the benchmarks' same-job floor, which the bench_link smoke test runs.
HORAVOX_TEST_PACKAGES=(desktop-file-utils appstream binutils-mingw-w64-x86-64
                       g++-mingw-w64-x86-64-posix dpkg-dev file lintian
                       clang libclang-rt-14-dev
                       pulseaudio pulseaudio-utils qt6-serialport-dev)
# The Windows build: mingw-w64 makes it, Wine 8 (64-bit) runs its tests in a simplified
# Chinese locale with Noto Sans CJK (its outlines draw the captions and "℃" cleanly at every
# size) and Wine's own fonts (Marlett draws the caption buttons), makensis builds its
# installer, unzip checks the zip.
HORAVOX_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64
                          nsis unzip locales fonts-noto-cjk fonts-wine xvfb)
# scripts/test-drivers: a QEMU guest with Debian's kernel and an initramfs of busybox, and the
# libraries of Debian's brltty, which the script unpacks into the guest from its package
# (fetched into build/driver-cache, never installed here) with its libbluetooth3.
HORAVOX_DRIVER_PACKAGES=(qemu-system-x86 linux-image-amd64 busybox-static cpio
                         libasound2 libcap2 libdbus-1-3 libexpat1 libglib2.0-0 libgpm2
                         libicu72 liblouis20 libpcre2-32-0 libpolkit-gobject-1-0 libsystemd0)
# The Orca check (tests/orca): GNOME Orca 43 reads the Linux window on a desktop of its own:
# Xvfb, a session bus (dbus-daemon), the accessibility bus and registry (at-spi2-core),
# Metacity, and xdotool for the keys; xdpyinfo and xprop (x11-utils) tell when X and the
# window manager are up.
HORAVOX_ORCA_PACKAGES=(orca python3-pyatspi at-spi2-core dbus-daemon metacity xvfb x11-utils
                       xdotool)
# scripts/bench: Google Benchmark, the X client library its harness watches windows with,
# and xdotool to press 连接 in the window under Xvfb; lscpu names the machine; Qt SerialPort
# for the same-job floor.
HORAVOX_BENCH_PACKAGES=(libbenchmark-dev libxcb1-dev xdotool util-linux qt6-serialport-dev)

log() { printf '==> %s\n' "$*" >&2; }

# wait_until SECONDS COMMAND...: the command, every 0.1 s, until it succeeds; false when it
# has not within SECONDS.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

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

# run_package_checks BUILD_DIR: the Debian package made in BUILD_DIR, unpacked and looked at
# (tests/scripts/check-deb.sh), then lintian's verdict on it (tests/scripts/check-lintian.sh);
# each passed check is added to the totals.
run_package_checks() {
    local build=$1 version app_id desktop
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
    desktop=$(echo "$build"/resources/*.desktop)
    app_id=$(basename "$desktop" .desktop)
    bash "$HORAVOX_ROOT/tests/scripts/check-deb.sh" "$build/packages" "$app_id" "$version"
    bash "$HORAVOX_ROOT/tests/scripts/check-lintian.sh" \
        "$build/packages/horavox_$version-1_$(dpkg --print-architecture).deb"
    HORAVOX_TESTS_PASSED=$((HORAVOX_TESTS_PASSED + 2))
}

# run_orca_check BUILD_DIR: what GNOME Orca says of the Linux window of that build
# (tests/orca/run-orca-check.sh); every check that passed ("ok ...") is counted.
run_orca_check() {
    run_counted bash "$HORAVOX_ROOT/tests/orca/run-orca-check.sh" "$@"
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
