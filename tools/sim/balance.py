"""balance.py - is a map fair? Plays matches of four computer players at
each level with rootbrawl-sim and writes the balance report.

    python3 tools/sim/balance.py --sim build/rootbrawl-sim [--matches 1000]
                                 [--seed 1] [--out docs] [--res res]
                                 [--map res/maps/NAME.tvmz --title TITLE --stem NAME]

Without --map it judges the back yard. Writes OUT/STEM.md (STEM is
"balance" unless told; the tables and what they show) and OUT/STEM.png
(wins per character and per start place with 95% intervals, and the
distribution of match length). The start places are dealt out at random in
every match, so a character's wins and a start place's wins tell different
things. A character or start place "wins far more often than chance" when
its share of the decided matches is at least 1.2 times the fair share of
one in four and the 95% interval of that share lies wholly above one in
four. The same seed gives the same report.
"""
import argparse
import math
import os
import re
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

CHARACTERS = ["Vorp", "Zindle", "Grottle", "Drubnik"]
SPRITES = ["player.spr", "player2.spr", "player3.spr", "player4.spr"]
LEVELS = ["easy", "normal", "hard"]
FAR = 1.2  # "far more often": at least this many times the fair share

MATCH = re.compile(r"^match (\d+): (?:winner (\w+) from start place (\d+)|no winner[^,]*), "
                   r"([\d.]+) s, (\d+) hits?, (\d+) eaten$")
DETAIL = re.compile(r"^  (\w+): (\d+) pulls?, (\d+) throws?, (\d+) hits? scored, (\d+) hits? taken, (\d+) eaten, "
                    r"([\d.]+) s at most in one spot, alive ([\d.]+) s$")


def wilson(k, n, z=1.96):
    """95% interval of a share k/n (Wilson score)."""
    if n == 0:
        return 0.0, 0.0
    p = k / n
    d = 1 + z * z / n
    c = (p + z * z / (2 * n)) / d
    h = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / d
    return max(0.0, c - h), min(1.0, c + h)


def run(sim, level, matches, seed, map_path=None, levels=None):
    """Plays matches with rootbrawl-sim: four players at one level, or one
    player per entry of levels; on the back yard unless map_path names a map."""
    args = [sim, "--matches", str(matches), "--seed", str(seed), "--detail"]
    args += ["--levels", ",".join(levels)] if levels else ["--players", "4", "--level", level]
    if map_path:
        args += ["--map", map_path]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    games = []
    for line in out.splitlines():
        m = MATCH.match(line)
        if m:
            games.append({"winner": m.group(2), "place": int(m.group(3)) if m.group(3) else None,
                          "seconds": float(m.group(4)), "hits": int(m.group(5)), "eaten": int(m.group(6)),
                          "players": {}})
            continue
        d = DETAIL.match(line)
        if d and games:
            games[-1]["players"][d.group(1)] = {"pulls": int(d.group(2)), "throws": int(d.group(3)),
                                                "hits": int(d.group(4)), "taken": int(d.group(5)),
                                                "eaten": int(d.group(6)), "still": float(d.group(7)),
                                                "alive": float(d.group(8))}
    if len(games) != matches:
        sys.exit("balance: rootbrawl-sim printed %d matches of %d" % (len(games), matches))
    return games


def percentile(values, pct):
    s = sorted(values)
    k = max(1, math.ceil(pct / 100 * len(s)))
    return s[k - 1]


def hitboxes(res):
    """Each character's hitbox (w, h) from its sprite file's first H line."""
    out = {}
    for name, spr in zip(CHARACTERS, SPRITES):
        try:
            with open(os.path.join(res, spr)) as f:
                for line in f:
                    if line.startswith("H "):
                        x, y, w, h = (int(v) for v in line.split()[1:5])
                        out[name] = (w, h)
                        break
        except OSError:
            pass
    return out


