#!/bin/bash
# tvmap and the game's limits: maps the game cannot play are refused with
# one line naming what is wrong (too many objects, a player number outside
# 1 to 4 or taken twice, a position beyond the world's reach, overlapping
# tiles that would split a layer into too many engine layers), a player
# wider than the map's tiles is warned about; a refused or failed compile
# leaves the files of an earlier one as they were, and a compile removes
# the sheets only its earlier compile made; tvmap render reads the per-user
# directory only when asked.
#
# Env: BUILD (build dir with tvmap), SRC (source tree). Needs Xvfb (render)
# and Python 3 with Pillow.
set -u
if [ -z "${TVMAP_LIMITS_X:-}" ]; then # once, on a private display
    TVMAP_LIMITS_X=1 exec "$SRC/tests/xrun" bash "$0" "$@"
fi
TVMAP="$BUILD/tvmap"
PY=${PYTHON:-/usr/bin/python3}
T=$(mktemp -d /tmp/tvmap-limits.XXXXXX)
trap 'rm -rf "$T"' EXIT
export HOME="$T/home"
mkdir -p "$HOME"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
cd "$T" || exit 1

# make NAME [options]: writes NAME.tmj, a 20 x 15 map of 16-pixel tiles with a
# floor, and the pictures it uses. Options: objects=N (plants), players=IDS
# (comma-separated player_id values), far=1 (a plant 200000 tiles out),
# tall=N (a column of N tiles 16 x 160 pixels, one a row), tile0=1 (the
# floor drawn with tile 0 of its tileset, which is repacked), sprite=FILE.
make() {
    "$PY" - "$@" <<'PY'
import json, sys
from PIL import Image
name, opts = sys.argv[1], dict(a.split("=", 1) for a in sys.argv[2:])
img = Image.new("RGBA", (64, 16))
for i, c in enumerate([(200, 60, 60), (60, 200, 60), (60, 60, 200), (200, 200, 60)]):
    img.paste(c + (255,), (i * 16, 0, i * 16 + 16, 16))
img.save("tiles.png")
Image.new("RGBA", (16, 160), (90, 90, 90, 255)).save("tall.png")
W, H = 20, 15
first = 0 if opts.get("tile0") else 1
floor = [0] * (W * H)
for x in range(W):
    floor[(H - 1) * W + x] = 1 + first
tilesets = [{"firstgid": 1, "name": "tiles", "image": "tiles.png", "imagewidth": 64, "imageheight": 16,
             "tilewidth": 16, "tileheight": 16, "columns": 4, "tilecount": 4, "margin": 0, "spacing": 0,
             "tiles": [{"id": first, "properties": [{"name": "block_down", "type": "bool", "value": True}]}]}]
layers = [{"id": 1, "name": "ground", "type": "tilelayer", "width": W, "height": H, "x": 0, "y": 0,
           "opacity": 1, "visible": True, "data": floor}]
if "tall" in opts:
    tilesets.append({"firstgid": 5, "name": "tall", "image": "tall.png", "imagewidth": 16, "imageheight": 160,
                     "tilewidth": 16, "tileheight": 160, "columns": 1, "tilecount": 1, "margin": 0, "spacing": 0})
    data = [0] * (W * H)
    for y in range(int(opts["tall"])):
        data[y * W + 3] = 5
    layers.append({"id": 2, "name": "tall trees", "type": "tilelayer", "width": W, "height": H, "x": 0, "y": 0,
                   "opacity": 1, "visible": True, "data": data})
objs = []
def obj(props, x=32, y=32):
    objs.append({"id": len(objs) + 1, "name": "o", "type": "", "x": x, "y": y, "width": 16, "height": 16,
                 "rotation": 0, "visible": True,
                 "properties": [{"name": k, "type": "string", "value": v} for k, v in props]})
for pid in filter(None, opts.get("players", "").split(",")):
    obj([("ai", "player"), ("player_id", pid), ("sprite", opts.get("sprite", "none.spr"))])
for k in range(int(opts.get("objects", "0"))):
    obj([("ai", "plant"), ("sprite", "res/plant.spr")])
if opts.get("far"):
    obj([("ai", "plant")], x=16 * 200000)
layers.append({"id": 9, "name": "things", "type": "objectgroup", "x": 0, "y": 0, "opacity": 1, "visible": True,
               "objects": objs})
m = {"type": "map", "orientation": "orthogonal", "renderorder": "right-down", "width": W, "height": H,
     "tilewidth": 16, "tileheight": 16, "infinite": False, "tilesets": tilesets, "layers": layers}
json.dump(m, open(name + ".tmj", "w"))
PY
}

# refused MAP TEXT: the compile fails with one line holding TEXT and writes nothing.
refused() {
    local map=$1 text=$2
    rm -f out.tvmz out_*.png
    if "$TVMAP" compile "$map.tmj" out.tvmz 2>err; then fail "$map: compiled"; return; fi
    [ "$(wc -l <err)" -eq 1 ] || fail "$map: not one line: $(cat err)"
    grep -qF -- "$text" err || fail "$map: the line does not say \"$text\": $(cat err)"
    ls out.tvmz out_* *.tvmap-partial >/dev/null 2>&1 && fail "$map: left files behind: $(ls)"
}

