#!/bin/bash
# The Windows installer as a player (or an administrator's script) runs it,
# under wine in the test session's prefix:
#  - rootbrawl-setup.exe /S puts rootbrawl.exe and every file of res/ (byte
#    for byte) under Program Files, the registry value "path" under
#    HKLM\SOFTWARE\libtorvid\quokka26 naming that directory, a Start menu
#    entry, and an uninstaller listed with the installed programs (name,
#    version, quiet uninstall command);
#  - the executable carries an icon and version information with the
#    project's version; the shipped one is stripped, keeps its resources and
#    exports, and its manifest asks for no elevation and declares it
#    DPI-aware; the zip's README.txt holds the licence;
#  - the Start menu entry starts the installed executable in its directory,
#    which shows the name screen in the installed font; a typed name and "OK"
#    bring the main menu;
#  - the listed quiet uninstall command removes the files, the entry, the
#    listing and the registry value.
#
# Env: BUILD (the Windows build directory, with rootbrawl-setup.exe and the
# session started by wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
# Shortcuts stay inside the prefix: wine's menu builder would copy them to
# this machine's own desktop menus.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
TITLE='Rootbrawl ~ //ostbitkrew'
DATA_KEY='HKLM\SOFTWARE\libtorvid\quokka26'
LIST_KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Rootbrawl'
DIR="$WINEPREFIX/drive_c/Program Files/Rootbrawl"
LNK="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Rootbrawl.lnk"
SETUP=$BUILD/rootbrawl-setup.exe
VERSION=$(sed -n 's/^project(rootbrawl VERSION \([0-9.]*\) .*/\1/p' "$SRC/CMakeLists.txt")
T=$(mktemp -d)
cleanup() {
  for w in $(xdotool search --name "^$TITLE\$" 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) && kill "$p" 2>/dev/null
  done
  # a failed run leaves nothing behind for the other tests of the session
  rm -rf "$DIR" "$LNK"
  in_netns wine reg delete "$DATA_KEY" /f >/dev/null 2>&1
  in_netns wine reg delete "$LIST_KEY" /f >/dev/null 2>&1
  rm -rf "$T"
}
trap cleanup EXIT
fail() {
  echo "installer.sh: FAIL: $*" >&2
  [ -f "$T/shot.png" ] && cp "$T/shot.png" "$BUILD/win-installer-fail.png" && echo "installer.sh: screenshot in $BUILD/win-installer-fail.png" >&2
  exit 1
}
[ -f "$SETUP" ] || fail "no $SETUP (makensis missing when the build was configured?)"
# reg_value KEY NAME: the value's data, or nothing
reg_value() { in_netns wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }

# ---- the executable's icon and version information (its resources)
EXE_INFO=$(i686-w64-mingw32-objdump -p "$BUILD/rootbrawl.exe")
for id in 0x000003 0x00000e 0x000010; do # icon, icon group, version
  grep -q "Entry: ID: $id," <<<"$EXE_INFO" || fail "rootbrawl.exe has no resource of type $id"
done
"${PYTHON:-/usr/bin/python3}" - "$BUILD/rootbrawl.exe" "$VERSION" <<'PY' || fail "rootbrawl.exe's version information"
import struct, sys
data = open(sys.argv[1], "rb").read()
at = data.find(struct.pack("<I", 0xFEEF04BD))  # VS_FIXEDFILEINFO
file_ms, file_ls, prod_ms, prod_ls = struct.unpack_from("<4I", data, at + 8)
want = [int(n) for n in sys.argv[2].split(".")]
got = [file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16]
sys.exit(0 if at >= 0 and got == want and (prod_ms, prod_ls) == (file_ms, file_ls) else 1)
PY

# ---- the shipped executable (zip and installer): stripped, yet with its
# resources and exports; its manifest asks for no elevation and declares it
# DPI-aware; the zip's readme carries the licence
SHIP=$BUILD/ship/rootbrawl.exe
[ -f "$SHIP" ] || fail "no $SHIP"
[ -z "$(i686-w64-mingw32-objdump -h "$SHIP" | grep -E '\.debug|\.stab')" ] || fail "the shipped executable has debug sections"
[ -z "$(i686-w64-mingw32-nm "$SHIP" 2>/dev/null)" ] || fail "the shipped executable has a symbol table"
size=$(stat -c %s "$SHIP")
[ "$size" -lt $(($(stat -c %s "$BUILD/rootbrawl.exe") * 3 / 4)) ] || fail "the shipped executable is $size bytes: not stripped?"
SHIP_INFO=$(i686-w64-mingw32-objdump -p "$SHIP")
for id in 0x000003 0x00000e 0x000010 0x000018; do # icon, icon group, version, manifest
  grep -q "Entry: ID: $id," <<<"$SHIP_INFO" || fail "the shipped rootbrawl.exe has no resource of type $id"
done
grep -q 'tv_init_custom' <<<"$SHIP_INFO" || fail "the shipped rootbrawl.exe lost its exports"
grep -aq '<requestedExecutionLevel level="asInvoker"' "$SHIP" || fail "the manifest does not ask to run as the invoker"
grep -aq '<dpiAware[^>]*>true</dpiAware>' "$SHIP" || fail "the manifest does not declare the game DPI-aware"
grep -q 'zlib licence' "$BUILD/ship/README.txt" && grep -q 'Permission is granted to anyone' "$BUILD/ship/README.txt" ||
  fail "README.txt lacks the licence"

