# usermap.sh - shell functions the map tests and the map benchmark source:
# game processes each in a home of its own (so a per-user directory of its
# own), and a player's own map made from the back yard. Needs T (a scratch
# folder), BUILD (net_probe, tvmap), SRC and python3 with PIL.
#   homes_probe FILE [VAR=VALUE...]  writes FILE, a net_probe that runs with
#                         HOME=$T/home-NAME (NAME: its first argument) and the settings
#   user_map MAPS NAME TITLE KIND  writes MAPS/NAME.tvmz and its sheet MAPS/NAME_tiles.png
#                         as a player adds a map to the per-user maps/ folder MAPS: the
#                         back yard's layout with the title; KIND "colours" turns the
#                         back yard's colours round, "noise" puts its tiles on a
#                         1024 x 1024 sheet of noise (about 4 MiB, it does not compress)
homes_probe() {
  local file=$1
  shift
  cat >"$file" <<EOF
#!/bin/sh
mkdir -p "$T/home-\$1"
HOME="$T/home-\$1" $* exec "$BUILD/net_probe" "\$@"
EOF
  chmod +x "$file"
}

user_map() {
  local maps=$1 name=$2 title=$3 kind=$4
  mkdir -p "$maps"
  /usr/bin/python3 - "$SRC" "$maps" "$name" "$title" "$kind" <<'PY' || return 1
import json, random, sys
from PIL import Image
src, maps, name, title, kind = sys.argv[1:6]
d = json.load(open(src + "/res-src/fjorp.tmj"))
for p in d["properties"]:
    if p["name"] == "title":
        p["value"] = title
d["tilesets"][0]["image"] = maps + "/" + name + "_tiles.png"
json.dump(d, open(maps + "/" + name + ".tmj", "w"))
base = Image.open(src + "/res/fjorp_tiles.png").convert("RGBA")
if kind == "colours":
    r, g, b, a = base.split()
    Image.merge("RGBA", (b, r, g, a)).save(maps + "/" + name + "_tiles.png")
else:
    rnd = random.Random(26)
    sheet = Image.frombytes("RGBA", (1024, 1024), bytes(rnd.getrandbits(8) for _ in range(1024 * 1024 * 4)))
    sheet.paste(base, (0, 0))
    sheet.save(maps + "/" + name + "_tiles.png", compress_level=0)
PY
  "$BUILD/tvmap" compile "$maps/$name.tmj" "$maps/$name.tvmz" --base "$maps/.." >/dev/null 2>&1 || return 1
  rm "$maps/$name.tmj"
}
