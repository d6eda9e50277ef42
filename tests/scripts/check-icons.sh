#!/usr/bin/env bash
# The desktop's large icons are the window's 16 x 16 icon enlarged pixel for pixel: each one
# must equal the 16 x 16 art scaled by whole pixels (ImageMagick's -scale replicates them),
# so a new design drawn into horavox.png without running scripts/make-icon.py fails here.
# Usage: check-icons.sh RESOURCES_DIR
set -euo pipefail
dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
read -r w h < <(identify -format '%w %h\n' "$dir/horavox.png")
[ "$w $h" = "16 16" ] || fail "horavox.png is $w x $h, not 16 x 16"
for n in 32 48 64 128 256; do
    icon=$dir/icons/${n}x$n.png
    [ -s "$icon" ] || { fail "$icon missing"; continue; }
    read -r w h < <(identify -format '%w %h\n' "$icon")
    [ "$w $h" = "$n $n" ] || { fail "$icon is $w x $h"; continue; }
    convert "$dir/horavox.png" -scale "${n}x$n" "PNG32:$scratch/ref.png"
    # compare prints the count of differing pixels and exits 1 when there are any.
    differ=$(compare -metric AE "$scratch/ref.png" "$icon" null: 2>&1) || true
    [ "$differ" = 0 ] || fail "$icon differs from the 16 x 16 art enlarged in $differ pixels"
done
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ok: the desktop icons are the 16 x 16 art at 32, 48, 64, 128 and 256 px"
