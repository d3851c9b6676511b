#!/bin/bash
# tvmap with the maps people make in Tiled (tests/fixtures/tiled/, one small
# map per feature): each compiles, its dump shows what it must, and the
# engine's picture of it (tvmap render) is Tiled's own (tmxrasterizer)
# pixel for pixel, colours up to the rounding of the engine's 16-bit sheets;
# an animated tile shows each frame at Tiled's times; both formats of one
# map, and every tile data encoding, give the same bytes; what the engine
# cannot draw is named in warnings; refusals print one line, exit 1 and
# leave nothing behind; the game's back yard still compiles to its bytes.
#
# Env: BUILD (build dir with tvmap), SRC (source tree). Needs Xvfb (the
# render runs on a private display), tmxrasterizer (Debian's tiled) and
# Python 3 with Pillow.
set -u
if [ -z "${TVMAP_TILED_X:-}" ]; then # once, on a private display
    TVMAP_TILED_X=1 exec "$SRC/tests/xrun" bash "$0" "$@"
fi
TVMAP="$BUILD/tvmap"
PY=${PYTHON:-/usr/bin/python3}
T=$(mktemp -d /tmp/tvmap-tiled.XXXXXX)
trap 'rm -rf "$T"' EXIT
export HOME="$T/home" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$T/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
command -v tmxrasterizer >/dev/null || { echo "tmxrasterizer is missing (tools/install-deps)"; exit 1; }
"$PY" -c 'import PIL' 2>/dev/null || { echo "$PY lacks Pillow (tools/install-deps)"; exit 1; }

cp -r "$SRC/tests/fixtures/tiled/." "$T/"
cd "$T" || exit 1

# same PICTURE REFERENCE [X Y]: the picture equals the reference's part at
# (X, Y): transparent where it is, and colours within 8 of it elsewhere.
same() {
    "$PY" - "$@" <<'PY'
import sys
from PIL import Image
got, ref = (Image.open(p).convert("RGBA") for p in sys.argv[1:3])
ox, oy = (int(v) for v in sys.argv[3:5]) if len(sys.argv) > 4 else (0, 0)
if ref.size != got.size and len(sys.argv) <= 4:
    sys.exit("%s is %s, %s is %s" % (sys.argv[1], got.size, sys.argv[2], ref.size))
g, r, bad = got.load(), ref.load(), []
for y in range(got.size[1]):
    for x in range(got.size[0]):
        p, q = g[x, y], r[x + ox, y + oy]
        if (p[3] == 0) != (q[3] == 0) or (q[3] and max(abs(p[i] - q[i]) for i in range(3)) > 8):
            bad.append((x, y, p, q))
if bad:
    sys.exit("%d pixels differ, first at %s: %s, Tiled %s" % (len(bad), bad[0][:2], bad[0][2], bad[0][3]))
PY
}

compile() { # map, output; warnings to $T/warn
    "$TVMAP" compile "$1" "$2" 2>"$T/warn" || { fail "$1 does not compile: $(cat "$T/warn")"; return 1; }
}

tiled() { # map, picture, tmxrasterizer options
    local map=$1 out=$2; shift 2
    tmxrasterizer --no-smoothing "$@" "$map" "$out" 2>/dev/null || fail "tmxrasterizer cannot draw $map"
}

# Every map of a feature against Tiled's picture.
for m in margin tile0 flips trans two tall anim group hidden iso enc-zstd same; do
    compile $m.tmx $m.tvmz || continue
    "$TVMAP" render $m.tvmz $m.tv.png --no-objects 2>"$T/err" || { fail "$m: render: $(cat "$T/err")"; continue; }
    tiled $m.tmx $m.tiled.png --hide-layer things
    out=$(same $m.tv.png $m.tiled.png 2>&1) || fail "$m: the engine's picture is not Tiled's: $out"
done
# The infinite map: Tiled draws whole chunks from (-16, -16); the map file
# starts at the first cell in use, (-3, -2).
if compile infinite.tmx infinite.tvmz; then
    "$TVMAP" render infinite.tvmz infinite.tv.png --no-objects || fail "infinite: render"
    tiled infinite.tmx infinite.tiled.png --hide-layer things
    out=$(same infinite.tv.png infinite.tiled.png $(((16 - 3) * 16)) $(((16 - 2) * 16)) 2>&1) ||
        fail "infinite: the engine's picture is not Tiled's: $out"
