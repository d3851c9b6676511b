#!/bin/bash
# tvmap as a map maker uses it: compile the Tiled fixture map, dump it,
# export it and compile the export again, tile data in every encoding, and
# every refusal (with its message, and no output file left behind).
set -u
TVMAP="$BUILD/tvmap"
FIX="$SRC/tests/fixtures/maps"
T=$(mktemp -d /tmp/tvmap.XXXXXX)
trap 'rm -rf "$T"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
check() { # description, then a command that must succeed
    local what=$1; shift
    "$@" || fail "$what"
}

cp "$FIX"/tiles.png "$FIX"/deco.png "$FIX"/deco.tsj "$FIX"/small.tmj "$T"/
cd "$T" || exit 1

# The fixture compiles to the committed map file, byte for byte.
check "compile" "$TVMAP" compile small.tmj out.tvmz
check "same bytes as the committed small.tvmz" cmp out.tvmz "$FIX/small.tvmz"

expected='out.tvmz: orthogonal map, 2 layers, 3 objects
map properties:
  music = res/sfx/none.ogg
  title = Small yard
layer 0: 6 x 4 tiles of 16 x 16, offset x 0, offset y 0
  properties:
    tileset = tiles.png
    kind = solid
  collision cells: block_up 6 block_right 6 block_down 6 block_left 6
  tiles: 12 cells drawn, 2 different
layer 1: 6 x 4 tiles of 16 x 16, offset x -4, offset y 2
  properties:
    tileset = deco.png
    parallax = 0.5
  collision cells: block_up 0 block_right 0 block_down 0 block_left 0
  tiles: 2 cells drawn, 1 different
object 0: tile (1, 2), layer 0
  ai = player
  player_id = 1
  sprite = res/player.spr
object 1: tile (3, 2), layer 1
  ai = plant
  sprite = res/plant.spr
object 2: tile (4, 2), layer 0
  flag = true
  weight = 2.5'
got=$("$TVMAP" dump out.tvmz)
[ "$got" = "$expected" ] || { fail "dump"; diff <(echo "$expected") <(echo "$got"); }

# Image paths are relative to --base.
mkdir -p game/maps
check "compile from elsewhere" "$TVMAP" compile small.tmj game/maps/other.tvmz --base "$T/.."
"$TVMAP" dump game/maps/other.tvmz | grep -q "tileset = $(basename "$T")/tiles.png" || fail "--base"

# Export, then compile the export: the same map file. The export may live in
# another directory; its image paths point back at the images.
mkdir -p edit
check "export" "$TVMAP" export out.tvmz edit/small.tmj
grep -q '"image": "../tiles.png"' edit/small.tmj || fail "export: image path relative to the output"
check "compile the export" "$TVMAP" compile edit/small.tmj again.tvmz
check "export round trip" cmp out.tvmz again.tvmz

# Tile data as base64 (plain and gzip) and as a plain list give the same map.
TILES='{"firstgid": 1, "name": "tiles", "image": "tiles.png", "imagewidth": 64, "imageheight": 32,
 "tilewidth": 16, "tileheight": 16, "tilecount": 8, "columns": 4, "margin": 0, "spacing": 0}'
minimal() { # a 2 x 1 map: the layer's tile data fields, optionally the tilesets (default tiles.png)
    cat <<EOF
{"type": "map", "orientation": "orthogonal", "width": 2, "height": 1, "tilewidth": 16, "tileheight": 16,
 "infinite": false, "tilesets": [${2:-$TILES}],
 "layers": [{"type": "tilelayer", "name": "l", "width": 2, "height": 1, $1}]}
EOF
}
gids='\x02\x00\x00\x00\x03\x00\x00\x00'
minimal '"data": [2, 3]' > list.tmj
minimal "\"encoding\": \"base64\", \"data\": \"$(printf "$gids" | base64 -w0)\"" > b64.tmj
minimal "\"encoding\": \"base64\", \"compression\": \"gzip\", \"data\": \"$(printf "$gids" | gzip -c | base64 -w0)\"" > gz.tmj
check "plain list" "$TVMAP" compile list.tmj list.tvmz
for v in b64 gz; do
    check "$v" "$TVMAP" compile $v.tmj $v.tvmz
    check "$v gives the same map" cmp list.tvmz $v.tvmz
done

