#!/usr/bin/env bash
# Debian's package checker on the release package, and its verdict in one line. It passes
# with no error, no warning and no info tag; a tag may stay only overridden by the package's
# lintian overrides, with the reason above it, and every override must still be needed.
# lintian does not look for the stack protector, so that is checked here too.
# Usage: check-lintian.sh DEB
set -euo pipefail
deb=$1
name=$(basename "$deb")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
oneline() { tr '\n' ' ' <<<"$1" | sed 's/ *$//'; }

# --allow-root: scripts/test runs as root on a fresh machine. --fail-on none: the verdict is
# read from the tags below, and an exit status other than 0 is lintian failing to run.
said=$(lintian --allow-root --display-info --show-overrides --fail-on none "$deb")
count() { grep -c "^$1: " <<<"$said" || true; }
errors=$(count E) warnings=$(count W) infos=$(count I)
if [ "$errors" != 0 ] || [ "$warnings" != 0 ] || [ "$infos" != 0 ]; then
    fail "lintian:"$'\n'"$(grep -E '^[EWI]: ' <<<"$said")"
fi

# Overridden tags: those the package's overrides name, each after a comment saying why.
overrides=$root/usr/share/lintian/overrides/horavox
overridden=$(sed -n 's/^O: [^ ]* \([^ ]*\).*/\1/p' <<<"$said" | sort -u)
if [ -f "$overrides" ]; then
    listed=$(grep -v '^#' "$overrides" | awk 'NF { print $1 }' | sort -u)
    [ "$overridden" = "$listed" ] ||
        fail "the overrides name '$(oneline "$listed")' but lintian overrode '$(oneline "$overridden")'"
    unexplained=$(awk '!/^#/ && NF && prev !~ /^# ./ { print $1 } { prev = $0 }' "$overrides")
    [ -z "$unexplained" ] || fail "overridden without a reason above: $unexplained"
else
    [ -z "$overridden" ] || fail "lintian overrode '$overridden' with no overrides file"
fi

for exe in usr/bin/horavox usr/bin/horavox-board; do
    symbols=$(readelf --dyn-syms --wide "$root/$exe")
    grep -q ' __stack_chk_fail@' <<<"$symbols" || fail "$exe has no stack protector"
done

reasons=$(oneline "$(grep -E '^N: ' <<<"$said" | sed 's/^N: *//')")
verdict="lintian $name: $errors errors, $warnings warnings, $infos info tags"
[ -z "$overridden" ] || verdict+="; overridden: $(oneline "$overridden") ($reasons)"
if [ "$failures" -ne 0 ]; then
    echo "$verdict"
    echo "$failures check(s) failed on $deb"
    exit 1
fi
echo "ok: $verdict"