fi

# Dumps: what each map must show.
dump_has() { # map file, then lines the dump must hold
    local f=$1 d; shift
    d=$("$TVMAP" dump "$f") || { fail "dump $f"; return; }
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$d" || { fail "$f: no line \"$line\" in its dump"; echo "$d"; }
    done
}
dump_has margin.tvmz "    tileset = margin_0.png" "  tiles: 8 cells drawn, 8 different"
dump_has tile0.tvmz "  tiles: 5 cells drawn, 3 different"
dump_has flips.tvmz "  collision cells: block_up 0 block_right 0 block_down 8 block_left 8" \
    "  tiles: 8 cells drawn, 8 different"
dump_has two.tvmz "layer 0: 4 x 2 tiles of 16 x 16, offset x 0, offset y 0" "    tileset = two_0.png" \
    "  tiles: 8 cells drawn, 6 different"
# tall tiles reach into the cells above: a second engine layer draws what lies over a cell's own tile
dump_has tall.tvmz "tall.tvmz: orthogonal map, 2 layers, 0 objects"
dump_has anim.tvmz "    tileset = anim_0.png" "    animation = anim_0.anim"
dump_has infinite.tvmz "layer 0: 6 x 4 tiles of 16 x 16, offset x 0, offset y 0" "object 0: tile (4, 4), layer 0"
dump_has group.tvmz "group.tvmz: orthogonal map, 2 layers, 0 objects" \
    "layer 1: 4 x 3 tiles of 16 x 16, offset x -10, offset y 1"
dump_has hidden.tvmz "hidden.tvmz: orthogonal map, 2 layers, 0 objects" "  tiles: 2 cells drawn, 2 different"
dump_has iso.tvmz "iso.tvmz: isometric map, 1 layers, 0 objects" "layer 0: 3 x 3 tiles of 32 x 32, row height 16, offset y 0"
dump_has same.tvmz "object 1: tile (3, 1), layer 1" "  ai = plant" "  sprite = res/plant.spr" "  gravity = 2.5" \
    "  collision cells: block_up 1 block_right 0 block_down 0 block_left 0"

# The animation file: one T ... E block per animated tile (the plain and
# the flipped one), frames of 100, 200 and 300 ms. At Tiled's times the
# engine's texture shows each frame: the frame put into the sheet where the
# animation's target tile lies (counted across the texture's power-of-two
# width) gives Tiled's picture at that time.
grep -c '^T$' anim_0.anim | grep -qx 2 || fail "anim: not two animations in anim_0.anim"
[ "$(grep '^F' anim_0.anim | awk '{print $4}' | tr '\n' ' ')" = "100 200 300 100 200 300 " ] ||
    fail "anim: frame durations: $(cat anim_0.anim)"
for t in 150 350 650; do
    mkdir -p "at$t"
    cp anim.tvmz anim_0_frames.png "at$t/"
    "$PY" - "$t" <<'PY' || fail "anim: cannot lay frames at $t ms"
import sys
from PIL import Image
t = int(sys.argv[1])
lines = open("anim_0.anim").read().split("\n")
sheet, frames = Image.open("anim_0.png").convert("RGBA"), Image.open(lines[0]).convert("RGBA")
tw = th = 16
texture_w = 1
while texture_w < sheet.size[0]:
    texture_w *= 2
per_row = texture_w // tw
blocks, cur = [], None
for l in lines[1:]:
    if l == "T":
        cur = []
    elif l.startswith("F"):
        cur.append([int(v) for v in l.split()[1:]])
    elif l == "E":
        blocks.append(cur)
