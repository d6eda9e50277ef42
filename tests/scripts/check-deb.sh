#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and checks what it installs and declares.
# Usage: check-deb.sh DEB_DIR APP_ID VERSION
set -euo pipefail
deb_dir=$1 app_id=$2 version=$3

shopt -s nullglob
debs=("$deb_dir"/horavox_"$version"-*_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one horavox_$version package in $deb_dir, found ${#debs[@]}"; exit 1; }
deb=${debs[0]}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for exe in usr/bin/horavox usr/bin/horavox-board; do
    [ -f "$root/$exe" ] && [ -x "$root/$exe" ] || fail "$exe missing or not executable"
    file -b "$root/$exe" | grep -q '^ELF .* executable' || fail "$exe is no ELF executable"
done
desktop=usr/share/applications/$app_id.desktop
metainfo=usr/share/metainfo/$app_id.metainfo.xml
for f in "$desktop" "$metainfo"; do
    [ -s "$root/$f" ] || fail "$f missing or empty"
done
# The window's 16 x 16 icon and the same art at the sizes app grids and software centres
# use (64 px and more), each a PNG of exactly the size its folder names.
icon_sizes=(16 32 48 64 128 256)
icons=()
for n in "${icon_sizes[@]}"; do
    icon=usr/share/icons/hicolor/${n}x${n}/apps/$app_id.png
    icons+=("$icon")
    if [ ! -s "$root/$icon" ]; then
        fail "$icon missing or empty"
        continue
    fi
    # The PNG signature, then IHDR's width and height (big-endian) at bytes 16..23.
    [ "$(head -c 8 "$root/$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "$icon is no PNG"
    read -r w h < <(od -An -j16 -N8 -tu1 "$root/$icon" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$w $h" = "$n $n" ] || fail "$icon is $w x $h, not $n x $n"
    file -b "$root/$icon" | grep -q "^PNG image data, $n x $n," || fail "file(1): $icon is no ${n}x$n PNG"
done
# The desktop file, the metainfo's launchable and the icon agree on the names.
grep -qx "Exec=horavox" "$root/$desktop" || fail "the desktop file does not start horavox"
grep -qx "Icon=$app_id" "$root/$desktop" || fail "the desktop file names another icon"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$root/$metainfo" ||
    fail "the metainfo launches another desktop file"
grep -q "<id>$app_id</id>" "$root/$metainfo" || fail "the metainfo has another id"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/$desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/$metainfo" >/dev/null || fail "appstreamcli validate"
fi
# What Debian asks of every package: its terms, machine-readable, with Horavox's own as the
# About box states them, and its history, whose latest entry is this version.
doc=usr/share/doc/horavox
if [ -s "$root/$doc/copyright" ]; then
    head -n 1 "$root/$doc/copyright" |
        grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "$doc/copyright is not in the machine-readable format"
    grep -qxF ' 版权所有 (C) 2026 Horavox 开发组，保留所有权利。' "$root/$doc/copyright" ||
        fail "$doc/copyright does not state the About box's rights notice"
else
    fail "$doc/copyright missing or empty"
fi
if [ -s "$root/$doc/changelog.Debian.gz" ]; then
    latest=$(zcat "$root/$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
    [ "$latest" = "$version-1" ] || fail "changelog.Debian.gz's latest entry is $latest, not $version-1"
else
    fail "$doc/changelog.Debian.gz missing or empty"
fi

# The manual pages, English and Chinese: each renders without a word from groff, as lintian
# reads them, and the virtual board's pages describe exactly the options it takes.
pages=()
for lang in "" zh_CN/; do
    for program in horavox horavox-board; do
        pages+=("usr/share/man/${lang}man1/$program.1.gz")
    done
done
board_options=$("$root/usr/bin/horavox-board" --help | grep -oE '^  --[a-z]+' | sed 's/^ *//' | sort)
for page in "${pages[@]}"; do
    if [ ! -s "$root/$page" ]; then
        fail "$page missing or empty"
        continue
    fi
    if command -v man >/dev/null; then
        groff_said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
            "$root/$page" 2>&1 >/dev/null)
        [ -z "$groff_said" ] || fail "$page: $groff_said"
    fi
    if [[ $page == */horavox-board.1.gz ]]; then
        documented=$(zcat "$root/$page" | grep -oE '^\.B[IR]? \\-\\-[a-z]+' |
            sed 's/.* //; s/\\-/-/g' | sort -u)
        [ "$documented" = "$board_options" ] ||
            fail "$page documents the options"$'\n'"$documented"$'\n'"where --help lists"$'\n'"$board_options"
    fi
done

# Nothing of the build or the tests comes along.
expected=(usr/bin/horavox usr/bin/horavox-board "$desktop" "$metainfo" "${icons[@]}"
          "$doc/copyright" "$doc/changelog.Debian.gz" "${pages[@]}"
          usr/share/lintian/overrides/horavox)
unexpected=$(cd "$root" && find . -type f | sed 's|^\./||' |
    grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = horavox ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version-1" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is $(field Architecture)"
depends=$(field Depends)
depended=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    grep -qxF "$lib" <<<"$depended" || fail "Depends lacks $lib: $depends"
done
grep -q 'fonts-wqy-microhei' <<<"$(field Recommends)" || fail "Recommends lacks a CJK font"
grep -q 'libpulse0' <<<"$(field Recommends)" || fail "Recommends lacks the sound client 测试音乐 loads"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "Maintainer or Description empty"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed on $deb"
    exit 1
fi
echo "ok: $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends Installed-Size