make ok players=1,2,3,4 objects=46
"$TVMAP" compile ok.tmj ok.tvmz 2>err || fail "50 objects with four players are refused: $(cat err)"
[ -s err ] && fail "a map the game plays gets warnings: $(cat err)"

make many players=1,2,3,4 objects=47
refused many "51 objects; the game's world holds at most 50"
make five players=1,2,3,5
refused five "object 4 (\"o\"): a player's \"player_id\" must be 1 to 4 (it is \"5\")"
make twice players=1,2,2,4
refused twice "object 3 (\"o\"): player_id 2 is taken by"
make far players=1,2,3,4 far=1
refused far "lies beyond what the game's positions reach (2147483 pixels)"
make deep players=1,2,3,4 tall=12
refused deep "layer \"tall trees\": its tiles overlap 9 deep"
make shallow players=1,2,3,4 tall=6
"$TVMAP" compile shallow.tmj shallow.tvmz 2>err || fail "tiles overlapping 6 deep are refused: $(cat err)"

# Warnings: a number without its player, and a player wider than the tiles.
make three players=1,2,3
"$TVMAP" compile three.tmj three.tvmz 2>err || fail "three players are refused"
grep -qF "no player object has player_id 4" err || fail "no warning for the missing player 4: $(cat err)"
printf 'none.png 32 32\nD standing\nH 2 0 20 30\nT 100 0\nE\n' >wide.spr
printf 'none.png 32 32\nD standing\nH 2 0 12 30\nT 100 0\nE\n' >narrow.spr
make wide players=1,2,3,4 sprite=wide.spr
"$TVMAP" compile wide.tmj wide.tvmz 2>err || fail "a wide player is refused"
grep -qF "the hitbox of its sprite wide.spr is 20 pixels wide, wider than the 16-pixel tiles" err ||
    fail "no warning for the wide player: $(cat err)"
make narrow players=1,2,3,4 sprite=narrow.spr
"$TVMAP" compile narrow.tmj narrow.tvmz 2>err || fail "a narrow player is refused"
[ -s err ] && fail "a warning for a narrow player: $(cat err)"

# An earlier compile's files: a refused compile leaves them as they were; a
# compile that cannot write one of its files leaves them as they were too
# (nothing renamed into place, no temporary left); the next compile that
# makes no sheet removes the sheet the earlier one made, and nothing else.
make sheet players=1,2,3,4 tile0=1
"$TVMAP" compile sheet.tmj out.tvmz || fail "the map with a repacked layer does not compile"
[ -f out_0.png ] || fail "no sheet out_0.png for the repacked layer"
cp out.tvmz before.tvmz && cp out_0.png before_0.png
echo "not the compiler's" >out_7.png
make many players=1,2,3,4 objects=47
"$TVMAP" compile many.tmj out.tvmz 2>/dev/null && fail "many: compiled"
cmp -s out.tvmz before.tvmz && cmp -s out_0.png before_0.png || fail "a refused compile changed the earlier files"
make sheet2 players=1,2,3,4 tile0=1 tall=2
mkdir out.tvmz.tvmap-partial
"$TVMAP" compile sheet2.tmj out.tvmz 2>err && fail "compiled with out.tvmz unwritable"
grep -qF "out.tvmz: cannot write it" err || fail "the failure does not name out.tvmz: $(cat err)"
cmp -s out.tvmz before.tvmz && cmp -s out_0.png before_0.png || fail "a failed compile changed the earlier files"
rmdir out.tvmz.tvmap-partial
ls *.tvmap-partial >/dev/null 2>&1 && fail "temporary files left behind: $(ls *.tvmap-partial)"
make plain players=1,2,3,4
"$TVMAP" compile plain.tmj out.tvmz || fail "the plain map does not compile"
[ -e out_0.png ] && fail "the earlier compile's sheet out_0.png is still there"
[ -f out_7.png ] || fail "a file the compiler did not make was removed"

# render: the per-user directory only when asked. The map names tiles.png;
# a red one in the per-user directory of "tvmap" must not be drawn unasked.
"$PY" -c 'from PIL import Image; Image.new("RGBA", (64, 16), (255, 0, 0, 255)).save("red.png")'
for id in tvmap quokka26; do
    mkdir -p "$HOME/.torvid/$id" && cp red.png "$HOME/.torvid/$id/tiles.png"
done
left_red() { "$PY" -c 'import sys; from PIL import Image; p = Image.open(sys.argv[1]).convert("RGBA").getpixel((8, 232)); sys.exit(0 if p[:3] == (255, 0, 0) else 1)' "$1"; }
"$TVMAP" render out.tvmz plain.png --no-objects || fail "render"
left_red plain.png && fail "render read the per-user directory unasked"
"$TVMAP" render out.tvmz user.png --no-objects --user quokka26 || fail "render --user"
left_red user.png || fail "render --user quokka26 did not read ~/.torvid/quokka26"
rm -rf "$HOME/.torvid/tvmap"
"$TVMAP" render out.tvmz plain.png --no-objects || fail "render"
[ -e "$HOME/.torvid/tvmap" ] && fail "render made a per-user directory"
"$TVMAP" render out.tvmz x.png --user ../etc 2>/dev/null && fail "render --user takes a path"

[ "$fails" -eq 0 ] && echo "tvmap_limits: ok"
exit $((fails > 0))
