#!/bin/bash
# rootbrawl.exe exports the engine: every function the public header
# declares (the tv_ functions and textGlyphCoords) is in the executable's
# export table under its plain name - the two lists are compared - and
# GetProcAddress finds each of them under wine.
#
# Env: BUILD (the Windows build directory), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "exports.sh: FAIL: $*" >&2; exit 1; }

grep '^TVAPI' "$SRC/engine/torvid.h" | sed -E 's/^TVAPI[^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/' | sort -u >"$T/header"
[ "$(wc -l <"$T/header")" -gt 100 ] || fail "too few declarations read from the header"
grep -qx textGlyphCoords "$T/header" || fail "textGlyphCoords not declared"
i686-w64-mingw32-objdump -p "$BUILD/rootbrawl.exe" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -nE 's/^\s*\[ *[0-9]+\] (\S+)$/\1/p' | sort -u >"$T/exported"
missing=$(comm -23 "$T/header" "$T/exported")
[ -z "$missing" ] || fail "declared but not exported: $(echo $missing)"
extra=$(grep -v '^tv_' "$T/exported" | grep -vx textGlyphCoords)
[ -z "$extra" ] || fail "exported beyond the engine API: $(echo $extra)"

in_netns wine "$BUILD/exports_probe.exe" "$BUILD/rootbrawl.exe" <"$T/header" 2>&1 | tr -d '\r' >"$T/out"
n=$(wc -l <"$T/header")
grep -qx "found $n of $n" "$T/out" || fail "GetProcAddress: $(cat "$T/out")"
echo "exports.sh: all $n engine functions exported and found"