# An isometric map: layers keep the tileset's tile size and the map's tile
# height as their row height; its export compiles to the same map.
iso() {
    minimal "$1" | sed 's/"orthogonal", "width": 2, "height": 1, "tilewidth": 16, "tileheight": 16/"isometric", "width": 2, "height": 1, "tilewidth": 16, "tileheight": 8/'
}
iso '"data": [2, 3]' > iso.tmj
check "isometric" "$TVMAP" compile iso.tmj iso.tvmz
"$TVMAP" dump iso.tvmz | grep -q "^iso.tvmz: isometric map" || fail "isometric: kind"
"$TVMAP" dump iso.tvmz | grep -q "^layer 0: 2 x 1 tiles of 16 x 16, row height 8, offset y 0$" || fail "isometric: row height"
check "isometric export" "$TVMAP" export iso.tvmz edit/iso.tmj
check "isometric export compiles" "$TVMAP" compile edit/iso.tmj iso2.tvmz
check "isometric round trip" cmp iso.tvmz iso2.tvmz

# Refusals: exit status 1, the file named with what is wrong, no output.
refuses() { # description, expected text, map JSON
    local what=$1 text=$2
    printf '%s\n' "$3" > bad.tmj
    rm -f bad.tvmz
    local out
    if out=$("$TVMAP" compile bad.tmj bad.tvmz 2>&1); then
        fail "$what: exit status 0"
    elif [[ "$out" != *"bad.tmj"*"$text"* ]]; then
        fail "$what: message was: $out"
    fi
    [ ! -e bad.tvmz ] && [ ! -e bad.tvmz.tvmap-partial ] || fail "$what: an output file was left"
}
refuses "tile outside its tileset" "tile 4096 lies outside tileset \"tiles\"" \
    "$(minimal '"data": [4097, 0]' | sed 's/"tilecount": 8/"tilecount": 8192/')"
refuses "layer over the format's limit" "the map format holds at most" \
    "$(minimal '"data": []' | sed 's/"width": 2, "height": 1, "data"/"width": 10000, "height": 10000, "data"/')"
refuses "object on a layer that does not exist" "is not a tile layer of the map" \
    "$(minimal '"data": [2, 2]}, {"type": "objectgroup", "name": "o", "objects": [{"id": 1, "x": 0, "y": 0,
     "properties": [{"name": "layer", "type": "int", "value": 3}]}]')"
refuses "isometric layer with an x offset" "isometric layers cannot have an x offset" \
    "$(iso '"offsetx": 3, "data": [2, 2]')"
refuses "not a map at all" "holds no <map>" '<?xml version="1.0"?><tileset/>'

# What the engine cannot draw from the tileset as it is gets repacked into a
# sheet beside the map file: flipped tiles, tile 0, two tilesets in a layer.
# External XML tilesets, infinite maps and XML maps are read.
compiles() { # description, expected dump line, map text
    printf '%s\n' "$3" > ok.tmj
    rm -f ok.tvmz ok_0.png
    "$TVMAP" compile ok.tmj ok.tvmz 2>/dev/null || { fail "$1: refused"; return; }
    "$TVMAP" dump ok.tvmz | grep -qxF "$2" || fail "$1: no line \"$2\" in the dump"
}
compiles "flip bits" "    tileset = ok_0.png" "$(minimal '"data": [2147483650, 0]')"
compiles "tile 0" "    tileset = ok_0.png" "$(minimal '"data": [1, 2]')"
compiles "two tilesets on a layer" "  tiles: 2 cells drawn, 2 different" \
    "$(minimal '"data": [2, 10]' "$TILES, {\"firstgid\": 9, \"source\": \"deco.tsj\"}")"
printf '<tileset name="tiles" tilewidth="16" tileheight="16"><image source="tiles.png"/></tileset>\n' > tiles.tsx
compiles "external XML tileset" "    tileset = tiles.png" "$(minimal '"data": [2, 2]' '{"firstgid": 1, "source": "tiles.tsx"}')"
compiles "infinite map" "layer 0: 2 x 1 tiles of 16 x 16, offset x 0, offset y 0" \
    "$(minimal '"chunks": [{"x": -16, "y": 0, "width": 16, "height": 1, "data": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,2,3]}]' |
       sed 's/"infinite": false/"infinite": true/')"
compiles "Tiled XML map" "ok.tvmz: orthogonal map, 0 layers, 0 objects" \
    '<?xml version="1.0"?><map orientation="orthogonal" tilewidth="16" tileheight="16"/>'

# dump and export refuse what is not a map file, and usage errors exit 2.
printf 'not a map' > junk.tvmz
out=$("$TVMAP" dump junk.tvmz 2>&1) && fail "dump of junk: exit status 0"
[[ "$out" == *"junk.tvmz"*"not a readable map file"* ]] || fail "dump of junk: message was: $out"
"$TVMAP" export junk.tvmz junk.tmj 2>/dev/null && fail "export of junk: exit status 0"
[ ! -e junk.tmj ] || fail "export of junk left an output file"
"$TVMAP" compile 2>/dev/null; [ $? = 2 ] || fail "usage: exit status"

[ $fails = 0 ] && echo "tvmap: all checks passed"
exit $((fails > 0))
