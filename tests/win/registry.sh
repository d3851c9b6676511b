#!/bin/bash
# The data directory on Windows: the registry value "path" under
# HKLM\SOFTWARE\libtorvid\quokka26 names it, and a file found nowhere else
# in the search order is read from there; without the value the directory of
# the executable takes its place. The value is written with wine's reg in the
# test session's prefix and removed again.
#
# Env: BUILD (the Windows build directory with data_probe.exe and a running
# session, see wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
KEY='HKLM\SOFTWARE\libtorvid\quokka26'
T=$(mktemp -d)
cleanup() { in_netns wine reg delete "$KEY" /f >/dev/null 2>&1; rm -rf "$T"; }
trap cleanup EXIT
fail() { echo "registry.sh: FAIL: $*" >&2; exit 1; }
# the probe's answer (the engine may also print its audio message)
probe() { in_netns wine "$BUILD/data_probe.exe" "$1" </dev/null 2>&1 | tr -d '\r' | grep -E '^(found|missing)'; }

NAME="only-in-data-dir-$$.txt"
mkdir "$T/data dir"
echo "from the registry" >"$T/data dir/$NAME"
# a Unix path is Z: plus the path with backslashes under wine
WINPATH="Z:$(sed 's,/,\\,g' <<<"$T/data dir")"

in_netns wine reg delete "$KEY" /f >/dev/null 2>&1
out=$(probe "$NAME")
[ "$out" = missing ] || fail "without the value: $out"
# the executable's directory answers instead
echo "beside the executable" >"$BUILD/$NAME"
out=$(probe "$NAME")
rm -f "$BUILD/$NAME"
[ "$out" = "found: beside the executable" ] || fail "the executable's directory: $out"

in_netns wine reg add "$KEY" /v path /t REG_SZ /d "$WINPATH" /f >/dev/null 2>&1 || fail "reg add"
out=$(probe "$NAME")
[ "$out" = "found: from the registry" ] || fail "with the value $WINPATH: $out"
echo "registry.sh: all checks passed"
