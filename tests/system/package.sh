#!/bin/bash
# The Debian package and make install, checked as a distribution would check
# them, without installing anything on this machine:
#  - the package is rootbrawl_<version>_amd64.deb with the project's version
#    and library dependencies computed from the executable;
#  - lintian reports no errors (its warnings are printed);
#  - the desktop entry passes desktop-file-validate, names a command that the
#    package puts on the path and an icon it ships at every size (each PNG
#    that size); the metainfo passes appstreamcli validate with the same
#    version; the manual page renders without a warning from man and names
#    the LAN ports; the copyright file holds the zlib licence and the font's;
#  - the installed layout lets the game find its data: the command leads to
#    the executable, its res beside it leads to the engine's data directory,
#    which holds exactly the files dist/data-files.txt lists, byte for byte,
#    and that list names every data file of the repository;
#  - make install (into a DESTDIR) installs the same files as the package;
#    make uninstall with another DESTDIR fails and keeps the lists, with the
#    right one it leaves none of the files and none of the directories the
#    install made, and a directory that was there before stays.
#
# Env: BUILD (the Linux build directory, configured), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "package: FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb lintian desktop-file-validate appstreamcli man identify; do
  command -v $tool >/dev/null || fail "$tool is missing (tools/install-deps)"
done
VERSION=$(sed -n 's/^project(rootbrawl VERSION \([0-9.]*\) .*/\1/p' "$SRC/CMakeLists.txt")
[ -n "$VERSION" ] || fail "no version in CMakeLists.txt"

# ---- the package and its control data
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$T/pkg" >"$T/cpack.log" 2>&1 || { cat "$T/cpack.log" >&2; fail "cpack"; }
DEB=$T/pkg/rootbrawl_${VERSION}_amd64.deb
[ -f "$DEB" ] || fail "no $(basename "$DEB"): $(ls "$T/pkg")"
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "package version $(dpkg-deb -f "$DEB" Version)"
deps=$(dpkg-deb -f "$DEB" Depends)
for lib in libsdl1.2debian libmodplug1 libbz2-1.0 libasound2 libc6 libgl1; do
  grep -q "\b$lib\b" <<<"$deps" || fail "Depends lacks $lib: $deps"
done

lintian "$DEB" >"$T/lintian.txt" 2>&1
grep '^W:' "$T/lintian.txt" | sed 's/^/package: lintian: /'
if grep -q '^E:' "$T/lintian.txt"; then grep '^E:' "$T/lintian.txt" >&2; fail "lintian reports errors"; fi

# ---- what it installs
R=$T/root
dpkg-deb -x "$DEB" "$R"
APP=$(ls "$R/usr/share/applications")
[ "$(wc -l <<<"$APP")" = 1 ] && [[ $APP == *.desktop ]] || fail "not one desktop entry: $APP"
DESKTOP=$R/usr/share/applications/$APP
desktop-file-validate "$DESKTOP" >"$T/dfv.txt" 2>&1 || { cat "$T/dfv.txt" >&2; fail "desktop-file-validate"; }
exec_cmd=$(sed -n 's/^Exec=//p' "$DESKTOP")
[ -L "$R/usr/games/$exec_cmd" ] || fail "the entry's command \"$exec_cmd\" is not in /usr/games"
icon=$(sed -n 's/^Icon=//p' "$DESKTOP")
for n in 16 24 32 48 64 128 256; do
  f=$R/usr/share/icons/hicolor/${n}x$n/apps/$icon.png
  [ -f "$f" ] || fail "no ${n}x$n icon"
  [ "$(identify -format '%wx%h' "$f")" = "${n}x$n" ] || fail "the ${n}x$n icon is $(identify -format '%wx%h' "$f")"
done

META=$R/usr/share/metainfo/${APP%.desktop}.metainfo.xml
[ -f "$META" ] || fail "no metainfo named after the desktop entry"
appstreamcli validate --no-net "$META" >"$T/as.txt" 2>&1 || { cat "$T/as.txt" >&2; fail "appstreamcli validate"; }
grep -q "<release version=\"$VERSION\"" "$META" || fail "the metainfo's release is not $VERSION"
grep -q "<launchable type=\"desktop-id\">$APP<" "$META" || fail "the metainfo does not launch $APP"

