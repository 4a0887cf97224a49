#!/usr/bin/env python3
"""Duel mode of the balance simulator: what one unit of each kind is worth in machine gunners,
measured by fights in the game's own lanes and arena (README, "Balance", "Unit worth").

  tools/balance worth [--runs N] [--jobs N] [--seed-base S] [--game PATH] [--content-dir DIR]
                      [--kinds Tank,Car] [--out FILE]

Each duel is a level of its own, built with tools/levels/make_levels.py's level table: kind K
on one runner's gate lines, machine gunners on the other's, no mines, no pickups, no boss, no
rival air strike. The duel levels go into a temporary copy of the content folder whose
gameplay scene lists only them, and balance.py's Runs plays them headless with --content-dir.
"""
import argparse
import json
import math
import os
import random
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels"))
import balance  # noqa: E402
import make_levels  # noqa: E402
from balance import Failure  # noqa: E402

# Unit kinds as the worth file names them, with their gate codes in the level table.
UNITS = [("MachineGun", "MG"), ("RPG", "RPG"), ("Tank", "TANK"), ("Car", "CAR"),
         ("Helicopter", "HELI")]
MEASURED = [name for name, _ in UNITS[1:]]
CODE = dict(UNITS)
WORTH_FILE = os.path.join("autopilot", "worth.json")
DUEL_FOLDER = "duels"
# The numbers of each kind a duel gives the measured side, and the machine gunner gates set
# against them: a wide ladder, so that the even point lies inside it whatever the content.
# Vehicles come one a gate row; an infantry gate gives its number or one fewer.
SIDE_COUNTS = {"RPG": [4, 8], "Tank": [1, 2], "Car": [1, 2], "Helicopter": [1, 2]}
MG_LADDER = [2, 3, 4, 6, 8, 11, 16, 22, 30, 40]
ROW_GAP = 8  # metres between a duel's gate rows: the armies are full before they meet
DUEL_FRAMES = 15000
BOOTSTRAP = 400  # resamples for each kind's interval
MAX_WORTH = 1000.0


def duel_plan(measured=MEASURED, side_counts=None, ladder=None):
    """Every duel: (kind, kind's count, machine gunners, side the kind plays on)."""
    side_counts = side_counts or SIDE_COUNTS
    ladder = ladder or MG_LADDER
    return [(kind, n, mg, side) for kind in measured for n in side_counts[kind]
            for mg in ladder for side in ("player", "rival")]


def side_rows(code, count):
    """The gate codes of one side, a row each: one vehicle a row, or one infantry gate."""
    return [code] * count if code in ("TANK", "CAR", "HELI") else ["%s%d" % (code, count)]


def duel_level(n, kind, count, mg, side):
    """The level template of one duel, from the level table's own builder."""
    kind_rows, mg_rows = side_rows(CODE[kind], count), side_rows("MG", mg)
    player, rival = (kind_rows, mg_rows) if side == "player" else (mg_rows, kind_rows)
    depth = max(len(player), len(rival))
    rows = []
    for i in range(depth):
        p = player[i] if i < len(player) else "MG2"
        r = rival[i] if i < len(rival) else "MG2"
        rows.append((p, p, r, r))
    table = dict(look="meadow", rows=rows, mines=[], pickups=[], gap=ROW_GAP)
    root = make_levels.level(n, table)
    # A side with fewer rows than the other gets no gates past its own rows (a table row
    # always has four gates, and an infantry gate never offers nothing).
    zs = [make_levels.FIRST + ROW_GAP * i for i in range(depth)]
    drop = {"Gate_%d_%s" % (z, s) for z in zs[len(player):] for s in "LR"} | \
        {"RivalGate_%d_%s" % (z, s) for z in zs[len(rival):] for s in "LR"}
    root["children"] = [c for c in root["children"] if c.get("name") not in drop]
    root["components"] = [c for c in root["components"] if c.get("type") != "RivalAirStrike"]
    root["name"] = "Duel%d" % n
    return root


def set_level_list(scene, names):
    """The gameplay scene's Levels.Lvls list (inline or as a template override) set to
    `names`; fails when the scene has none."""
    for o in balance.objects(scene):
        fields = o.get("fields") if isinstance(o.get("fields"), dict) else {}
        if o.get("type") == "Levels" and isinstance(o.get("Lvls"), list):
            o["Lvls"] = names
            return
        if isinstance(fields.get("Levels.Lvls"), list):
            fields["Levels.Lvls"] = names
            return
    raise Failure("no Levels component with a Lvls list in the gameplay scene")


