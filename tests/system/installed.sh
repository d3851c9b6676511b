#!/bin/bash
# The Debian package installed and played as a player would, in a throw-away
# root: a mount namespace of this test whose /usr, /var and /etc are overlays
# on a private tmpfs, so dpkg installs and removes for real while the
# machine's own files never change. Inside one network namespace of its own
# (tests/helpers/netlan.sh, one machine on its own bridge):
#  - dpkg -i installs the package;
#  - the desktop entry's command, run as a desktop session would (its PATH),
#    starts the installed executable in its installed directory, and it shows
#    the name screen; a typed name and "OK" bring the main menu;
#  - "Host game" and "Start game" alone: the match loads the installed map and
#    ends at once with the host as the winner (the game-over screen);
#  - "Main menu" restarts the installed game at the main menu with the name;
#  - dpkg --purge leaves none of the package's files or directories, and
#    nothing of the game in the overlays.
# Keys and clicks from xdotool, checked on screenshots of the window.
#
# Env: BUILD (the Linux build directory), SRC (the source tree). Needs root.
set -u
: "${BUILD:?}" "${SRC:?}"

# ---- the throw-away root (run by the test itself, see below)
if [ "${1:-}" = --inside ]; then
  DEB=$2 T=$3
  say() { echo "inside: $*"; }
  mkdir -p "$T/ovl"
  mount -t tmpfs rbinstall "$T/ovl" || { say "FAIL no tmpfs"; exit 1; }
  for d in usr var etc; do
    mkdir -p "$T/ovl/$d.up" "$T/ovl/$d.work"
    mount -t overlay overlay -o "lowerdir=/$d,upperdir=$T/ovl/$d.up,workdir=$T/ovl/$d.work" "/$d" ||
      { say "FAIL no overlay on /$d"; exit 1; }
  done
  dpkg -i "$DEB" >"$T/dpkg-install.log" 2>&1 || { cat "$T/dpkg-install.log"; say "FAIL dpkg -i"; exit 1; }
  desktop=$(dpkg -L rootbrawl | grep '^/usr/share/applications/.*\.desktop$')
  cmd=$(sed -n 's/^Exec=//p' "$desktop")
  say "installed; the entry's command: $cmd"
  mkdir -p "$T/home"
  # as a desktop session starts it: the session's PATH, no shell
  # shellcheck disable=SC2086
  env -i DISPLAY="$DISPLAY" HOME="$T/home" LOGNAME=player SDL_AUDIODRIVER=dummy \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games $cmd >"$T/game.log" 2>&1 &
  echo $! >"$T/game.pid"
  for _ in $(seq 1200); do [ -e "$T/remove" ] && break; sleep 0.1; done
  kill "$(cat "$T/game.pid")" 2>/dev/null
  wait
  files=$(dpkg -L rootbrawl)
  dpkg --purge rootbrawl >"$T/dpkg-purge.log" 2>&1 || { cat "$T/dpkg-purge.log"; say "FAIL dpkg --purge"; exit 1; }
  left=""
  while read -r f; do
    case "$f" in /. | /usr | /usr/share | /usr/lib | /usr/games | /usr/share/*/ | "") continue ;; esac
    if [ -L "$f" ] || [ -f "$f" ]; then left="$left $f"; fi
    case "$f" in */rootbrawl | */quokka26 | */quokka26/res*) [ -d "$f" ] && left="$left $f/" ;; esac
  done <<<"$files"
  traces=$(cd "$T/ovl" && find . -path ./var.up/lib/dpkg -prune -o \( -name '*rootbrawl*' -o -name '*quokka26*' \) -print)
  [ -z "$left" ] || { say "FAIL left after removal:$left"; exit 1; }
  [ -z "$traces" ] || { say "FAIL traces in the overlays: $traces"; exit 1; }
  say "purged, nothing left"
  exit 0
fi