def summarise(games):
    decided = [g for g in games if g["winner"]]
    n = len(decided)
    chars = {c: sum(1 for g in decided if g["winner"] == c) for c in CHARACTERS}
    places = {p: sum(1 for g in decided if g["place"] == p) for p in range(1, 5)}
    taken, rate, aim = {}, {}, {}
    for c in CHARACTERS:
        minutes = sum(g["players"].get(c, {}).get("alive", 0) for g in games) / 60
        t = sum(g["players"].get(c, {}).get("throws", 0) for g in games)
        h = sum(g["players"].get(c, {}).get("hits", 0) for g in games)
        taken[c] = sum(g["players"].get(c, {}).get("taken", 0) for g in games) / minutes if minutes else 0.0
        rate[c] = h / minutes if minutes else 0.0
        aim[c] = h / t if t else 0.0
    throws = sum(p["throws"] for g in games for p in g["players"].values())
    scored = sum(p["hits"] for g in games for p in g["players"].values())
    lengths = [g["seconds"] for g in games]
    return {"games": len(games), "decided": n, "chars": chars, "places": places, "taken": taken, "rate": rate, "aim": aim,
            "median": percentile(lengths, 50), "p90": percentile(lengths, 90), "lengths": lengths,
            "hits": sum(g["hits"] for g in games) / len(games), "eaten": sum(g["eaten"] for g in games) / len(games),
            "accuracy": scored / throws if throws else 0.0,
            "still": max((p["still"] for g in games for p in g["players"].values()), default=0.0)}


def judge(k, n):
    """'far more', 'far less' or '' for k wins of n decided matches against a fair share of 1/4."""
    lo, hi = wilson(k, n)
    share = k / n if n else 0
    if lo > 0.25 and share >= FAR * 0.25:
        return "far more"
    if hi < 0.25 and share <= 0.25 / FAR:
        return "far less"
    return ""


def kept(s):
    """Does a level's summary keep what a shipped map must: every start place within 25 +- 5 points, and a
    median length of 60 to 180 s?"""
    n = s["decided"]
    return n > 0 and all(abs(100.0 * s["places"][p] / n - 25) <= 5 for p in range(1, 5)) and 60 <= s["median"] <= 180


def share_cell(k, n):
    lo, hi = wilson(k, n)
    mark = {"far more": " **(far more)**", "far less": " *(far less)*", "": ""}[judge(k, n)]
    return "%d (%.1f%%, %.1f-%.1f%%)%s" % (k, 100 * k / n if n else 0, 100 * lo, 100 * hi, mark)


