#!/bin/bash
# rootbrawl-sim as its users run it: no window and no display, one line per
# match and the summary, the same output for the same seed, another for
# another seed, and the usage for arguments it does not take.
#
# Env: BUILD (build dir with rootbrawl-sim and res/).
set -u
: "${BUILD:?BUILD must name the build directory}"
SIM=$BUILD/rootbrawl-sim
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "sim: FAIL: $*" >&2; exit 1; }

unset DISPLAY
"$SIM" --matches 6 --players 4 --level normal --seed 1 >"$T/a" 2>"$T/a.err" || fail "exit status $? ($(cat "$T/a.err"))"
"$SIM" --matches 6 --players 4 --level normal --seed 1 >"$T/b" 2>/dev/null || fail "second run"
"$SIM" --matches 6 --players 4 --level normal --seed 2 >"$T/c" 2>/dev/null || fail "third run"
cmp -s "$T/a" "$T/b" || fail "the same seed printed different output: $(diff "$T/a" "$T/b" | head -5)"
cmp -s "$T/a" "$T/c" && fail "seeds 1 and 2 printed the same matches"
[ ! -s "$T/a.err" ] || fail "it wrote to standard error: $(head -3 "$T/a.err")"

# one line per match (winner, length in game seconds, hits, eaten), then the summary
[ "$(grep -cE '^match [1-6]: (winner (Vorp|Zindle|Grottle|Drubnik) from start place [1-4]|no winner( \(time up\))?), [0-9]+\.[0-9]{2} s, [0-9]+ hits, [0-9]+ eaten$' "$T/a")" = 6 ] ||
  fail "match lines: $(head -6 "$T/a")"
grep -qE '^summary: 6 matches of 4 players \(Normal,Normal,Normal,Normal\), seed 1, start places shuffled$' "$T/a" ||
  fail "no summary line"
grep -qE '^wins per character: Vorp [0-9]+ \([0-9.]+%\), Zindle [0-9]+ \([0-9.]+%\), Grottle [0-9]+ \([0-9.]+%\), Drubnik [0-9]+ \([0-9.]+%\), no winner [0-9]+$' "$T/a" ||
  fail "no wins per character"
grep -qE '^wins per start place: 1 [0-9]+ \([0-9.]+%\), 2 [0-9]+ \([0-9.]+%\), 3 [0-9]+ \([0-9.]+%\), 4 [0-9]+ \([0-9.]+%\)$' "$T/a" ||
  fail "no wins per start place"
grep -qE '^match length: median [0-9]+\.[0-9]{2} s, 90th percentile [0-9]+\.[0-9]{2} s$' "$T/a" || fail "no match lengths"
# the wins add up to the matches
total=$(grep '^wins per character' "$T/a" | grep -oE '[A-Za-z] [0-9]+' | awk '{s += $2} END {print s}')
[ "$total" = 6 ] || fail "wins add up to $total of 6"

# --help: the whole usage on standard output, status 0
"$SIM" --help >"$T/help" 2>&1 || fail "--help exit status $?"
for opt in --matches --players --level --levels --seed --places --max-seconds --frame-ms --map --detail --help; do
  grep -q -- "$opt" "$T/help" || fail "--help does not name $opt"
done
# one match of two levels at another frame time on a map named by path; words agree with their numbers
(cd "$BUILD" && "$SIM" --matches 1 --levels hard,easy --frame-ms 33 --map res/fjorp.tvmz --seed 4 --detail) >"$T/one" 2>"$T/one.err" ||
  fail "--levels/--frame-ms/--map: $(cat "$T/one.err")"
grep -qE '^summary: 1 match of 2 players \(Hard,Easy\), seed 4, start places shuffled, frame 33 ms, map res/fjorp.tvmz$' "$T/one" ||
  fail "summary of one match: $(grep summary "$T/one")"
[ "$(grep -cE '^  (Vorp|Zindle): [0-9]+ pulls?, [0-9]+ throws?, [0-9]+ hits? scored, [0-9]+ hits? taken, [0-9]+ eaten, ' "$T/one")" = 2 ] ||
  fail "detail lines: $(grep '^  ' "$T/one")"
grep -qE ' (1 (pulls|throws|hits)|([02-9]|[0-9]{2,}) (pull|throw|hit))[ ,]' "$T/one" && fail "a number disagrees with its word: $(cat "$T/one")"
# a list of levels of another length than the players is refused with a line saying so
"$SIM" --levels hard,easy --players 3 >/dev/null 2>"$T/err"
[ $? = 2 ] && grep -q -- '--levels names 2 levels, --players asks for 3' "$T/err" || fail "a short --levels list was taken"
"$SIM" --matches 1 --map "$T/none.tvmz" >/dev/null 2>"$T/err" && fail "a missing map was taken"
grep -q "Unable to open $T/none.tvmz" "$T/err" || fail "no line for a missing map: $(cat "$T/err")"

for bad in "--players 5" "--level impossible" "--matches 0" "--seed" "--frame-ms 0" "--frame-ms 1001"; do
  # shellcheck disable=SC2086
  "$SIM" $bad >/dev/null 2>"$T/err"
  [ $? = 2 ] && grep -q '^usage: rootbrawl-sim' "$T/err" || fail "'$bad' was taken"
done
echo "sim: ok"