PANE=221,221,205
CLEAR=127,127,127
LAN_TEST=installed
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
fail() {
  [ -f "$T/shot.png" ] && cp "$T/shot.png" "$BUILD/installed-fail.png" && echo "installed: last screenshot in $BUILD/installed-fail.png" >&2
  lan_fail "$@"
}
for tool in cpack dpkg unshare; do command -v $tool >/dev/null || fail "$tool is missing"; done
VERSION=$(sed -n 's/^project(rootbrawl VERSION \([0-9.]*\) .*/\1/p' "$SRC/CMakeLists.txt")
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$T/pkg" >"$T/cpack.log" 2>&1 || fail "cpack"
DEB=$T/pkg/rootbrawl_${VERSION}_amd64.deb
[ -f "$DEB" ] || fail "no package"
lan_up 1
lan_run 1 "$T/inside.log" unshare -m --propagation private bash "$0" --inside "$DEB" "$T"
INSIDE=$LAST_PID
lan_expect "$T/inside.log" '^inside: installed' 120 "installing the package"

. "$SRC/tests/helpers/shots.sh"
wait_screen() { # x y colour what
  for _ in $(seq 100); do shot; [ "$(pixel "$1" "$2")" = "$3" ] && return 0; sleep 0.2; done
  fail "$4: pixel ($1,$2) is $(pixel "$1" "$2"), not $3"
}
wait_text() { # x y w h what
  for _ in $(seq 100); do shot; [ "$(darkest "$1" "$2" "$3" "$4")" -lt 100 ] && return 0; sleep 0.2; done
  fail "$5: no text in $3x$4+$1+$2"
}
menu() { wait_screen 20 20 $PANE "$1"; wait_screen 320 235 $CLEAR "$1"; wait_text 250 15 140 30 "$1: title"; }

# ---- the installed game, started by its desktop entry's command
for _ in $(seq 100); do [ -s "$T/game.pid" ] && break; sleep 0.1; done
GPID=$(cat "$T/game.pid")
W=$(lan_window "$GPID" 0) || fail "no window of the installed game"
exe=$(readlink "/proc/$GPID/exe")
[ "$exe" = /usr/lib/games/rootbrawl/rootbrawl-linux ] || fail "the entry's command runs $exe"
[ "$(readlink "/proc/$GPID/cwd")" = /usr/lib/games/rootbrawl ] || fail "the game runs in $(readlink "/proc/$GPID/cwd")"
wait_screen 125 300 $PANE "name screen"
wait_text 230 195 180 25 "name screen: title (the installed font)"
lan_key "$W" BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
lan_type "$W" Tess
lan_click "$W" 147 291                              # "OK"
menu "main menu after a name"

# ---- hosting alone: the match on the installed map, the game over at once
lan_click "$W" 320 86                               # "Host game"
wait_text 20 64 200 16 "the host lists itself"
lan_click "$W" 115 446                              # "Start game"
lan_expect "$T/game.log" '^Started game as player 0$' 10 "the match's start"
wait_text 290 440 60 12 "the game-over screen's \"Main menu\""
wait_text 200 62 240 36 "the winner's line"
if grep -q 'Unable' "$T/game.log"; then fail "the installed game missed a file: $(grep Unable "$T/game.log")"; fi

# ---- "Main menu": the installed game starts anew with the name
lan_click "$W" 320 446
for _ in $(seq 50); do [ "$(tr '\0' ' ' <"/proc/$GPID/cmdline")" = "rootbrawl-linux Tess " ] && break; sleep 0.1; done
[ "$(tr '\0' ' ' <"/proc/$GPID/cmdline")" = "rootbrawl-linux Tess " ] || fail "no restart with the name: $(tr '\0' ' ' <"/proc/$GPID/cmdline")"
[ "$(readlink "/proc/$GPID/exe")" = /usr/lib/games/rootbrawl/rootbrawl-linux ] || fail "the restart runs $(readlink "/proc/$GPID/exe")"
W=$(lan_window "$GPID" 0) || fail "no window after the restart"
menu "main menu after the restart"

# ---- removal
touch "$T/remove"
lan_expect "$T/inside.log" '^inside: (purged|FAIL)' 120 "removing the package"
grep -q '^inside: FAIL' "$T/inside.log" && fail "$(grep '^inside: FAIL' "$T/inside.log")"
wait "$INSIDE" 2>/dev/null
echo "installed: ok"