# ---- silent install
rm -rf "$DIR" "$LNK"
in_netns wine "$SETUP" /S </dev/null >"$T/setup.log" 2>&1 || fail "the installer ended with status $?"
[ -f "$DIR/rootbrawl.exe" ] || fail "no rootbrawl.exe under Program Files"
cmp -s "$DIR/rootbrawl.exe" "$BUILD/ship/rootbrawl.exe" || fail "the installed rootbrawl.exe is not the shipped (stripped) one"
[ -f "$DIR/uninstall.exe" ] || fail "no uninstaller"
diff <(cd "$SRC/res" && find . -type f ! -name README | sort) <(cd "$DIR/res" && find . -type f | sort) >"$T/res.diff" ||
  { cat "$T/res.diff" >&2; fail "the installed res differs from res/ (< missing, > extra)"; }
while read -r f; do cmp -s "$SRC/res/$f" "$DIR/res/$f" || fail "res/$f differs when installed"; done < <(cd "$SRC/res" && find . -type f ! -name README)
[ "$(reg_value "$DATA_KEY" path)" = 'C:\Program Files\Rootbrawl' ] || fail "the data directory's value is \"$(reg_value "$DATA_KEY" path)\""
[ -f "$LNK" ] || fail "no Start menu entry"
[ "$(reg_value "$LIST_KEY" DisplayName)" = Rootbrawl ] || fail "not listed with the installed programs"
[ "$(reg_value "$LIST_KEY" DisplayVersion)" = "$VERSION" ] || fail "listed as version $(reg_value "$LIST_KEY" DisplayVersion)"
QUIET=$(reg_value "$LIST_KEY" QuietUninstallString)
[ "$QUIET" = '"C:\Program Files\Rootbrawl\uninstall.exe" /S' ] || fail "quiet uninstall command: $QUIET"

# ---- the Start menu entry starts the installed game
SHOT_TIMEOUT=20 # wine under qemu draws slowly
. "$SRC/tests/helpers/shots.sh"
wait_screen() { # x y colour what (60 s)
  for _ in $(seq 300); do shot; [ "$(pixel "$1" "$2")" = "$3" ] && return 0; sleep 0.2; done
  fail "$4: pixel ($1,$2) never became $3"
}
expect_text() { local d; d=$(darkest "$1" "$2" "$3" "$4"); [ "$d" -lt 100 ] || fail "$5: no text in ${3}x${4}+$1+$2"; }
click() { xdotool mousemove --window "$W" "$1" "$2"; sleep 0.2; xdotool mousedown 1; sleep 0.4; xdotool mouseup 1; sleep 0.2; }
PANE=221,221,205
CLEAR=127,127,127

in_netns wine start /unix "$LNK" </dev/null >"$T/start.log" 2>&1 || fail "the Start menu entry does not start"
W=""
for _ in $(seq 600); do W=$(xdotool search --onlyvisible --name "^$TITLE\$" 2>/dev/null | head -1); [ -n "$W" ] && break; sleep 0.2; done
[ -n "$W" ] || fail "no game window from the Start menu entry"
GPID=$(xdotool getwindowpid "$W")
grep -qF 'C:\Program Files\Rootbrawl\rootbrawl.exe' "/proc/$GPID/cmdline" || fail "the entry runs $(tr '\0' ' ' <"/proc/$GPID/cmdline")"
[ "$(readlink "/proc/$GPID/cwd")" = "$DIR" ] || fail "the game runs in $(readlink "/proc/$GPID/cwd")"
xdotool mousemove --window "$W" 320 240
xdotool windowfocus --sync "$W" 2>/dev/null
wait_screen 125 300 $PANE "name screen"
expect_text 230 195 180 25 "name screen: the title in the installed font"
xdotool key --delay 150 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 150 'Win'
sleep 0.3
click 147 291                                   # "OK"
wait_screen 20 20 $PANE "main menu after OK"
wait_screen 320 235 $CLEAR "main menu after OK"
click 320 206                                   # "Quit game"
for _ in $(seq 300); do kill -0 "$GPID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$GPID" 2>/dev/null && fail "\"Quit game\" did not end the installed game"

# ---- the listed quiet uninstall command (the uninstaller goes on in a copy of itself)
in_netns wine "$DIR/uninstall.exe" /S </dev/null >"$T/uninstall.log" 2>&1 || fail "the uninstaller ended with status $?"
for _ in $(seq 300); do [ -e "$DIR" ] || break; sleep 0.2; done
[ ! -e "$DIR" ] || fail "left under Program Files: $(cd "$DIR" && find . | tr '\n' ' ')"
[ ! -e "$LNK" ] || fail "the Start menu entry is left"
in_netns wine reg query "$DATA_KEY" >/dev/null 2>&1 && fail "the registry key of the data directory is left"
in_netns wine reg query "$LIST_KEY" >/dev/null 2>&1 && fail "still listed with the installed programs"
echo "installer.sh: all checks passed"