def duel_content(content, folder, duels):
    """A copy of `content` in `folder` whose level list is the duels; returns its path."""
    copy = os.path.join(folder, "content")
    shutil.copytree(content, copy, symlinks=False)
    os.makedirs(os.path.join(copy, "templates", DUEL_FOLDER), exist_ok=True)
    names = []
    for n, duel in enumerate(duels, 1):
        name = "%s/Duel%d" % (DUEL_FOLDER, n)
        with open(os.path.join(copy, "templates", name + ".json"), "w") as f:
            json.dump(duel_level(n, *duel), f, indent=1)
        names.append(name)
    path = os.path.join(copy, "scenes", balance.GAMEPLAY_SCENE + ".json")
    scene = balance.read_json(path, "scene")
    set_level_list(scene, names)
    with open(path, "w") as f:
        json.dump(scene, f, indent=1)
    return copy


class DuelRuns(balance.Runs):
    """Balance's runs, reading from the trace what each army held in the fight."""

    @staticmethod
    def read_trace(stream, level, carried=False):
        """Each side's units that fought: the most it held at once, or its count at the end
        plus its losses when that is more (units can join after the first loss)."""
        started = finished = None
        count = {"player": 0, "rival": 0}
        peak = dict(count)
        lost = dict(count)
        for n, line in enumerate(stream, 1):
            ev = balance.trace_event(n, line)
            frame, kind = ev["frame"], ev["ev"]
            if finished is not None and frame > finished["frame"]:
                break
            if kind == "report" and ev.get("kind") == "level_started" and started is None:
                if ev.get("level") != level:
                    raise balance.RunFailed("the game started level %s; the store step did not "
                                            "take" % ev.get("level"))
                started = ev
            elif started is None:
                continue
            elif kind == "armies":
                for s in count:
                    count[s] = ev[s]
                    peak[s] = max(peak[s], ev[s])
            elif kind == "kill" and ev.get("side") in count:
                lost[ev["side"]] += 1
            elif kind == "report" and ev.get("kind") == "level_finished" and not finished:
                finished = ev
        if finished is None:
            return started is not None, None
        fought = {s: max(peak[s], count[s] + lost[s]) for s in count}
        return True, {"won": finished.get("won") is True, "unfinished": False,
                      "run_time_s": round(max(0.0, finished["t"] - started["t"]), 6),
                      "player_units_left": fought["player"], "rival_units_left": fought["rival"]}


# ---------------------------------------------------------------------------------------------
# The fit

def sigmoid(x):
    return 1 / (1 + math.exp(-x)) if x >= 0 else math.exp(x) / (1 + math.exp(x))


def logistic(xs, ys, ridge=1e-3, steps=100):
    """Maximum-likelihood logistic regression (Newton's method) of 0/1 outcomes `ys` on rows
    `xs` (each with a leading 1), with a small ridge so that cleanly separated outcomes still
    give a finite answer. Returns the coefficients."""
    k = len(xs[0])
    beta = [0.0] * k
    for _ in range(steps):
        grad = [-ridge * b for b in beta]
        hess = [[ridge if i == j else 0.0 for j in range(k)] for i in range(k)]
        for x, y in zip(xs, ys):
            p = sigmoid(sum(b * v for b, v in zip(beta, x)))
            w = p * (1 - p)
            for i in range(k):
                grad[i] += (y - p) * x[i]
                for j in range(k):
                    hess[i][j] += w * x[i] * x[j]
        step = solve(hess, grad)
        beta = [b + s for b, s in zip(beta, step)]
        if max(abs(s) for s in step) < 1e-9:
            break
    return beta


