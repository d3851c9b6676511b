#!/bin/bash
# The Windows installer as a player clicks through it, under wine: a welcome
# page with the picture of the game beside it (the match's sky in its top
# corner, not the stock picture), the licence page with the zlib licence,
# the folder, the files, and the finish page, whose "Run Rootbrawl" (checked)
# starts the installed game (the installer has it started by Explorer, so
# with the rights of the user who is logged in, not its own; wine cannot
# show the difference). Then the quiet uninstall.
#
# Env: BUILD (the Windows build directory, with rootbrawl-setup.exe and the
# session started by wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-game"
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
SETUP=$BUILD/rootbrawl-setup.exe
DIR="$WINEPREFIX/drive_c/Program Files/Rootbrawl"
[ -f "$SETUP" ] || fail "no $SETUP (makensis missing when the build was configured?)"
SKY=136,242,255

in_netns wine "$SETUP" </dev/null >"$T/setup.log" 2>&1 &
PIDS+=($!)
W=""
for _ in $(seq 300); do
  W=$(xdotool search --onlyvisible --name '^Rootbrawl.* Setup$' 2>/dev/null | head -1)
  [ -n "$W" ] && break; sleep 0.2
done
[ -n "$W" ] || fail "no installer window"
next() { xdotool windowfocus --sync "$W" 2>/dev/null; xdotool key Return; sleep 1; }

wait_screen 20 20 $SKY "the welcome page's picture"
next
shot
[ "$(pixel 20 20)" != $SKY ] || fail "the licence page still shows the welcome picture"
next # the licence: Next
next # the folder: Install
wait_screen 20 20 $SKY "the finish page's picture"
[ -f "$DIR/rootbrawl.exe" ] || fail "nothing installed under Program Files"
next # Finish, with "Run Rootbrawl" checked
OLD=$(xdotool getwindowpid "$W" 2>/dev/null || echo none)
find_window "$OLD"
grep -qF 'C:\Program Files\Rootbrawl\rootbrawl.exe' "/proc/$WPID/cmdline" || fail "Run Rootbrawl started $(tr '\0' ' ' <"/proc/$WPID/cmdline")"
kill "$WPID"
in_netns wine "C:\\Program Files\\Rootbrawl\\uninstall.exe" /S </dev/null >"$T/uninstall.log" 2>&1 || fail "the uninstaller ended with status $?"
for _ in $(seq 50); do [ -e "$DIR/rootbrawl.exe" ] || break; sleep 0.2; done
[ -e "$DIR/rootbrawl.exe" ] && fail "the uninstaller left rootbrawl.exe"
echo "setup_pages.sh: all checks passed"
