#!/bin/bash
# The committed data set is exactly what its generators make: runs
# tools/data/gen.py (with the map compiler) into a temporary directory and
# compares every file it makes, byte for byte, with the one in the source
# tree; and every file in res/ is either made by the generators or one of
# the few that are not (the font, its licence, the list of files).
#
# Env: BUILD (build dir holding tvmap), SRC (source tree).
set -u
SRC=${SRC:-.}
BUILD=${BUILD:-build}
PY=${PYTHON:-/usr/bin/python3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "data_regen: FAIL: $*" >&2; exit 1; }

"$PY" -c 'import PIL, numpy' 2>/dev/null || fail "$PY lacks Pillow or NumPy (tools/install-deps)"
command -v oggenc >/dev/null || fail "oggenc is missing (tools/install-deps)"
[ -x "$BUILD/tvmap" ] || fail "no map compiler $BUILD/tvmap"

"$PY" "$SRC/tools/data/gen.py" "$T/out" --tvmap "$BUILD/tvmap" >"$T/log" 2>&1 || { cat "$T/log" >&2; fail "the generators failed"; }

n=0
while IFS= read -r f; do
  [ -f "$SRC/$f" ] || fail "$f is made by the generators but not committed"
  cmp -s "$T/out/$f" "$SRC/$f" || fail "$f differs from what the generators make (run make data)"
  n=$((n + 1))
done < <(cd "$T/out" && find . -type f | sed 's|^\./||' | sort)
[ "$n" -gt 20 ] || fail "the generators made only $n files"

while IFS= read -r f; do
  case "$f" in font.ttf | font.LICENSE | README) continue ;; esac
  [ -f "$T/out/res/$f" ] || fail "res/$f is committed but no generator makes it"
done < <(cd "$SRC/res" && find . -type f | sed 's|^\./||' | sort)

echo "data_regen: ok ($n files)"