def plot(results, path):
    fig, axes = plt.subplots(1, 3, figsize=(15, 4.6))
    colours = {"easy": "#7fb069", "normal": "#e6aa68", "hard": "#ca3c25"}
    width = 0.26
    for ax, key, labels, title in ((axes[0], "chars", CHARACTERS, "Wins per character"),
                                   (axes[1], "places", [1, 2, 3, 4], "Wins per start place")):
        for j, level in enumerate(LEVELS):
            s = results[level]
            n = s["decided"]
            shares, lows, highs = [], [], []
            for lab in labels:
                k = s[key][lab]
                lo, hi = wilson(k, n)
                shares.append(100 * k / n if n else 0)
                lows.append(100 * (k / n - lo) if n else 0)
                highs.append(100 * (hi - k / n) if n else 0)
            xs = [i + (j - 1) * width for i in range(len(labels))]
            ax.bar(xs, shares, width, yerr=[lows, highs], capsize=3, color=colours[level],
                   label=level.capitalize())
        ax.axhline(25, color="black", linestyle="--", linewidth=1)
        ax.set_xticks(range(len(labels)))
        ax.set_xticklabels([str(lab) for lab in labels])
        ax.set_ylabel("share of decided matches (%), 95% interval")
        ax.set_title(title)
        ax.legend(fontsize=8)
    ax = axes[2]
    top = max(max(results[lv]["lengths"]) for lv in LEVELS)
    bins = [i * 15 for i in range(int(top // 15) + 2)]
    for level in LEVELS:
        ax.hist(results[level]["lengths"], bins=bins, histtype="step", linewidth=1.6, color=colours[level],
                label="%s (median %.0f s)" % (level.capitalize(), results[level]["median"]))
    ax.set_xlabel("match length (game seconds)")
    ax.set_ylabel("matches")
    ax.set_title("Match length")
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=80, metadata={"Software": None})


# One-on-one matches on the back yard: what the levels mean. Each pairing is
# played half with one side as player 1 and half the other way round.
PAIRS = [("hard", "normal", "Hard against Normal", 0.70, None),
         ("normal", "easy", "Normal against Easy", 0.70, None),
         ("newcomer", "easy", "A newcomer against Easy", 0.40, None),
         ("newcomer", "hard", "A newcomer against Hard", None, 0.10)]


def duel(sim, a, b, matches, seed, map_path=None):
    """a's wins, b's wins and the games, over matches one-on-one matches, sides swapped halfway."""
    half = matches // 2
    wa = wb = 0
    games = []
    for first, second, n, sd in ((a, b, half, seed), (b, a, matches - half, seed + 1)):
        g = run(sim, None, n, sd, map_path, levels=[first, second])
        for m in g:
            if m["winner"] == CHARACTERS[0]:
                wa, wb = (wa + 1, wb) if first == a else (wa, wb + 1)
            elif m["winner"] == CHARACTERS[1]:
                wa, wb = (wa, wb + 1) if first == a else (wa + 1, wb)
        games += g
    return wa, wb, games


def levels_report(sim, matches, seed, map_path=None):
    """The one-on-one table and the newcomer's table, as markdown lines."""
    lines = ["## What the levels mean", "",
             "One-on-one matches on %s, %d per row, half of them with the sides swapped (`rootbrawl-sim --levels "
             "A,B`). The newcomer is the simulator's model of someone playing for the first time "
             "(tools/sim/newcomer.cpp): it finds its way to plants, but reacts slowly (500 ms), never dodges and "
             "throws whenever someone stands level with it within 300 px. A share is the share of the matches "
             "that had a winner, with its 95%% interval." % ("the back yard" if not map_path else map_path, matches),
             "", "| | first wins | second wins | no winner | first's share | aim |", "|---|---|---|---|---|---|"]
    for a, b, name, least, most in PAIRS:
        print("balance: %d matches %s" % (matches, name), flush=True)
        wa, wb, _ = duel(sim, a, b, matches, seed, map_path)
        n = wa + wb
        lo, hi = wilson(wa, n)
        aim = ("at least %d%%" % (100 * least)) if least is not None else ("at most %d%%" % (100 * most))
        ok = (least is None or (n and wa / n >= least)) and (most is None or (n and wa / n <= most))
        lines.append("| %s | %d | %d | %d | %.1f%% (%.1f-%.1f%%) | %s: %s |" % (
            name, wa, wb, matches - n, 100 * wa / n if n else 0, 100 * lo, 100 * hi, aim, "kept" if ok else "NOT kept"))
    lines += ["", "How long someone who presses nothing lives (game seconds; players 1 to 4 of the map, the idle "
              "one first):", "", "| | median | 90th percentile | aim |", "|---|---|---|---|"]
    for opponents, aim in ((["easy"], 90), (["easy"] * 3, None)):
        name = "Idle against %s Easy" % ("one" if len(opponents) == 1 else "three")
        print("balance: %d matches %s" % (matches, name), flush=True)
        games = run(sim, None, matches, seed, map_path, levels=["idle"] + opponents)
        alive = [g["players"][CHARACTERS[0]]["alive"] for g in games]
        med, p90 = percentile(alive, 50), percentile(alive, 90)
        lines.append("| %s | %.1f s | %.1f s | %s |" % (
            name, med, p90, ("median at least %d s: %s" % (aim, "kept" if med >= aim else "NOT kept")) if aim else "-"))
    lines.append("")
    return lines


def report(results, args, boxes):
    where = "`--map %s`" % args.map if args.map else "the game's own map"
    lines = ["# Balance of %s" % args.title, "",
             "Made by `make balance` (tools/sim/balance.py): %d matches of four computer players at each level, "
             "played by `rootbrawl-sim --players 4 --level LEVEL --seed %d` with the game's own world code on "
             "%s. The start places are dealt out at random in every match, so wins per character "
             "and wins per start place measure different things. A share is the share of the matches that had a "
             "winner, with its 95%% interval; one in four would be fair. A character or start place wins **far "
             "more often than chance** when its share is at least %.1f times the fair share and its whole 95%% "
             "interval lies above one in four." % (args.matches, args.seed, where, FAR), "",
             "![Wins per character and per start place, and match length](%s.png)" % args.stem, ""]
    head = "| | " + " | ".join(lv.capitalize() for lv in LEVELS) + " |"
    rule = "|---" * (len(LEVELS) + 1) + "|"
    lines += ["## Wins per character", "", head, rule]
    for c in CHARACTERS:
        lines.append("| %s | " % c + " | ".join(share_cell(results[lv]["chars"][c], results[lv]["decided"])
                                                  for lv in LEVELS) + " |")
    lines += ["", "## Wins per start place", "", head, rule]
    for p in range(1, 5):
        lines.append("| place %d | " % p + " | ".join(share_cell(results[lv]["places"][p], results[lv]["decided"])
                                                        for lv in LEVELS) + " |")
    places = ("1 by the house, 2 by the clothes line, 3 by the stone steps, 4 by the green shed (the places of "
              "Vorp, Zindle, Grottle and Drubnik on the map)" if not args.map else
              "the places of the map's players 1 to 4 (Vorp, Zindle, Grottle and Drubnik on the map)")
    lines += ["", "Start places in the map's order: %s." % places, "",
              "## The matches", "", head, rule]
    rows = [("matches without a winner", lambda s: "%d" % (s["games"] - s["decided"])),
            ("median length", lambda s: "%.1f s" % s["median"]),
            ("90th percentile of length", lambda s: "%.1f s" % s["p90"]),
            ("hits per match", lambda s: "%.1f" % s["hits"]),
            ("vegetables eaten per match", lambda s: "%.1f" % s["eaten"]),
            ("throws that hit", lambda s: "%.0f%%" % (100 * s["accuracy"])),
            ("longest time a computer stayed in one spot with a plant ripe", lambda s: "%.2f s" % s["still"])]
    for name, f in rows:
        lines.append("| %s | " % name + " | ".join(f(results[lv]) for lv in LEVELS) + " |")
    lines += ["", "## Hits per character", "",
              "Per minute alive: hits taken and hits scored; and the share of its throws that hit.", "",
              head, rule]
    for c in CHARACTERS:
        box = boxes.get(c)
        label = "%s (hitbox %dx%d px)" % (c, box[0], box[1]) if box else c
        lines.append("| %s | " % label + " | ".join(
            "%.2f taken, %.2f scored, %.0f%% of throws" % (results[lv]["taken"][c], results[lv]["rate"][c],
                                                           100 * results[lv]["aim"][c]) for lv in LEVELS) + " |")

    lines += ["", "## What it shows", ""]
    findings = []
    for kind, key, labels, name in (("character", "chars", CHARACTERS, lambda x: x),
                                    ("start place", "places", [1, 2, 3, 4], lambda x: "start place %d" % x)):
        for lab in labels:
            verdicts = [(lv, judge(results[lv][key][lab], results[lv]["decided"])) for lv in LEVELS]
            more = [lv for lv, v in verdicts if v == "far more"]
            less = [lv for lv, v in verdicts if v == "far less"]
            if more:
                findings.append("- %s wins far more often than chance at %s." % (name(lab), ", ".join(more)))
            if less:
                findings.append("- %s wins far less often than chance at %s." % (name(lab), ", ".join(less)))
    if findings:
        lines += findings
    else:
        lines.append("- No character and no start place wins far more often than chance at any level.")
    fair = all(abs(100.0 * results[lv]["chars"][c] / results[lv]["decided"] - 25.0) <= 4.0
               for lv in LEVELS for c in CHARACTERS if results[lv]["decided"])
    lines.append("- Every character wins 25 +- 4 points of the decided matches at every level: %s." %
                 ("yes, the characters are fair" if fair else "NO"))
    lines += ["", "What a shipped map must keep (every start place wins 25 +- 5 points of the decided matches, the "
              "median match lasts 60 to 180 game seconds): " + "; ".join(
                  "%s %s" % (lv.capitalize(), "kept" if kept(results[lv]) else "NOT kept") for lv in LEVELS) + "."]
    if boxes and len(set(boxes.values())) == 1:
        b = next(iter(boxes.values()))
        lines += ["", "The rules are the same for every character, and so is the body they see: every sprite has "
                  "the same hitbox, %dx%d px (the characters' pictures make up their heights with their hats). "
                  "The hitbox is the body a vegetable must touch to hit, and its top is where a carried vegetable "
                  "sits, so it is also where a throw starts: a shorter body would throw from lower and be harder "
                  "to hit." % b]
    elif boxes:
        tall = sorted(boxes.items(), key=lambda kv: kv[1][1])
        heights = [boxes[c][1] for c in CHARACTERS if c in boxes]
        why = (" The world steps the players in their order, so in a close call (two reaching a ripe plant in the "
               "same frame) the lower number comes first; the bodies make up for that, shorter further down the order."
               if heights == sorted(heights, reverse=True) else "")
        lines += ["", "The rules are the same for every character; what differs is the sprite's hitbox: %s. "
                  "It is the body a vegetable must touch to hit, and its top is where a carried vegetable sits, "
                  "so it is also where a throw starts. A throw starts flat and falls: from a shorter body it "
                  "starts lower, already level with a taller body, and meets it sooner and further away.%s Compare "
                  "the hits taken and the share of throws that hit above." %
                  (", ".join("%s %dx%d px" % (c, b[0], b[1]) for c, b in tall), why)]
    lines.append("")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", required=True)
    ap.add_argument("--matches", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="docs")
    ap.add_argument("--res", default="res")
    ap.add_argument("--map", help="a map other than the back yard, as rootbrawl-sim --map takes it")
    ap.add_argument("--title", default="the back yard", help="the map's name in the report")
    ap.add_argument("--stem", default="balance", help="file names of the report and its plot")
    ap.add_argument("--levels-table", choices=["yes", "no"], default=None,
                    help="add the one-on-one and newcomer tables (default: yes for the back yard only)")
    args = ap.parse_args()
    with_levels = args.levels_table == "yes" or (args.levels_table is None and not args.map)
    results = {}
    for level in LEVELS:
        print("balance: %d matches at %s%s" % (args.matches, level, " on " + args.map if args.map else ""), flush=True)
        results[level] = summarise(run(args.sim, level, args.matches, args.seed, args.map))
    os.makedirs(args.out, exist_ok=True)
    md, png = (os.path.join(args.out, args.stem + ext) for ext in (".md", ".png"))
    plot(results, png)
    text = report(results, args, hitboxes(args.res))
    if with_levels:
        text += "\n" + "\n".join(levels_report(args.sim, args.matches, args.seed + 1000, args.map))
    with open(md, "w") as f:
        f.write(text)
    print("balance: wrote %s and %s" % (md, png))


if __name__ == "__main__":
    main()