MAN=$R/usr/share/man/man6/rootbrawl.6.gz
[ -f "$MAN" ] || fail "no manual page rootbrawl(6)"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$MAN" >"$T/man.txt" 2>"$T/man.err"
[ ! -s "$T/man.err" ] || { cat "$T/man.err" >&2; fail "man --warnings"; }
for w in 1338/udp 1339/tcp /usr/share/games/quokka26 Escape; do
  grep -q "$w" "$T/man.txt" || fail "the manual page does not mention $w"
done
grep -q "Bitstream Vera" "$R/usr/share/doc/rootbrawl/copyright" || fail "the copyright file lacks the font's licence"
grep -q "Licence: the zlib licence" "$R/usr/share/doc/rootbrawl/copyright" && grep -q "Permission is granted to anyone" "$R/usr/share/doc/rootbrawl/copyright" ||
  fail "the copyright file does not name the zlib licence"
zcat "$R/usr/share/doc/rootbrawl/changelog.gz" | head -1 | grep -q "^rootbrawl ($VERSION)" || fail "the changelog does not start at $VERSION"

# ---- the layout the game's paths need
[ "$(cd "$R/usr/games" && readlink -f "$exec_cmd")" = "$R/usr/lib/games/rootbrawl/rootbrawl-linux" ] ||
  fail "/usr/games/$exec_cmd does not lead to the executable"
[ -x "$R/usr/lib/games/rootbrawl/rootbrawl-linux" ] || fail "the executable is not executable"
[ "$(cd "$R/usr/lib/games/rootbrawl" && readlink -f res)" = "$R/usr/share/games/quokka26/res" ] ||
  fail "res beside the executable does not lead to the data directory"
DATA=$R/usr/share/games/quokka26/res
shipped() { sed -e '/^#/d' -e '/^[[:space:]]*$/d' "$SRC/dist/data-files.txt" | sort; }
diff <(shipped) <(cd "$DATA" && find . ! -type d | sed 's|^\./||' | sort) >"$T/res.diff" ||
  { cat "$T/res.diff" >&2; fail "the data directory does not hold the listed data set (< missing, > extra)"; }
while read -r f; do cmp -s "$SRC/res/$f" "$DATA/$f" || fail "res/$f differs when installed"; done < <(shipped)
if git -C "$SRC" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  unlisted=$(comm -23 <(git -C "$SRC" ls-files res | sed 's|^res/||' | grep -vx README | sort) <(shipped))
  [ -z "$unlisted" ] || fail "data files not in dist/data-files.txt (they would not ship): $unlisted"
fi
if find "$DATA" -type f -perm /111 | grep -q .; then fail "executable data files: $(find "$DATA" -type f -perm /111)"; fi

# ---- make install (here: into a DESTDIR, prefix /usr) installs what the package does; make uninstall removes it
list() { (cd "$1" && find . ! -type d | sort); }
mk() { env -u SUDO_USER make --no-print-directory -C "$SRC" BUILD="$BUILD" JOBS=2 PREFIX=/usr "$@"; }
mkdir -p "$T/inst/usr/share/applications" # there before, with somebody else's file
echo other >"$T/inst/usr/share/applications/other.desktop"
mk DESTDIR="$T/inst" install >"$T/install.log" 2>&1 || { cat "$T/install.log" >&2; fail "make install"; }
diff <(list "$R") <(list "$T/inst" | grep -v other.desktop) >"$T/inst.diff" ||
  { cat "$T/inst.diff" >&2; fail "make install and the package differ (< package, > install)"; }
mk DESTDIR="$T/elsewhere" uninstall >"$T/uninstall.log" 2>&1 && fail "make uninstall with another DESTDIR succeeded"
grep -q "Give make uninstall the DESTDIR" "$T/uninstall.log" || { cat "$T/uninstall.log" >&2; fail "no reason for the failed uninstall"; }
[ -f "$BUILD/installed_files.txt" ] || fail "make uninstall with another DESTDIR dropped the list of installed files"
mk DESTDIR="$T/inst" uninstall >"$T/uninstall.log" 2>&1 || { cat "$T/uninstall.log" >&2; fail "make uninstall"; }
left=$(cd "$T/inst" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/share ./usr/share/applications ./usr/share/applications/other.desktop " ] ||
  fail "make uninstall left more than the directory that was there before: $left"
[ ! -e "$BUILD/installed_files.txt" ] || fail "make uninstall kept its list"
echo "package: ok ($(basename "$DEB"), $(stat -c %s "$DEB") bytes; lintian: $(grep -c '^W:' "$T/lintian.txt") warnings)"