def solve(a, b):
    """a x = b by Gaussian elimination with partial pivoting (a small, positive definite)."""
    n = len(b)
    m = [row[:] + [v] for row, v in zip(a, b)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for j in range(c, n + 1):
                m[r][j] -= f * m[c][j]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (m[r][n] - sum(m[r][j] * x[j] for j in range(r + 1, n))) / m[r][r]
    return x


def fit_worth(duels):
    """One kind's worth from its duels [(kind's units, machine gunners, kind on the player's
    side, kind's side won)]: the fit P(win) = sigmoid(a + b ln(units / gunners) + c side),
    side +1/2 for the player's runner and -1/2 for the rival's. A unit is worth w gunners when
    w gunners beat it half the time, the two sides weighed alike: w = exp(a / b). None when
    the fight does not turn on the numbers (b not above 0)."""
    duels = [d for d in duels if d[0] > 0 and d[1] > 0]
    if len(duels) < 2:
        return None
    xs = [[1.0, math.log(u / g), 0.5 if player else -0.5] for u, g, player, _ in duels]
    a, b, _ = logistic(xs, [1.0 if won else 0.0 for *_, won in duels])
    if b <= 1e-6:
        return None
    return min(MAX_WORTH, max(1 / MAX_WORTH, math.exp(a / b)))


def worth_interval(duels, seed, resamples=BOOTSTRAP):
    """The 95 % bootstrap interval of fit_worth over the duels (resampled with replacement)."""
    rnd = random.Random(seed)
    found = []
    for _ in range(resamples):
        w = fit_worth([rnd.choice(duels) for _ in duels])
        if w is not None:
            found.append(w)
    if len(found) < resamples // 2:
        return None, None
    found.sort()
    return found[int(0.025 * (len(found) - 1))], found[int(math.ceil(0.975 * (len(found) - 1)))]


def outcomes(rows, plan):
    """{kind: [(kind's units, gunners, on the player's side, kind's side won)]} from the runs'
    rows (level = duel number), with the counts the trace showed."""
    by_kind = {}
    for r in rows:
        if r["unfinished"]:
            continue
        kind, _, _, side = plan[r["level"] - 1]
        player = side == "player"
        units = r["player_units_left"] if player else r["rival_units_left"]
        gunners = r["rival_units_left"] if player else r["player_units_left"]
        by_kind.setdefault(kind, []).append((units, gunners, player, r["won"] == player))
    return by_kind


# ---------------------------------------------------------------------------------------------
# Command line

def worth_args(argv):
    p = balance.Parser(prog="tools/balance worth", description="Fights units of each kind "
                       "against machine gunners in duel levels and writes what one unit of "
                       "each kind is worth in machine gunners.")
    p.add_argument("--runs", type=balance.positive("--runs", 1, 10000), default=6,
                   help="runs (seeds) of each duel (6)")
    p.add_argument("--jobs", type=balance.positive("--jobs", 1, balance.MAX_JOBS),
                   default=min(balance.cores(), balance.MAX_JOBS), help="games played at once")
    p.add_argument("--seed-base", type=balance.positive("--seed-base", 0, balance.SEED_MAX),
                   default=1, help="run R of a duel plays seed SEED_BASE+R-1 (1)")
    p.add_argument("--game", help="the game binary (default build/release/frontmarch, built "
                   "first)")
    p.add_argument("--content-dir", help="the content folder whose units are measured (the "
                   "one the game loads)")
    p.add_argument("--kinds", help="the kinds to measure, e.g. Tank,Car (all: %s); the worth "
                   "file needs them all" % ",".join(MEASURED))
    p.add_argument("--out", help="the worth file to write, e.g. content/autopilot/worth.json "
                   "(without it the table is only printed)")
    a = p.parse_args(argv)
    kinds = MEASURED if a.kinds is None else a.kinds.split(",")
    for k in kinds:
        if k not in MEASURED:
            raise Failure("--kinds %r: %r is not one of %s" % (a.kinds, k, ", ".join(MEASURED)))
    a.kinds = [k for k in MEASURED if k in kinds]
    if a.out and a.kinds != MEASURED:
        raise Failure("--out needs every kind measured: leave out --kinds")
    return a


def output_guard(content, game, out):
    """Balance's output guard for the worth file: of the content folder's files it may land
    only on the worth file (that is where the game reads it), and never on the game or the
    store."""
    keep = os.path.realpath(os.path.join(content, WORTH_FILE))
    inputs = [(game, "the game %s" % game)]
    for top, _, names in os.walk(content):
        for f in names:
            path = os.path.join(top, f)
            if os.path.realpath(path) != keep:
                inputs.append((path, "the content file %s" % path))
    balance.Guard([], inputs).check([out])
    folder = os.path.dirname(os.path.abspath(out))
    if not os.path.isdir(folder):
        raise Failure("--out %s: no folder %s to write it in" % (out, folder))


def worth_table(by_kind, seed_base, kinds=MEASURED):
    table = {"MachineGun": {"worth": 1.0, "lo": 1.0, "hi": 1.0, "duels": 0}}
    for kind in kinds:
        duels = by_kind.get(kind, [])
        w = fit_worth(duels)
        if w is None:
            raise Failure("%s: %d duels do not tell its worth (the outcome does not turn on "
                          "the numbers); play more runs" % (kind, len(duels)))
        lo, hi = worth_interval(duels, seed_base)
        table[kind] = {"worth": round(w, 2), "lo": lo and round(lo, 2), "hi": hi and round(hi, 2),
                       "duels": len(duels)}
    return table


def worth_main(argv):
    a = worth_args(argv)
    started = time.monotonic()
    game = os.path.abspath(a.game or balance.DEFAULT_GAME)
    if a.game is not None and (not os.path.isfile(game) or not os.access(game, os.X_OK)):
        raise Failure("--game %s: not an executable file" % game)
    if a.content_dir:
        content = os.path.abspath(a.content_dir)
    elif a.game is not None:
        content = balance.game_content(game)
    else:
        content = os.path.join(balance.ROOT, "content")
    if not os.path.isfile(os.path.join(content, "scenes", balance.GAMEPLAY_SCENE + ".json")):
        raise Failure("--content-dir %s: no scenes/%s.json in it" % (content,
                                                                    balance.GAMEPLAY_SCENE))
    if a.seed_base + a.runs - 1 > balance.SEED_MAX:
        raise Failure("--seed-base %d with --runs %d: the last run's seed is past the game's "
                      "largest seed" % (a.seed_base, a.runs))
    if a.out:
        output_guard(content, game, a.out)
    if a.game is None:
        balance.build_game()
    if not os.path.isfile(game) or not os.access(game, os.X_OK):
        raise Failure("--game %s: not an executable file" % game)
    plan = duel_plan(a.kinds)
    # The duels are played by the average player: with one kind on each side's gate lines,
    # which line it steers for does not matter.
    items = balance.plan(range(1, len(plan) + 1), a.runs, a.seed_base, ["average"], False)
    rows, failed = [], []
    with tempfile.TemporaryDirectory(prefix="frontmarch-worth-") as work:
        # The worth file is left out of the hash, so writing it does not change what the
        # measurement records; the duels play it as it is (they offer no choice of kind).
        base = os.path.join(work, "base")
        skip = os.path.realpath(os.path.join(content, WORTH_FILE))
        shutil.copytree(content, base, ignore=lambda d, names: [
            n for n in names if os.path.realpath(os.path.join(d, n)) == skip])
        content_hash = balance.content_sha256(base)
        played = duel_content(content, work, plan)
        kinds = {n: "duel" for n in range(1, len(plan) + 1)}
        progress = balance.Progress([balance.progress_key(item) for item in items])
        runs = DuelRuns(game, played, DUEL_FRAMES, balance.DEFAULT_FPS, work,
                        balance.default_timeout(DUEL_FRAMES), rows.append, progress.note)
        runs.play_all(items, kinds, max(1, min(a.jobs, len(items))), progress)
        failed = runs.failed
    if failed:
        for _, level, seed, message in sorted(failed)[:10]:
            print("balance worth: duel %d seed %d: %s" % (level, seed, message.rstrip()),
                  file=sys.stderr)
        raise Failure("%d of %d duel runs failed" % (len(failed), len(items)))
    unfinished = sum(1 for r in rows if r["unfinished"])
    table = worth_table(outcomes(rows, plan), a.seed_base, a.kinds)
    print("%d duel runs (%d unfinished, left out) in %.1f s on %d jobs" % (
        len(rows), unfinished, time.monotonic() - started, min(a.jobs, len(items))))
    print("%-11s %7s  %s" % ("kind", "worth", "95 % interval (duels)"))
    for name in ["MachineGun"] + a.kinds:
        t = table[name]
        print("%-11s %7.2f  %s-%s (%d)" % (name, t["worth"], t["lo"], t["hi"], t["duels"]))
    if a.out:
        doc = {"worth": {name: table[name]["worth"] for name, _ in UNITS},
               "measured": {
                   "interval95": {name: [table[name]["lo"], table[name]["hi"]]
                                  for name in MEASURED},
                   "duels": {name: table[name]["duels"] for name in MEASURED},
                   "runs": a.runs, "seed_base": a.seed_base, "unfinished": unfinished,
                   "game_sha256": balance.file_sha256(game, "game"),
                   "content_sha256": content_hash,
                   "how": "tools/balance worth: duels of each kind against machine gunners; "
                          "worth = gunners one unit beats half the time (logistic fit)"}}
        balance.write_atomic(a.out, json.dumps(doc, indent=1) + "\n")
        print("wrote %s" % a.out)
    return 0
