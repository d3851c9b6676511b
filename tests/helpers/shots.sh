# shots.sh - screenshots of the game's window and what tests read from them
# (sourced, not run). Needs T (a scratch folder), W (the window id) and a
# fail function; SHOT_TIMEOUT bounds one capture (10 s unless set).
#   shot               screenshot of the window into $T/shot.png
#   pixel X Y          r,g,b of a pixel of the last screenshot
#   darkest X Y W H    darkest grey level (0-255) in an area of it
shot() { rm -f "$T/shot.png"; timeout "${SHOT_TIMEOUT:-10}" import -window "$W" "$T/shot.png" 2>/dev/null || fail "no screenshot of window $W"; }
pixel() { convert "$T/shot.png" -format "%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]" -crop "1x1+$1+$2" info:; }
darkest() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:; }
