# typing.sh - fast typing into the name entry, checked on screenshots
# (sourced, not run; after shots.sh, with T, W, BUILD and fail set).
#   typing_check SHOTS BACKSPACE_MS
# The name screen is up with an empty entry. Twenty keys typed 5 ms apart
# must show exactly what the same text typed slowly shows, and nothing more
# once the keys are released (no repeat); 25 Backspaces empty the entry.
# Each picture of the entry is the lightest of SHOTS screenshots taken
# 0.3 s apart, so the blinking cursor drops out (give a slow game more).
# No key comes twice in a row in the text: SDL 1.2 takes a release and a
# press of the same key less than 2 ms apart for the keyboard's
# auto-repeat (no hand is that fast).
TYPING_TEXT='10.78.9.1-ab,c=d/x;y'
typing_entry_shot() { # OUT SHOTS
  local i
  rm -f "$T"/typing-e*.png
  for i in $(seq "$2"); do
    shot; convert "$T/shot.png" -crop 380x16+128+248 +repage "$T/typing-e$i.png"; sleep 0.3
  done
  convert "$T"/typing-e*.png -evaluate-sequence max "$1"
}
typing_differ() { compare -metric AE "$1" "$2" null: 2>&1; }
typing_check() {
  local n=$1 d
  typing_entry_shot "$T/empty.png" "$n"
  xdotool type --delay 5 "$TYPING_TEXT"
  sleep 1
  typing_entry_shot "$T/fast.png" "$n"
  sleep 1.5
  typing_entry_shot "$T/later.png" "$n"
  [ "$(typing_differ "$T/fast.png" "$T/empty.png")" != 0 ] || fail "nothing arrived in the entry"
  d=$(typing_differ "$T/fast.png" "$T/later.png")
  [ "$d" = 0 ] || { cp "$T/fast.png" "$T/later.png" "$BUILD/"; fail "the entry changed after typing stopped ($d pixels): a key repeats"; }
  xdotool key --delay "$2" $(printf 'BackSpace %.0s' $(seq 25))
  sleep 0.5
  typing_entry_shot "$T/cleared.png" "$n"
  [ "$(typing_differ "$T/cleared.png" "$T/empty.png")" = 0 ] || fail "25 Backspaces did not empty the entry"
  xdotool type --delay 150 "$TYPING_TEXT"
  sleep 0.5
  typing_entry_shot "$T/slow.png" "$n"
  d=$(typing_differ "$T/fast.png" "$T/slow.png")
  [ "$d" = 0 ] || { cp "$T/fast.png" "$T/slow.png" "$BUILD/"; fail "typed fast, the entry differs from typed slowly ($d pixels): fast.png, slow.png in $BUILD"; }
}
