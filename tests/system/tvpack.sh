#!/bin/bash
# tvpack as a user runs it: create, list, extract, append, and its refusals.
set -u
TVPACK="$BUILD/tvpack"
T=$(mktemp -d /tmp/tvpack.XXXXXX)
trap 'rm -rf "$T"' EXIT
fails=0
check() { # description, then a command that must succeed
    local what=$1; shift
    if ! "$@"; then echo "FAIL: $what"; fails=$((fails + 1)); fi
}
# Runs tvpack expecting a failure whose message contains a text.
refuses() { # description, expected text, tvpack arguments...
    local what=$1 text=$2; shift 2
    local out
    if out=$("$TVPACK" "$@" 2>&1); then
        echo "FAIL: $what: exit status 0"; fails=$((fails + 1))
    elif [[ "$out" != *"$text"* ]]; then
        echo "FAIL: $what: message was: $out"; fails=$((fails + 1))
    fi
}
# A one-member archive by hand (tvpack never writes unsafe names): name, 3 data bytes.
rawArchive() {
    printf '\x83\xb3\x66\x1b\xbb\xa7\x7a\xbc\x00\x00\x00\x01'
    printf '%s' "$1"; head -c $((128 - ${#1})) /dev/zero
    printf '\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00'
    printf 'bad'
}

cd "$T" || exit 1
mkdir -p src/res/sfx out
printf 'hello\n' > src/res/a.txt
head -c 70000 /dev/urandom > src/res/sfx/b.bin
: > src/res/empty
cd src || exit 1

# create + list
check "create" "$TVPACK" create ../game.tvi res/a.txt ./res/sfx/b.bin res/empty
listing=$("$TVPACK" list ../game.tvi)
expected=$(printf 'res/a.txt\t432\t6\nres/sfx/b.bin\t438\t70000\nres/empty\t70438\t0')
check "list shows name, offset, size" test "$listing" = "$expected"

# extract all, and one member
cd ../out || exit 1
check "extract all" "$TVPACK" extract ../game.tvi
check "extracted a.txt" cmp res/a.txt ../src/res/a.txt
check "extracted b.bin" cmp res/sfx/b.bin ../src/res/sfx/b.bin
check "extracted empty" test -f res/empty -a ! -s res/empty
rm -rf res
check "extract one" "$TVPACK" extract ../game.tvi res/sfx/b.bin
check "only the one" test -f res/sfx/b.bin -a ! -e res/a.txt
cd .. || exit 1

# append to a 1000-byte file: found again at offset 1000
head -c 1000 /dev/urandom > host.bin
cp host.bin host.orig
msg=$("$TVPACK" append host.bin game.tvi)
check "append reports offset 1000" test "$msg" = "host.bin: archive appended at offset 1000"
check "host bytes kept" cmp -n 1000 host.bin host.orig
check "host size" test "$(stat -c %s host.bin)" = $((1000 + $(stat -c %s game.tvi)))
check "list appended" test "$("$TVPACK" list host.bin | head -1)" = "$(printf 'res/a.txt\t1432\t6')"
mkdir out2 && cd out2 && check "extract appended" "$TVPACK" extract ../host.bin res/a.txt && cd ..
check "extracted from appended" cmp out2/res/a.txt src/res/a.txt

# refusals
long=$(printf 'n%.0s' $(seq 1 128))
cp src/res/a.txt "$long"
cp game.tvi game.keep
refuses "missing input" "no such file" create game.tvi src/res/a.txt src/nope
check "output untouched after a refusal" cmp game.tvi game.keep
refuses "name over 127 characters" "at most 127" create x.tvi "$long"
check "no output after a refusal" test ! -e x.tvi
refuses "absolute member name" "absolute" create x.tvi "$T/src/res/a.txt"
refuses "climbing member name" '".."' create x.tvi src/../src/res/a.txt
refuses "missing archive" "no such file" list nope.tvi
refuses "not an archive" "not a TVI archive" list host.orig
refuses "not an archive (extract)" "not a TVI archive" extract src/res/a.txt
refuses "missing member" 'no member "zzz"' extract game.tvi zzz
refuses "append a non-archive" "not a TVI archive" append host.orig src/res/a.txt
refuses "append to a missing file" "no such file" append nope.bin game.tvi
refuses "usage" "usage" frobnicate

mkdir -p trap/inside outside
rawArchive "../evil" > trap/up.tvi
rawArchive "/tmp/tvpack-evil-$$" > trap/abs.tvi
rawArchive "lnk/evil" > trap/lnk.tvi
ln -s ../../outside trap/inside/lnk
cd trap/inside || exit 1
refuses "../ member" '".."' extract ../up.tvi
refuses "absolute member" "absolute" extract ../abs.tvi
refuses "member through a symbolic link" "symbolic link" extract ../lnk.tvi
cd ../.. || exit 1
check "nothing written outside" test ! -e trap/evil -a ! -e "/tmp/tvpack-evil-$$" -a ! -e outside/evil

[ $fails = 0 ] && echo "tvpack: all checks passed"
exit $((fails > 0))