for b in blocks:
    at = t % sum(f[2] for f in b)
    for src, target, ms in b:
        if at < ms:
            break
        at -= ms
    pic = frames.crop((0, src * th, tw, src * th + th))
    sheet.paste(pic, ((target % per_row) * tw, (target // per_row) * th))
sheet.save("at%d/anim_0.png" % t)
PY
    (cd "at$t" && "$TVMAP" render anim.tvmz anim.tv.png) || fail "anim: render at $t ms"
    tiled anim.tmx "at$t/tiled.png" --advance-animations "$t"
    out=$(same "at$t/anim.tv.png" "at$t/tiled.png" 2>&1) || fail "anim at $t ms: $out"
done

# Both formats of one map, and every encoding of tile data, give the same
# bytes: the map file and its sheets.
both() { # map, then a directory to compile it into
    mkdir -p "$2"
    "$TVMAP" compile "$1" "$2/out.tvmz" --base "$2" 2>/dev/null || fail "$1 does not compile into $2"
}
both same.tmx fx
both same.tmj fj
for f in out.tvmz out_0.png out_1.png; do
    cmp -s fx/$f fj/$f || fail "same.tmx and same.tmj give different $f"
done
both enc-csv.tmx e-csv
for e in xml base64 zlib gzip zstd; do
    both enc-$e.tmx e-$e
    cmp -s e-csv/out.tvmz e-$e/out.tvmz && cmp -s e-csv/out_0.png e-$e/out_0.png ||
        fail "tile data in $e gives another map than CSV"
done

# What the engine does not draw is named, and the map compiles all the same.
compile looks.tmx looks.tvmz
for w in 'layer "faint": opacity 0.5 is not drawn' 'layer "tinted": tint #ff0000 is not drawn' \
    'layer "far": parallax factor 0.5 x 0.25 is not drawn' 'image layer "sky" is left out'; do
    grep -qF "tvmap: looks.tmx: warning: $w" warn || fail "looks: no warning \"$w\": $(cat warn)"
done

# Refusals: one line naming the file, status 1, nothing written.
refuses() { # description, expected text, map file
    rm -rf out && mkdir out
    local msg
    if msg=$("$TVMAP" compile "$3" out/bad.tvmz 2>&1); then
        fail "$1: exit status 0"
    elif [ "$(printf '%s\n' "$msg" | wc -l)" != 1 ] || [[ "$msg" != *"$3"*"$2"* ]]; then
        fail "$1: message was: $msg"
    fi
    [ -z "$(ls out)" ] || fail "$1: left $(ls out)"
}
sed 's/orientation="orthogonal"/orientation="staggered" staggeraxis="y" staggerindex="odd"/' flips.tmx > stag.tmx
refuses "staggered map" 'orientation "staggered" is not supported' stag.tmx
sed 's/orientation="orthogonal"/orientation="hexagonal" hexsidelength="8" staggeraxis="y" staggerindex="odd"/' \
    flips.tmx > hex.tmx
refuses "hexagonal map" 'orientation "hexagonal" is not supported' hex.tmx
sed 's/tiles.png/no-such.png/' flips.tmx > noimage.tmx
refuses "missing tileset image" "cannot read its image no-such.png" noimage.tmx
"$PY" -c 'from PIL import Image; Image.new("RGBA", (5000, 2), (9, 9, 9, 255)).save("wide.png")'
cat >wide.tmx <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="2" height="1" tilewidth="5000" tileheight="2" infinite="0">
 <tileset firstgid="1" name="wide" tilewidth="5000" tileheight="2"><image source="wide.png" width="5000" height="2"/></tileset>
 <layer id="1" name="l" width="2" height="1"><data encoding="csv">1,2147483649</data></layer>
</map>
EOF
refuses "a tile wider than the sheet limit" "pixels are larger than the sheet limit of 4096 pixels" wide.tmx
# 4095 different tiles in one layer: one more than a sheet holds.
"$PY" - <<'PY'
from PIL import Image
im = Image.new("RGBA", (4096, 1))
im.putdata([(i % 256, i // 256, 7, 255) for i in range(4096)])
im.save("many.png")
ids = ",".join(str(i + 2) for i in range(4095))
open("many.tmx", "w").write(
    '<map orientation="orthogonal" width="4095" height="1" tilewidth="1" tileheight="1">'
    '<tileset firstgid="1" name="many" tilewidth="1" tileheight="1"><image source="many.png"/></tileset>'
    '<layer name="l" width="4095" height="1"><data encoding="csv">%s</data></layer></map>' % ids.replace("4096", "2147487744"))
PY
refuses "more tiles than a sheet holds" "a sheet holds at most 4094" many.tmx

# The back yard still compiles to the committed bytes, from the tileset as it is.
(cd "$SRC" && "$TVMAP" compile res-src/fjorp.tmj "$T/fjorp.tvmz" --base .) || fail "the back yard does not compile"
cmp -s "$T/fjorp.tvmz" "$SRC/res/fjorp.tvmz" || fail "the back yard compiles to other bytes than res/fjorp.tvmz"

[ $fails = 0 ] && echo "tvmap_tiled: all checks passed"
exit $((fails > 0))
