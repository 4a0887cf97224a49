#!/usr/bin/env python3
"""Checks tools/balance against a fake game (fake_game.py) that prints a planned trace per level
and seed, on a small level list (content/: levels 1, 3, 4 ordinary, level 2 a boss through a
nested template). Usage: balance_test.py CASE"""
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(ROOT, "tools", "balance.py")
FAKE = os.path.join(HERE, "fake_game.py")
CONTENT = os.path.join(HERE, "content")


# Every planned finish is a fight (both armies at the line) unless told otherwise.
def win(t, player, rival=0, finish=(5, 3)):
    return {"won": True, "t": t, "player": player, "rival": rival, "finish": list(finish)}


def loss(t, rival, player=0, finish=(5, 3)):
    return {"won": False, "t": t, "player": player, "rival": rival, "finish": list(finish)}


# Levels 1 and 2, seeds 10..12: one run of level 1 reaches the frame cap.
SMALL_PLAN = {"1:10": win(30, 5), "1:11": win(32, 3), "1:12": "cap",
              "2:10": loss(40, 2), "2:11": win(44, 1), "2:12": loss(41, 4)}
SMALL_ARGS = ["--levels", "1-2", "--runs", "3", "--seed-base", "10", "--player", "average"]
# Worked out by hand from SMALL_PLAN: means over the finished runs only; the 95 % Wilson
# intervals of 2 and 1 wins of 3; the run at the cap never reached the finish.
SMALL_REPORT = """\
mode,player,level,kind,runs,wins,win_rate,win_rate_lo,win_rate_hi,attempts,finish_fight_rate,mean_run_time_s,mean_player_units_left,mean_rival_units_left,unfinished,fps
fresh,average,1,ordinary,3,2,0.667,0.208,0.939,3,0.667,31.00,4.00,0.00,1,60
fresh,average,2,boss,3,1,0.333,0.061,0.792,3,1.000,41.67,0.33,2.00,0,60
"""


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


class Tool:
    def __init__(self, tmp):
        self.tmp = tmp
        self.log = os.path.join(tmp, "game.log")

    def env(self, plan=None, linger=0):
        # The player's own store stays out of reach: outputs are checked against this one.
        return dict(os.environ, FAKE_GAME_PLAN=json.dumps(plan or {}), FAKE_GAME_LOG=self.log,
                    FAKE_GAME_LINGER=str(linger), XDG_DATA_HOME=os.path.join(self.tmp, "xdg"))

    def cmd(self, args, game=FAKE):
        return [sys.executable, TOOL] + (args if args[:1] == ["merge"] else
                                         ["--game", game, "--content-dir", CONTENT] + args)

    def run(self, args, plan=None, linger=0, game=FAKE):
        return subprocess.run(self.cmd(args, game), capture_output=True, text=True, timeout=100,
                              env=self.env(plan, linger))

    def ok(self, args, plan=None, linger=0, code=0):
        p = self.run(args, plan, linger)
        if p.returncode != code:
            fail("%s: exit %d, expected %d\n%s%s" % (args, p.returncode, code, p.stdout, p.stderr))
        return p

    def refused(self, args, mentions, plan=None):
        p = self.run(args, plan)
        if p.returncode != 1:
            fail("%s: exit %d, expected 1\n%s" % (args, p.returncode, p.stderr))
        last = p.stderr.strip().splitlines()[-1] if p.stderr.strip() else ""
        if "Traceback" in p.stderr or not last.startswith("balance: "):
            fail("%s: no one-line message at the end of stderr:\n%s" % (args, p.stderr))
        for m in mentions:
            if m not in p.stderr:
                fail("%s: the message lacks %r: %s" % (args, m, p.stderr))
        print("%s: %s" % (" ".join(args)[:200], last[:300]))
        return p

    def starts(self):
        """The (level, seed, pid) of every game started so far, in order."""
        if not os.path.exists(self.log):
            return []
        return [(int(l[1]), int(l[2]), int(l[5])) for l in map(str.split, read(self.log).splitlines())
                if l[0] == "start"]

    def out(self, name):
        return os.path.join(self.tmp, name)


def read(path):
    with open(path) as f:
        return f.read()


def run_rows(path):
    with open(path) as f:
        lines = [l for l in f if not l.startswith("#")]
    return list(csv.DictReader(lines))


def case_report(t):
    """One unsharded run: the report's numbers, the per-run file, the runs started as asked
    and stopped at the level's first finish, the printout and the progress."""
    out = t.out("all")
    p = t.ok(SMALL_ARGS + ["--jobs", "3", "--out", out], SMALL_PLAN, linger=20)
    if read(os.path.join(out, "balance.csv")) != SMALL_REPORT:
        fail("balance.csv:\n%s\nexpected:\n%s" % (read(os.path.join(out, "balance.csv")), SMALL_REPORT))
    rows = run_rows(os.path.join(out, "runs.csv"))
    got = [(r["level"], r["seed"], r["won"], r["unfinished"], r["run_time_s"],
            r["player_units_left"], r["rival_units_left"], r["fps"]) for r in rows]
    want = [("1", "10", "1", "0", "30.0", "5", "0", "60"), ("1", "11", "1", "0", "32.0", "3", "0", "60"),
            ("1", "12", "0", "1", "", "", "", "60"), ("2", "10", "0", "0", "40.0", "0", "2", "60"),
            ("2", "11", "1", "0", "44.0", "1", "0", "60"), ("2", "12", "0", "0", "41.0", "0", "4", "60")]
    if got != want:
        fail("runs.csv rows:\n%s\nexpected:\n%s" % (got, want))
    log = [l.split() for l in read(t.log).splitlines()]
    starts = [l for l in log if l[0] == "start"]
    if sorted((l[1], l[2]) for l in starts) != sorted((r[0], r[1]) for r in want):
        fail("the game was started for other levels or seeds: %s" % starts)
    if any(l[4] != "60" for l in starts):
        fail("without --fps the game should run at its default 60: %s" % starts)
    if len({l[3] for l in starts}) != len(starts):
        fail("two runs shared a data dir: %s" % starts)
    if any(os.path.exists(l[3]) for l in starts):
        fail("a run's data dir was left behind")
    if any(l[0] == "end" for l in log):
        fail("a finished run's game was left to play on: %s" % log)
    for line in ("6 runs in", "on 3 cores (of ", "unfinished", "at least 95 %", "40-70 %",
                 "each run at 60 fps"):
        if line not in p.stdout:
            fail("the printout lacks %r:\n%s" % (line, p.stdout))
    if "6/6 runs" not in p.stderr or "ETA" not in p.stderr or "\r" in p.stderr:
        fail("no progress lines on stderr (not a terminal: plain lines):\n%s" % p.stderr)
    png = os.path.join(out, "balance.png")
    try:
        import matplotlib  # noqa: F401
        with open(png, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                fail("balance.png is not a PNG")
    except ImportError:
        if os.path.exists(png) or "matplotlib is missing" not in p.stderr:
            fail("without matplotlib the plot should be skipped, saying so: %s" % p.stderr)
        print("matplotlib is missing: the plot was skipped, as the tool said")
    print(p.stdout)


def case_shards(t):
    """Shards cover the (level, seed) list once and merge into the unsharded report; a missing,
    duplicated, incomplete or foreign shard file is refused by name."""
    whole = t.out("whole")
    t.ok(SMALL_ARGS + ["--out", whole], SMALL_PLAN)
    for n, dirs in ((3, ["a", "a", "b"]), (4, ["c"] * 4), (8, ["d"] * 8)):
        for k in range(1, n + 1):
            t.ok(SMALL_ARGS + ["--jobs", "2", "--shard", "%d/%d" % (k, n),
                               "--out", t.out(dirs[k - 1])], SMALL_PLAN)
        merged = t.out("merged%d" % n)
        t.ok(["merge"] + sorted({t.out(d) for d in dirs}) + ["--out", merged])
        if read(os.path.join(merged, "balance.csv")) != read(os.path.join(whole, "balance.csv")):
            fail("%d shards merged differ from one run:\n%s" % (n, read(os.path.join(merged, "balance.csv"))))
        for name in ("balance.csv", "runs.csv"):
            if any(os.path.exists(os.path.join(t.out(d), name)) for d in dirs):
                fail("a shard wrote %s, which only the whole simulation makes" % name)
    rows = [r for k in (1, 2) for r in run_rows(os.path.join(t.out("a"), "runs-%d-of-3.csv" % k))]
    rows += run_rows(os.path.join(t.out("b"), "runs-3-of-3.csv"))
    if sorted(map(str, rows)) != sorted(map(str, run_rows(os.path.join(whole, "runs.csv")))):
        fail("the shards' rows are not the unsharded run's rows")
    # The merge writes into the first folder without --out.
    t.ok(["merge", t.out("c")])
    if read(os.path.join(t.out("c"), "balance.csv")) != SMALL_REPORT:
        fail("merge without --out did not report into the first folder")

    t.refused(["merge", t.out("a")], ["shard 3 of 3 missing", "runs-3-of-3.csv"])
    dup = t.out("dup")
    os.mkdir(dup)
    shutil.copy(os.path.join(t.out("a"), "runs-1-of-3.csv"), dup)
    t.refused(["merge", t.out("a"), t.out("b"), dup], ["shard 1/3 is given twice", dup])
    cut = t.out("cut")
    shutil.copytree(t.out("b"), cut)
    path = os.path.join(cut, "runs-3-of-3.csv")
    lines = read(path).splitlines(True)
    with open(path, "w") as f:
        f.writelines(lines[:-1])
    t.refused(["merge", t.out("a"), cut], [path, "lacks 1 of its 2 runs", "level 2 run 3"])
    with open(path, "w") as f:
        f.writelines(lines + lines[-1:])
    t.refused(["merge", t.out("a"), cut], [path, "level 2 run 3 is in it twice"])
    with open(path, "w") as f:
        f.writelines(lines[:2] + [lines[2].replace("1,ordinary,3,1,12,", "1,ordinary,3,1,99,")] + lines[3:])
    t.refused(["merge", t.out("a"), cut], [path, "level 1 run 3 seed 99", "shard 3/3"])
    other = t.out("other")
    t.ok(["--levels", "1-2", "--runs", "2", "--seed-base", "10", "--shard", "3/3", "--out", other],
         SMALL_PLAN)
    t.refused(["merge", t.out("a"), other], ["different simulations", "runs"])
    t.refused(["merge", t.out("a"), t.out("d")], ["different simulations"])
    empty = t.out("empty")
    os.mkdir(empty)
    t.refused(["merge", empty], [empty, "no per-run files"])
    t.refused(["merge", t.out("nowhere")], ["not a folder"])
    with open(os.path.join(empty, "runs.csv"), "w") as f:
        f.write("level,kind\n")
    t.refused(["merge", empty], ["not a per-run file"])


# Seeds 1..3 of levels 1..4 (level 2 the boss).
def plan_of(wins_per_level):
    plan = {}
    for level, wins in enumerate(wins_per_level, 1):
        for seed in (1, 2, 3):
            plan["%d:%d" % (level, seed)] = win(30, 4) if seed <= wins else loss(35, 3)
    return plan


def seeds_won(level, runs, wins):
    """A plan for one level: of seeds 1..runs, the first `wins` won."""
    return {"%d:%d" % (level, seed): win(30, 1) if seed <= wins else loss(30, 1)
            for seed in range(1, runs + 1)}


def case_check(t):
    """--check exits 3 naming each level whose 95 % interval lies wholly outside its band (or
    a level after 3 always won or lost), the merge's too; a level whose interval straddles a
    band edge is named as too few runs to decide, with the runs that would do, and passes;
    without --check the same report exits 0."""
    # 3 runs decide nothing inside a band: every interval straddles an edge.
    few = plan_of([3, 2, 2, 2])
    avg = ["--player", "average"]
    p = t.ok(avg + ["--runs", "3", "--check", "--out", t.out("few")], few)
    for m in ("no level's interval lies outside its band", "too few runs to decide",
              "level 1 (ordinary): win rate 100.0 % [43.9-100.0] straddles an edge of its band, "
              "at least 95 %: 3 runs are too few to decide",
              "level 2 (boss): win rate 66.7 % [20.8-93.9] straddles"):
        if m not in p.stdout:
            fail("the check does not say %r:\n%s" % (m, p.stdout))
    if "every level is in its band" in p.stdout:
        fail("3 runs were taken as deciding:\n%s" % p.stdout)
    outside = plan_of([2, 3, 2, 0])
    outside["1:3"] = "cap"  # an unfinished run counts as a loss
    p = t.ok(avg + ["--runs", "3", "--check", "--out", t.out("out")], outside, code=3)
    for m in ("level 1 (ordinary): win rate 66.7 % [20.8-93.9] lies wholly outside its band, "
              "at least 95 %",
              "level 4 (ordinary): win rate 0.0 % [0.0-56.1] lies wholly outside its band, 60-90 %",
              "level 4 (ordinary): win rate 0 %; no level after 3"):
        if m not in p.stderr:
            fail("the check does not say %r: %s" % (m, p.stderr))
    # Level 2's 3 of 3 [43.9-100.0] reaches into its band, 40-70 %: undecided, not failed.
    if "level 3" in p.stderr or "level 2" in p.stderr or "level 2 (boss): win rate 100.0 % " \
            "[43.9-100.0] straddles" not in p.stdout:
        fail("a level whose interval reaches into its band failed: %s%s" % (p.stdout, p.stderr))
    t.ok(avg + ["--runs", "3", "--out", t.out("nocheck")], outside)
    for k in (1, 2):
        t.ok(avg + ["--runs", "3", "--shard", "%d/2" % k, "--out", t.out("sh")], outside)
    t.ok(["merge", t.out("sh"), "--check"], code=3)
    t.ok(["merge", t.out("sh")])
    # Enough runs decide: level 1 200 of 200 [98.1-100], level 3 150 of 200 [68.6-80.5] inside,
    # level 4 100 of 200 [43.1-56.9] outside 60-90 %.
    many = dict(seeds_won(1, 200, 200), **seeds_won(3, 200, 150))
    p = t.ok(avg + ["--runs", "200", "--levels", "1,3", "--check", "--out", t.out("many")], many)
    if "every level is in its band" not in p.stdout or "too few" in p.stdout:
        fail("200 runs inside their bands did not pass plainly:\n%s" % p.stdout)
    many.update(seeds_won(4, 200, 100))
    p = t.ok(avg + ["--runs", "200", "--levels", "1,3-4", "--check", "--out", t.out("many4")],
             many, code=3)
    if "level 4 (ordinary): win rate 50.0 % [43.1-56.9] lies wholly outside" not in p.stderr \
            or "level 3" in p.stderr or "level 1" in p.stderr:
        fail("only level 4 should fail:\n%s" % p.stderr)
    # Undecided at a band edge, with the runs its width needs at the observed rate: level 3 at
    # 12 of 20 (60 %) needs 38 runs for an interval 30 points wide; level 1 at 19 of 20 needs
    # 304 for one 5 points wide; level 4 at 18 of 20 (90 %) needs 17, fewer than played: its
    # interval is narrow enough but sits across the edge.
    edges = dict(seeds_won(1, 20, 19), **seeds_won(3, 20, 12), **seeds_won(4, 20, 18))
    p = t.ok(avg + ["--runs", "20", "--levels", "1,3-4", "--check", "--out", t.out("edges")],
             edges)
    for m in ("level 1 (ordinary): win rate 95.0 % [76.4-99.1] straddles", "about 304 would",
              "level 3 (ordinary): win rate 60.0 % [38.7-78.1] straddles", "about 38 would",
              "level 4 (ordinary): win rate 90.0 % [69.9-97.2] straddles", "about 17 would"):
        if m not in p.stdout:
            fail("the undecided levels are not named as %r:\n%s" % (m, p.stdout))


def case_intervals(t):
    """The 95 % Wilson interval against published values, the decision it makes and the runs
    a band's width needs."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    for wins, runs, lo, hi in ((0, 10, 0.0, 0.2775), (10, 10, 0.7225, 1.0), (5, 10, 0.2366, 0.7634),
                               (50, 100, 0.4038, 0.5962), (1, 10, 0.0179, 0.4042),
                               (81, 263, 0.2553, 0.3662), (0, 0, 0.0, 1.0), (1, 1, 0.2065, 1.0)):
        got = balance.wilson(wins, runs)
        if abs(got[0] - lo) > 5e-5 or abs(got[1] - hi) > 5e-5:
            fail("wilson(%d, %d) = %s, expected (%g, %g)" % (wins, runs, got, lo, hi))
    for level, kind, wins, runs, want in (  # average's bands
            (1, "ordinary", 200, 200, "inside"), (1, "ordinary", 19, 20, "undecided"),
            (1, "ordinary", 150, 200, "outside"), (2, "boss", 110, 200, "inside"),
            (2, "boss", 170, 200, "outside"), (2, "boss", 7, 10, "undecided"),
            (3, "ordinary", 60, 200, "outside"), (3, "ordinary", 0, 0, "undecided")):
        lo, hi = balance.wilson(wins, runs)
        s = dict(player="average", level=level, kind=kind, win_rate=wins / runs if runs else 0.0,
                 win_rate_lo=lo, win_rate_hi=hi)
        if balance.verdict(s) != want:
            fail("level %d (%s) at %d/%d: %s, expected %s"
                 % (level, kind, wins, runs, balance.verdict(s), want))
    # The runs found give an interval as narrow as asked, and one run fewer does not.
    for rate, width in ((0.6, 0.3), (0.95, 0.05), (0.5, 0.1), (0.0, 0.3), (1.0, 0.05)):
        n = balance.runs_to_fit(rate, width)
        if not balance.interval_width(rate, n) <= width < balance.interval_width(rate, n - 1):
            fail("runs_to_fit(%g, %g) = %d is not the fewest" % (rate, width, n))
    # Near the normal approximation (z^2 p (1-p) / (w/2)^2) where that holds: 0.5 in 0.1.
    if abs(balance.runs_to_fit(0.5, 0.1) - 1.959964 ** 2 * 0.25 / 0.05 ** 2) > 5:
        fail("runs_to_fit(0.5, 0.1) = %d, far from 384" % balance.runs_to_fit(0.5, 0.1))


def sha256(path):
    import hashlib
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def first_meta(path):
    with open(path) as f:
        return json.loads(f.readline()[len("# frontmarch balance runs "):])


def case_hashes(t):
    """Each per-run file records the game's and the content's hashes; shards of another game or
    content are not merged, nor resumed, naming the files and what differs; the game's own
    content is found in the binary when no --content-dir is given."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    t.ok(SMALL_ARGS + ["--shard", "1/2", "--out", t.out("a")], SMALL_PLAN)
    meta = first_meta(os.path.join(t.out("a"), "runs-1-of-2.csv"))
    if meta["game_sha256"] != sha256(FAKE):
        fail("the game's hash is not the binary's SHA-256: %s" % meta)
    # Another game: the fake with a line more.
    other_game = t.out("other_game.py")
    with open(other_game, "w") as f:
        f.write(read(FAKE) + "# another build\n")
    os.chmod(other_game, 0o755)
    # Other content: the same level list, one template changed by a byte.
    other_content = t.out("content")
    shutil.copytree(CONTENT, other_content)
    scene = os.path.join(other_content, "scenes", "Frontmarch_B.json")
    with open(scene, "a") as f:
        f.write("\n")
    for name, args, game, what in (("game", [], other_game, "game binaries"),
                                   ("content", ["--content-dir", other_content], FAKE, "content")):
        d = t.out("mixed-" + name)
        shutil.copytree(t.out("a"), d)
        p = t.run(SMALL_ARGS + args + ["--shard", "2/2", "--out", d], SMALL_PLAN, game=game)
        if p.returncode != 0:
            fail("shard 2 with another %s: %s" % (name, p.stderr))
        meta2 = first_meta(os.path.join(d, "runs-2-of-2.csv"))
        if (meta2["game_sha256"] != meta["game_sha256"]) != (name == "game") or \
                (meta2["content_sha256"] != meta["content_sha256"]) != (name == "content"):
            fail("another %s changed other hashes: %s %s" % (name, meta, meta2))
        t.refused(["merge", d], [os.path.join(d, "runs-1-of-2.csv"),
                                 os.path.join(d, "runs-2-of-2.csv"), what, meta2[
                                     "game_sha256" if name == "game" else "content_sha256"][:12]])
        if os.path.exists(os.path.join(d, "balance.csv")):
            fail("a refused merge wrote a report")
        # The first shard resumed with the other game or content: refused the same way.
        p = t.run(SMALL_ARGS + args + ["--shard", "1/2", "--resume", "--out", d], SMALL_PLAN,
                  game=game)
        if p.returncode != 1 or "--resume" not in p.stderr or what not in p.stderr \
                or os.path.join(d, "runs-1-of-2.csv") not in p.stderr:
            fail("--resume with another %s was not refused naming it: %s" % (name, p.stderr))
    # The content a game loads without --content-dir: the folder compiled into it.
    binary = t.out("built")
    with open(binary, "wb") as f:
        f.write(b"\x7fELF\0/no/such/place/content\0" + other_content.encode() + b"\0tail")
    if balance.game_content(binary) != other_content:
        fail("the game's built-in content folder was not found in it")
    with open(binary, "wb") as f:
        f.write(b"\x7fELF\0nothing here\0")
    try:
        cwd = os.getcwd()
        os.mkdir(t.out("elsewhere"))
        os.chdir(t.out("elsewhere"))
        balance.game_content(binary)
        fail("a game without a content folder was given one")
    except balance.Failure as e:
        if "--content-dir" not in str(e):
            fail("the message does not say to give --content-dir: %s" % e)
    finally:
        os.chdir(cwd)
    # The content hash covers the files' paths and bytes, whatever order the folder lists them.
    h = balance.content_sha256(CONTENT)
    os.rename(scene, scene + ".moved")
    shutil.copy(scene + ".moved", os.path.join(other_content, "scenes", "Frontmarch_B.json"))
    os.unlink(scene + ".moved")
    if balance.content_sha256(other_content) == h:
        fail("a changed content file kept the content's hash")
    shutil.copy(os.path.join(CONTENT, "scenes", "Frontmarch_B.json"), scene)
    if balance.content_sha256(other_content) != h:
        fail("the same files gave another content hash")
    os.rename(os.path.join(other_content, "scenes"), os.path.join(other_content, "scenes2"))
    if balance.content_sha256(other_content) == h:
        fail("a moved folder kept the content's hash")


def case_eta(t):
    """The ETA weighs each run left by its level's mean run time so far, a level not seen yet
    at the mean of all runs."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import io
    import balance
    progress = balance.Progress([1, 1, 2, 2, 3, 3], stream=io.StringIO())
    if progress.eta(5.0) is not None:
        fail("an ETA before any run finished")
    for level, seconds in ((1, 10.0), (2, 30.0), (1, 10.0)):
        progress.advance(level, seconds)
    # Left: one run of level 2 (30 s) and two of level 3 (unseen: 50 s / 3 runs each), against
    # 50 s of runs done in 6 s of wall time.
    want = 6.0 * (30.0 + 2 * 50.0 / 3) / 50.0
    if abs(progress.eta(6.0) - want) > 1e-9:
        fail("ETA %s, expected %s" % (progress.eta(6.0), want))
    for level, seconds in ((2, 30.0), (3, 5.0), (3, 5.0)):
        progress.advance(level, seconds)
    if progress.eta(9.0) != 0:
        fail("an ETA left when every run is done: %s" % progress.eta(9.0))


def case_plot(t):
    """balance.png: a panel per player kind; each level's fresh bar in its kind's colour and
    its campaign bar beside it in the lighter one, its interval as an error bar and its band
    (its kind's; novice's up to average's rate, marked) as a shaded span behind it, read back
    pixel by pixel, so swapped colours or another kind's band in a panel show."""
    try:
        import matplotlib.image
        from matplotlib.colors import to_rgb
    except ImportError:
        print("matplotlib is missing: no plot to check")
        return
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    # Levels 1-4 (2 the boss) of 10 runs; seeds past 10 are the campaigns' retries, lost.
    plan = {}
    for kind, wins in (("average", (10, 5, 3, 8)), ("novice", (10, 2, 6, 4)),
                       ("careless", (9, 1, 2, 3))):
        for level, w in enumerate(wins, 1):
            plan.update({("%s:%s" % (kind, k)): v for k, v in seeds_won(level, 30, w).items()})
    out = t.out("plot")
    t.ok(["--runs", "10", "--player", "careless,novice,average", "--campaign", "--out", out],
         plan)
    meta = first_meta(os.path.join(out, "runs.csv"))
    sys.path.insert(0, os.path.dirname(TOOL))
    _, rows = balance.read_runs(os.path.join(out, "runs.csv"))
    summary = balance.summarise(meta, rows)
    title = balance.plot_title(meta)
    for part in ("seed base 1", "10 runs", meta["game_sha256"][:12], "campaigns"):
        if part not in title:
            fail("the plot's title lacks %r: %s" % (part, title))
    # The same figure again, for where its data land in pixels.
    fig, axes = balance.figure(summary, title)
    if list(axes) != ["careless", "novice", "average"]:
        fail("the panels are not one per kind played: %s" % list(axes))
    image = matplotlib.image.imread(os.path.join(out, "balance.png"))
    height, width = image.shape[:2]
    if (width, height) != tuple(round(v) for v in fig.get_size_inches() * balance.PLOT_DPI):
        fail("balance.png is %dx%d, not the figure's size" % (width, height))

    def colour(ax, x, y, dx=0, dy=0):
        px, py = ax.transData.transform((x, y))
        return tuple(image[int(round(height - py)) + dy, int(round(px)) + dx][:3])

    def near(got, want):
        return all(abs(a - b) < 0.1 for a, b in zip(got, to_rgb(want)))  # antialiasing
    white = "#ffffff"
    w = balance.BAR_WIDTH / 2  # a bar's centre from its level's place; colours off the error bar
    fresh_o, fresh_b = balance.ORDINARY_COLOUR, balance.BOSS_COLOUR
    camp_o, camp_b = balance.CAMPAIGN_ORDINARY_COLOUR, balance.CAMPAIGN_BOSS_COLOUR
    band, mark = balance.BAND_COLOUR, balance.AVERAGE_MARK_COLOUR
    # (panel, x, y in %, expected colour, what): x is the level's place, 0 for level 1.
    for panel, x, y, want, what in (
            ("average", 2 - w - 0.1, 15, fresh_o, "level 3's fresh bar (ordinary)"),
            ("average", 2 + w + 0.1, 15, camp_o, "level 3's campaign bar, lighter"),
            ("average", 1 - w - 0.1, 25, fresh_b, "level 2's fresh bar (boss)"),
            ("average", 1 + w + 0.1, 25, camp_b, "level 2's campaign bar (boss), lighter"),
            ("average", 2 - w - 0.1, 35, white, "above level 3's bar (30 %)"),
            ("average", 2.43, 75, band, "level 3's band, 60-90 %, beside the bars"),
            ("average", 2.43, 95, white, "above level 3's band"),
            ("average", 2.43, 55, white, "below level 3's band"),
            ("average", 1.43, 45, band, "level 2's band, 40-70 %"),
            ("average", 1.43, 75, white, "above level 2's band"),
            ("average", 1.43, 35, white, "below level 2's band"),
            ("average", 0.43, 97, band, "level 1's band, 95-100 %"),
            ("average", 0.43, 92, white, "below level 1's band"),
            ("average", 2 - w, 45, "#000000", "level 3's error bar (its top 60.3 %)"),
            ("novice", 2 - w - 0.1, 50, fresh_o, "novice's level 3 bar (60 %)"),
            ("novice", 2.43, 20, band, "novice's level 3 band, up to average's 30 %"),
            ("novice", 2.43, 40, white, "above novice's level 3 band"),
            ("novice", 3.43, 70, band, "novice's level 4 band, up to average's 80 %"),
            ("novice", 3.43, 85, white, "above novice's level 4 band"),
            ("novice", 0.43, 92, band, "novice's level 1 band, 90-100 %"),
            ("novice", 0.43, 87, white, "below novice's level 1 band"),
            ("careless", 0.43, 85, band, "careless's level 1 band, 80-100 %"),
            ("careless", 0.43, 75, white, "below careless's level 1 band"),
            ("careless", 1.43, 20, band, "careless's level 2 band (boss), up to 30 %"),
            ("careless", 1.43, 40, white, "above careless's level 2 band"),
            ("careless", 2.43, 50, white, "careless's level 3: no band"),
            ("careless", 2.43, 10, white, "careless's level 3: no band"),
            ("careless", 3.43, 40, band, "careless's level 4 band, up to 50 %"),
            ("careless", 3.43, 60, white, "above careless's level 4 band"),
            ("careless", 3 - w - 0.1, 20, fresh_o, "careless's level 4 bar (30 %)"),
            ("careless", 3 + w + 0.1, 20, camp_o, "careless's level 4 campaign bar")):
        ax = axes[panel]
        # The darkest of a few pixels across: an error bar is a line 2 pixels wide.
        got = min((colour(ax, x, y, dx) for dx in range(-3, 4)) if want == "#000000"
                  else [colour(ax, x, y)], key=sum)
        if not near(got, want):
            fail("%s at (%g, %g %%) in %s's panel: colour %s, expected %s"
                 % (what, x, y, panel, got, want))
    # Novice's mark at average's rate: a line 2 pixels high.
    for x, y in ((2.43, 30), (3.43, 80)):
        got = [colour(axes["novice"], x, y, 0, dy) for dy in range(-2, 3)]
        if not any(near(g, mark) for g in got):
            fail("no mark of average's rate in novice's panel at (%g, %g %%): %s" % (x, y, got))
        if any(near(colour(axes["average"], x, y, 0, dy), mark) for dy in range(-2, 3)):
            fail("average's panel has novice's mark at (%g, %g %%)" % (x, y))
    print("plot pixels as expected")


def case_real_game(t):
    """Two runs of level 1 with the real game, its content found in the binary: runs.csv and
    balance.csv are well formed and the per-run file's first line holds both hashes."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    game = sys.argv[2]
    out = t.out("real")
    # The game says which content it loads, from any folder (no content/ to fall back on).
    here = os.getcwd()
    os.chdir(t.tmp)
    try:
        found = balance.game_content(game)
    finally:
        os.chdir(here)
    if os.path.realpath(found) != os.path.realpath(os.path.join(ROOT, "content")):
        fail("the game's content was taken to be %s" % found)
    p = subprocess.run([sys.executable, TOOL, "--game", game, "--levels", "1", "--runs", "2",
                        "--player", "average",
                        "--jobs", "2", "--out", out], capture_output=True, text=True, timeout=280,
                       env=t.env())
    if p.returncode != 0:
        fail("exit %d\n%s%s" % (p.returncode, p.stdout, p.stderr))
    meta, rows = balance.read_runs(os.path.join(out, "runs.csv"))  # checks every row
    if meta["game_sha256"] != sha256(game):
        fail("the game's hash is not its binary's: %s" % meta)
    if meta["content_sha256"] != balance.content_sha256(os.path.join(ROOT, "content")):
        fail("the content hash is not that of the content the game was built with: %s" % meta)
    if meta["levels"] != [[1, "ordinary"]] or sorted(r["seed"] for r in rows) != [1, 2]:
        fail("runs.csv does not hold level 1's two runs: %s %s" % (meta, rows))
    for r in rows:
        if not r["unfinished"] and not (r["run_time_s"] > 0 and r["player_units_left"] is not None):
            fail("a finished run without its time or units: %s" % r)
    with open(os.path.join(out, "balance.csv")) as f:
        lines = list(csv.reader(f))
    if lines[0] != balance.SUMMARY_COLUMNS or len(lines) != 2:
        fail("balance.csv is not a header and one level: %s" % lines)
    line = dict(zip(lines[0], lines[1]))
    wins = sum(r["won"] for r in rows)
    lo, hi = balance.wilson(wins, 2)
    if (line["level"], line["runs"], line["wins"], line["win_rate_lo"], line["win_rate_hi"]) != \
            ("1", "2", str(wins), "%.3f" % lo, "%.3f" % hi):
        fail("balance.csv's line does not match the runs: %s" % line)
    print(p.stdout)


def case_bad_args(t):
    """Bad arguments and failed runs end the tool with exit 1 and a message naming them."""
    out = ["--out", t.out("bad")]
    os.mkdir(t.out("nocontent"))
    for args, mentions in (
            (["--runs", "0"], ["--runs", "'0'"]), (["--runs", "x"], ["--runs"]),
            (["--jobs", "0"], ["--jobs"]), (["--seed-base", "-1"], ["--seed-base"]),
            (["--frames", "0"], ["--frames"]), (["--frames", "100000001"], ["--frames"]),
            (["--levels", "0"], ["--levels", "levels 1 to 4"]),
            (["--levels", "5"], ["--levels", "levels 1 to 4"]),
            (["--levels", "3-2"], ["--levels", "backwards"]),
            (["--levels", ""], ["--levels", "1,4,7-9"]), (["--levels", "1,a"], ["--levels"]),
            (["--shard", "0/2"], ["--shard", "K/N"]), (["--shard", "3/2"], ["--shard"]),
            (["--shard", "1"], ["--shard"]), (["--shard", "1/2", "--check"], ["--check", "merge"]),
            (["--fps", "0"], ["--fps", "'0'"]), (["--fps", "1001"], ["--fps", "1 to 1000"]),
            (["--fps", "x"], ["--fps"]),
            # Digits that str.isdigit takes and int() does not: superscripts, other scripts.
            (["--shard", "\u00b9/2"], ["--shard", "K/N"]), (["--shard", "1/\u00b2"], ["--shard"]),
            (["--levels", "\u00b2"], ["--levels", "1,4,7-9"]),
            (["--levels", "1-\u0663"], ["--levels", "1,4,7-9"]), (["--runs", "\u00b3"], ["--runs"]),
            (["--levels", "9" * 5000], ["--levels"]), (["--shard", "1/100001"], ["--shard"]),
            (["--runs", "100001"], ["--runs", "1 to 100000"]),
            (["--seed-base", "18446744073709551616"], ["--seed-base"]),
            (["--seed-base", "18446744073709551615"], ["--seed-base", "18446744073709551664",
                                                      "largest seed 18446744073709551615"]),
            (["--seed-base", "18446744073709551614", "--runs", "3"], ["last run's seed"]),
            (["--run-timeout", "0"], ["--run-timeout"]), (["--run-timeout", "nan"], ["--run-timeout"]),
            (["--run-timeout", "-1"], ["--run-timeout"]), (["--jobs", "1025"], ["--jobs"]),
            (["--no-such-option"], ["--no-such-option"]),
            (["--player", "expert"], ["--player", "careless,novice,average,skilled"]),
            (["--campaign", "--levels", "2"], ["--campaign", "1 to N"]),
            (["--campaign", "--levels", "1,3"], ["--campaign", "leaves levels out"]),
            (["--campaign", "--levels", "1", "--runs", "1", "--seed-base",
              "18446744073709551614"], ["--campaign's retries", "18446744073709551616"]),
            (["--content-dir", t.out("nocontent")], ["Frontmarch_B.json"]),
            (["--game", os.path.join(t.tmp, "nothing")], ["--game", "not an executable"]),
            (["merge"], ["DIR"])):
        t.refused(args + out, mentions)
    plan = dict(SMALL_PLAN, **{"2:11": "crash"})
    t.refused(SMALL_ARGS + out, ["level 2 seed 11", "exited 1", "fake crash"], plan)
    plan = dict(SMALL_PLAN, **{"2:11": "other_level"})
    t.refused(SMALL_ARGS + out, ["level 2 seed 11", "started level 1", "store step"], plan)
    if os.path.exists(os.path.join(t.out("bad"), "balance.csv")):
        fail("a failed simulation wrote a report")


def case_fps(t):
    """--fps reaches every run of the game and both CSV files; shards at different steps are
    not one simulation, and their merge is refused naming both."""
    out = t.out("fps30")
    p = t.ok(SMALL_ARGS + ["--fps", "30", "--out", out], SMALL_PLAN)
    starts = [l.split() for l in read(t.log).splitlines() if l.startswith("start")]
    if len(starts) != 6 or any(l[4] != "30" for l in starts):
        fail("the game was not given --fps 30 on every run: %s" % starts)
    if {r["fps"] for r in run_rows(os.path.join(out, "runs.csv"))} != {"30"}:
        fail("runs.csv does not record 30 fps:\n%s" % read(os.path.join(out, "runs.csv")))
    # The fake game's outcomes do not depend on the step: only the fps column changes.
    want = SMALL_REPORT.replace(",60\n", ",30\n")
    if read(os.path.join(out, "balance.csv")) != want:
        fail("balance.csv:\n%s\nexpected:\n%s" % (read(os.path.join(out, "balance.csv")), want))
    if "each run at 30 fps" not in p.stdout:
        fail("the printout does not give the step: %s" % p.stdout)
    # Shards at one step merge, and keep it.
    for k in (1, 2):
        t.ok(SMALL_ARGS + ["--fps", "30", "--shard", "%d/2" % k, "--out", t.out("same")], SMALL_PLAN)
    p = t.ok(["merge", t.out("same")])
    if read(os.path.join(t.out("same"), "balance.csv")) != want or "each run at 30 fps" not in p.stdout:
        fail("shards at 30 fps merged into another report:\n%s" % p.stdout)
    # Shard 1 at 30 fps and shard 2 at the default 60: refused, either way round.
    t.ok(SMALL_ARGS + ["--fps", "30", "--shard", "1/2", "--out", t.out("mixed")], SMALL_PLAN)
    t.ok(SMALL_ARGS + ["--shard", "2/2", "--out", t.out("mixed")], SMALL_PLAN)
    t.refused(["merge", t.out("mixed")], ["30 fps", "60 fps", "runs-1-of-2.csv",
                                           "runs-2-of-2.csv", "not one simulation"])
    if os.path.exists(os.path.join(t.out("mixed"), "balance.csv")):
        fail("a refused merge wrote a report")
    # A row whose step is not its file's is refused too.
    path = os.path.join(t.out("same"), "runs-1-of-2.csv")
    lines = read(path).splitlines(True)
    with open(path, "w") as f:
        f.writelines(lines[:2] + [lines[2].replace(",30\n", ",60\n")] + lines[3:])
    t.refused(["merge", t.out("same")], [path, "line 3", "60 fps"])


def snapshot(folder):
    """Every file under folder with its bytes, to show that nothing in it changed."""
    files = {}
    for top, _, names in os.walk(folder):
        for f in names:
            with open(os.path.join(top, f), "rb") as fh:
                files[os.path.relpath(os.path.join(top, f), folder)] = fh.read()
    return files


def case_outputs(t):
    """An --out that cannot be a folder, and output files that would land on a content file
    (through a link, a dangling one or a hard link), the game's store family or one another,
    are refused before any run is played; the content and the store stay as they were."""
    content = t.out("content")
    shutil.copytree(CONTENT, content)
    store = os.path.join(t.tmp, "xdg", "frontmarch")
    os.makedirs(store)
    with open(os.path.join(store, "settings.db"), "w") as f:
        f.write("the player's progress")
    before = snapshot(content), snapshot(store)
    scene = os.path.join(content, "scenes", "Frontmarch_B.json")

    def out_with(name, make):
        d = t.out(name)
        os.mkdir(d)
        make(d)
        return d
    afile = t.out("afile")
    with open(afile, "w") as f:
        f.write("x")
    cases = [
        ("", ["--out ''", "expected a folder"]),
        (afile, [afile, "not a folder"]),
        ("/etc/passwd/sim", ["/etc/passwd/sim", "cannot write files in it"]),
        ("/proc/sim", ["/proc/sim", "/proc"]),
        ("/proc/self", ["/proc/self", "/proc"]),
        (out_with("runsdir", lambda d: os.mkdir(os.path.join(d, "runs.csv"))),
         ["runs.csv", "is a folder"]),
        (out_with("fifo", lambda d: os.mkfifo(os.path.join(d, "balance.csv"))),
         ["balance.csv", "not a regular file"]),
        (out_with("link", lambda d: os.symlink(scene, os.path.join(d, "balance.csv"))),
         ["balance.csv", "inside the content folder"]),
        (out_with("hard", lambda d: os.link(scene, os.path.join(d, "balance.png"))),
         ["balance.png", "the content file", "Frontmarch_B.json"]),
        (out_with("dangling", lambda d: os.symlink(os.path.join(content, "scenes", "new.csv"),
                                                   os.path.join(d, "runs.csv"))),
         ["runs.csv", "inside the content folder"]),
        (out_with("wal", lambda d: os.symlink(os.path.join(store, "settings.db-wal"),
                                              os.path.join(d, "runs.csv"))),
         ["runs.csv", "store family", "settings.db-wal"]),
        (out_with("db", lambda d: os.link(os.path.join(store, "settings.db"),
                                          os.path.join(d, "balance.csv"))),
         ["balance.csv", "the game's store file"]),
        (out_with("each", lambda d: os.symlink("runs.csv", os.path.join(d, "balance.png"))),
         ["balance.png", "the same file as", "runs.csv"]),
        (content, ["inside the content folder"]),
    ]
    for out, mentions in cases:
        t.refused(SMALL_ARGS + ["--content-dir", content, "--out", out], mentions, SMALL_PLAN)
    if t.starts():
        fail("runs were played before the outputs were refused: %s" % t.starts())
    if (snapshot(content), snapshot(store)) != before:
        fail("the content or the store changed")
    # The merge's report is held to the same, and to the files it reads.
    t.ok(SMALL_ARGS + ["--shard", "1/2", "--out", t.out("m")], SMALL_PLAN)
    t.ok(SMALL_ARGS + ["--shard", "2/2", "--out", t.out("m")], SMALL_PLAN)
    shard = os.path.join(t.out("m"), "runs-1-of-2.csv")
    kept = read(shard)
    os.link(shard, os.path.join(t.out("m"), "balance.csv"))
    t.refused(["merge", t.out("m")], ["balance.csv", "per-run file", "runs-1-of-2.csv"])
    t.refused(["merge", t.out("m"), "--out", ""], ["--out ''"])
    if read(shard) != kept:
        fail("a refused merge changed its input")
    os.unlink(os.path.join(t.out("m"), "balance.csv"))
    t.ok(["merge", t.out("m")])


def runs_lines(t):
    """A valid per-run file of SMALL_PLAN's simulation, as lines."""
    out = t.out("valid")
    if not os.path.exists(out):
        t.ok(SMALL_ARGS + ["--out", out], SMALL_PLAN)
    return read(os.path.join(out, "runs.csv")).splitlines(True)


GAME_HASH, CONTENT_HASH = "a" * 64, "c" * 64


def meta_line(**changes):
    meta = {"fps": 60, "frames": 15000, "levels": [[1, "ordinary"], [2, "boss"]], "runs": 3,
            "seed_base": 10, "shard": [1, 1], "game_sha256": GAME_HASH,
            "content_sha256": CONTENT_HASH, "players": ["average"], "campaign": False}
    meta.update(changes)
    meta = {k: v for k, v in meta.items() if v is not None}  # None: the field left out
    return "# frontmarch balance runs " + json.dumps(meta) + "\n"


def case_bad_files(t):
    """Malformed per-run files and content files end in a message naming the file (and the
    line), never a traceback, a hang or a run of memory; nothing is reported from them."""
    lines = runs_lines(t)
    played = len(t.starts())
    magic = "# frontmarch balance runs "
    row = lines[2]  # level 1 run 1: fresh,average,1,ordinary,1,1,10,1,0,1,30.0,5,0,60

    def with_row(cells):
        return lines[:2] + [",".join(cells) + "\n"] + lines[3:]
    cells = row.strip().split(",")

    def cell_set(i, v):
        return with_row(cells[:i] + [v] + cells[i + 1:])
    cases = [
        ([magic + "[1, 2]\n"] + lines[1:], ["not a JSON object"]),
        ([magic + '{"fps": 60, "frames": 15000, "levels": [[1, "ordinary"], [2, "boss"]], '
                  '"runs": 3, "seed_base": 10, "game_sha256": "%s", "content_sha256": "%s", '
                  '"players": ["average"], "campaign": false}\n'
          % (GAME_HASH, CONTENT_HASH)] + lines[1:], ["lacks 'shard'"]),
        # A file from before the player kinds: one kind, recorded nowhere.
        ([meta_line(players=None)] + lines[1:], ["older tools/balance", "player kind"]),
        ([meta_line(players=["average", "careless"])] + lines[1:], ["players", "in that order"]),
        ([meta_line(players=["expert"])] + lines[1:], ["players"]),
        ([meta_line(campaign=1)] + lines[1:], ["campaign", "true or false"]),
        ([meta_line(campaign=True, levels=[[2, "boss"]])] + lines[1:], ["levels 1 to N"]),
        # A file from before the hashes were recorded: what it played cannot be told.
        ([magic + '{"fps": 60, "frames": 15000, "levels": [[1, "ordinary"], [2, "boss"]], '
                  '"runs": 3, "seed_base": 10, "shard": [1, 1]}\n'] + lines[1:],
         ["older tools/balance", "hashes", "play it again"]),
        ([meta_line(content_sha256=None)] + lines[1:], ["lacks 'content_sha256'"]),
        ([meta_line(game_sha256="abc")] + lines[1:], ["game_sha256", "SHA-256"]),
        ([meta_line(levels="1-2")] + lines[1:], ["levels"]),
        ([meta_line(runs="3")] + lines[1:], ["runs"]),
        ([meta_line(runs=10**9)] + lines[1:], ["runs", "1 to 100000"]),
        ([magic + meta_line()[len(magic):].replace('"runs": 3', '"runs": 1e9')] + lines[1:],
         ["runs"]),
        ([meta_line(shard=[1, 10**9])] + lines[1:], ["shard"]),
        ([meta_line(seed_base=2**64 - 2)] + lines[1:], ["seed_base"]),
        ([magic + "[" * 100000 + "]" * 100000 + "\n"] + lines[1:], ["nested too deep"]),
        ([magic + '{"a":' * 100000 + "1" + "}" * 100000 + "\n"] + lines[1:], ["nested too deep"]),
        (cell_set(3, "x" * 200000), ["line 3", "field"]),
        (cell_set(10, "nan"), ["line 3", "run_time_s", "'nan'"]),
        (cell_set(10, "inf"), ["line 3", "run_time_s"]),
        (cell_set(10, "-1.0"), ["line 3", "run_time_s"]),
        (cell_set(7, "yes"), ["line 3", "won", "'yes'"]),
        (cell_set(8, "2"), ["line 3", "unfinished"]),
        (cell_set(11, "-999999999999"), ["line 3", "player_units_left"]),
        (cell_set(12, "\u00b9"), ["line 3", "rival_units_left"]),
        (cell_set(2, "7"), ["line 3", "level", "one of the simulation's levels"]),
        (cell_set(3, "boss"), ["line 3", "kind", "'ordinary'"]),
        (cell_set(4, "4"), ["line 3", "run"]),
        (with_row(cells + ["1"]), ["line 3", "15 cells"]),
        (with_row(cells[:8] + ["1", "0", "", "", ""] + cells[13:]), ["line 3", "won", "unfinished"]),
        (with_row(cells[:8] + ["1"] + cells[9:]), ["line 3", "run_time_s", "unfinished"]),
        (cell_set(1, "expert"), ["line 3", "player", "'expert'", "average"]),
        (cell_set(0, "campaign"), ["line 3", "mode", "'campaign'"]),
        (cell_set(5, "2"), ["line 3", "attempt"]),
        (cell_set(9, "2"), ["line 3", "finish_fight"]),
        (with_row(cells[:7] + ["0", "1", "1", "", "", ""] + cells[13:]),
         ["line 3", "finish_fight", "unfinished"]),
    ]
    for n, (text, mentions) in enumerate(cases):
        d = t.out("bad%d" % n)
        os.mkdir(d)
        path = os.path.join(d, "runs.csv")
        with open(path, "w") as f:
            f.writelines(text)
        t.refused(["merge", d], [path] + mentions)
        t.refused(SMALL_ARGS + ["--resume", "--out", d], [path] + mentions, SMALL_PLAN)
        if os.path.exists(os.path.join(d, "balance.csv")) or len(t.starts()) != played:
            fail("a bad per-run file was reported on or played from")
    # Files that are not regular: read neither whole nor at all.
    for name, make, mentions in (
            ("zero", lambda p: os.symlink("/dev/zero", p), ["not a regular file"]),
            ("fifo", os.mkfifo, ["not a regular file"]),
            ("folder", os.mkdir, ["folder"])):
        d = t.out(name)
        os.mkdir(d)
        make(os.path.join(d, "runs.csv"))
        t.refused(["merge", d], [os.path.join(d, "runs.csv")] + mentions)
        t.refused(SMALL_ARGS + ["--resume", "--out", d], [os.path.join(d, "runs.csv")] + mentions)
    big = t.out("big")
    os.mkdir(big)
    with open(os.path.join(big, "runs.csv"), "w") as f:
        f.truncate(257 << 20)  # sparse: no disk used
    t.refused(["merge", big], ["runs.csv", "bytes, more than"])
    # Shard files that do not belong: a stray name, a renamed shard, another simulation's.
    sh = t.out("sh")
    for k in (1, 2):
        t.ok(SMALL_ARGS + ["--shard", "%d/2" % k, "--out", sh], SMALL_PLAN)
    for args in (["--seed-base", "11"], ["--frames", "14000"], ["--levels", "1"]):
        d = t.out("other" + args[0])
        t.ok(SMALL_ARGS + args + ["--shard", "2/2", "--out", d],
             dict(SMALL_PLAN, **{"1:13": win(30, 5), "2:13": loss(40, 2)}))
        t.refused(["merge", sh, d], ["different simulations", os.path.join(d, "runs-2-of-2.csv"),
                                     args[0][2:].replace("-", "_")])
    os.rename(os.path.join(sh, "runs-1-of-2.csv"), os.path.join(sh, "runs-0-of-2.csv"))
    t.refused(["merge", sh], [os.path.join(sh, "runs-0-of-2.csv"), "not a per-run file's name"])
    os.rename(os.path.join(sh, "runs-0-of-2.csv"), os.path.join(sh, "runs-3-of-2.csv"))
    t.refused(["merge", sh], [os.path.join(sh, "runs-3-of-2.csv"), "stray"])
    os.rename(os.path.join(sh, "runs-3-of-2.csv"), os.path.join(sh, "runs-1-of-3.csv"))
    shutil.copy(os.path.join(sh, "runs-2-of-2.csv"), os.path.join(sh, "runs-1-of-2.csv"))
    t.refused(["merge", sh], [os.path.join(sh, "runs-1-of-2.csv"), "says shard 2/2"])
    # Content files: a scene that is a device, a FIFO or nested too deep.
    for name, make in (("zero", lambda p: os.symlink("/dev/zero", p)), ("fifo", os.mkfifo),
                       ("deep", lambda p: open(p, "w").write("[" * 100000 + "]" * 100000))):
        content = t.out("content-" + name)
        shutil.copytree(CONTENT, content)
        scene = os.path.join(content, "scenes", "Frontmarch_B.json")
        os.unlink(scene)
        make(scene)
        t.refused(SMALL_ARGS + ["--content-dir", content, "--out", t.out("c")], [scene], SMALL_PLAN)


def case_csv_text(t):
    """A cell a spreadsheet would take for a formula is written as text (a leading '), in the
    merge's report as in the per-run file; numbers, negative ones too, stay numbers."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    for value, written in (("=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"),
                           ("+1+2", "'+1+2"), ("-1+2", "'-1+2"), ("@SUM(A1)", "'@SUM(A1)"),
                           ("\tx", "'\tx"), ("'quoted", "''quoted"), ("ordinary", "ordinary"),
                           (-3, "-3"), ("-3", "-3"), (-2.5, "-2.5"), ("-1e-05", "-1e-05"),
                           (7, "7"), (None, ""), (True, "1")):
        if balance.cell(value) != written:
            fail("cell(%r) = %r, expected %r" % (value, balance.cell(value), written))
        if isinstance(value, str) and balance.uncell(written) != value:
            fail("uncell(%r) = %r, expected %r" % (written, balance.uncell(written), value))
    # A meta whose kind is a formula: the merge reports it as text.
    lines = runs_lines(t)
    kind = '=HYPERLINK("http://evil","click")'
    d = t.out("formula")
    os.mkdir(d)
    with open(os.path.join(d, "runs.csv"), "w") as f:
        f.write(meta_line(levels=[[1, kind], [2, "boss"]]))
        f.write(lines[1])
        for line in lines[2:]:
            w = csv.writer(f, lineterminator="\n")
            cells = next(csv.reader([line]))
            w.writerow(cells[:3] + ([kind] if cells[2] == "1" else cells[3:4]) + cells[4:])
    t.ok(["merge", d])
    got = list(csv.reader(read(os.path.join(d, "balance.csv")).splitlines()))
    if got[1][3] != "'" + kind or got[1][2] != "1" or got[1][5] != "2":
        fail("balance.csv does not show the kind as text, or lost the numbers: %s" % got)
    if SMALL_REPORT.splitlines()[2] != ",".join(got[2]):
        fail("balance.csv's other line changed: %s" % got)
    # The per-run file as the tool writes it: a resumed file is written again with the kinds
    # escaped the same way and read back equal.
    meta = json.loads(meta_line(levels=[[1, kind]])[len("# frontmarch balance runs "):])
    text = balance.runs_text(meta, [dict(mode="fresh", player="average", level=1, kind=kind,
                                         run=1, attempt=1, seed=10, won=True, unfinished=False,
                                         finish_fight=True, run_time_s=30.0,
                                         player_units_left=5, rival_units_left=0, fps=60)])
    path = os.path.join(t.tmp, "runs-text.csv")
    with open(path, "w") as f:
        f.write(text)
    if list(csv.reader(text.splitlines()[2:]))[0][3] != "'" + kind:
        fail("runs.csv does not write the kind as text:\n%s" % text)
    if balance.read_runs(path)[1][0]["kind"] != kind:
        fail("the kind did not read back: %s" % balance.read_runs(path)[1])


def wait_for(what, test, seconds=60):
    """Polls for an event the tool makes (a file's rows); the bound only stops a broken run."""
    import time
    end = time.monotonic() + seconds
    while not test():
        if time.monotonic() > end:
            fail("waited %d s for %s" % (seconds, what))
        time.sleep(0.05)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def case_keep_results(t):
    """Finished runs are kept as they finish: a crashed run is reported by level and seed and
    the others kept; a hung run is killed at --run-timeout and counted as unfinished; the tool
    killed or interrupted mid-way leaves every finished run; --resume plays only the rest."""
    import signal
    out = t.out("crash")
    plan = dict(SMALL_PLAN, **{"2:11": "crash", "1:11": "abort"})
    p = t.refused(SMALL_ARGS + ["--jobs", "2", "--out", out], [], plan)
    for m in ("level 2 seed 11", "exited 1", "fake crash", "level 1 seed 11", "killed by signal 6",
              "2 of 6 runs failed", "keeps the 4 finished runs", "--resume"):
        if m not in p.stderr:
            fail("the crash report lacks %r:\n%s" % (m, p.stderr))
    rows = run_rows(os.path.join(out, "runs.csv"))
    if sorted((r["level"], r["seed"]) for r in rows) != [("1", "10"), ("1", "12"), ("2", "10"),
                                                         ("2", "12")]:
        fail("runs.csv does not hold the 4 finished runs: %s" % rows)
    if os.path.exists(os.path.join(out, "balance.csv")):
        fail("a simulation with failed runs wrote a report")
    t.refused(SMALL_ARGS + ["--runs", "4", "--resume", "--out", out], ["another simulation", "runs"])
    # A row cut short where the tool was killed while writing it: that run is played again.
    path = os.path.join(out, "runs.csv")
    with open(path, "a") as f:
        f.write("fresh,average,2,boss,2,1,11,1,0,4")
    t.refused(["merge", out], [path, "line 7"])
    t.refused(SMALL_ARGS + ["--resume", "--out", t.out("none")], ["no ", "runs.csv", "to resume"])
    played = len(t.starts())
    p = t.ok(SMALL_ARGS + ["--resume", "--out", out], SMALL_PLAN)
    if "last line is cut short" not in p.stderr:
        fail("the cut row was not named: %s" % p.stderr)
    if sorted(s[:2] for s in t.starts()[played:]) != [(1, 11), (2, 11)]:
        fail("--resume played other runs than the two missing: %s" % t.starts()[played:])
    if read(os.path.join(out, "balance.csv")) != SMALL_REPORT:
        fail("the resumed simulation's report:\n%s" % read(os.path.join(out, "balance.csv")))
    if read(os.path.join(out, "runs.csv")) != read(os.path.join(runs_dir(t), "runs.csv")):
        fail("the resumed runs.csv is not the one a whole run writes")

    # A hung run: killed at the timeout, named, counted as unfinished like the frame cap.
    out = t.out("hang")
    played = len(t.starts())
    p = t.ok(SMALL_ARGS + ["--run-timeout", "1", "--out", out], dict(SMALL_PLAN, **{"1:12": "hang"}))
    if "level 1 seed 12" not in p.stderr + p.stdout or "unfinished" not in p.stderr:
        fail("the hung run is not named:\n%s%s" % (p.stdout, p.stderr))
    if read(os.path.join(out, "balance.csv")) != SMALL_REPORT:
        fail("a hung run is not counted as unfinished:\n%s" % read(os.path.join(out, "balance.csv")))
    hung = [s for s in t.starts()[played:] if s[:2] == (1, 12)]
    if len(hung) != 1 or alive(hung[0][2]):
        fail("the hung game was not stopped: %s" % hung)

    # The tool itself interrupted or killed while one run hangs: the rest are in runs.csv.
    for sig, code in ((signal.SIGINT, 130), (signal.SIGKILL, -signal.SIGKILL)):
        out = t.out("stop%d" % sig)
        played = len(t.starts())
        proc = subprocess.Popen(t.cmd(SMALL_ARGS + ["--jobs", "6", "--out", out]),
                                env=t.env(dict(SMALL_PLAN, **{"2:12": "hang"})),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                # Ctrl-C reaches it even when this test was started with it
                                # ignored (in the background of a shell without job control).
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
        path = os.path.join(out, "runs.csv")
        wait_for("5 rows in %s" % path, lambda: os.path.exists(path) and len(run_rows(path)) == 5)
        wait_for("the hung run's start", lambda: (2, 12) in [s[:2] for s in t.starts()[played:]])
        proc.send_signal(sig)
        stdout, stderr = proc.communicate(timeout=60)
        if proc.returncode != code:
            fail("signal %d: exit %d, expected %d\n%s" % (sig, proc.returncode, code, stderr))
        if sig == signal.SIGINT and "keeps the 5 finished runs" not in stderr:
            fail("the interrupted tool does not say what it kept:\n%s" % stderr)
        if len(run_rows(path)) != 5:
            fail("runs.csv lost finished runs: %s" % run_rows(path))
        hung = [s[2] for s in t.starts()[played:] if s[:2] == (2, 12)]
        if sig == signal.SIGINT and alive(hung[0]):
            fail("the interrupted tool left its game running")
        if sig == signal.SIGKILL:
            os.kill(hung[0], signal.SIGKILL)  # the killed tool could not stop it
        played = len(t.starts())
        t.ok(SMALL_ARGS + ["--resume", "--out", out], SMALL_PLAN)
        if [s[:2] for s in t.starts()[played:]] != [(2, 12)]:
            fail("--resume played other runs than the missing one: %s" % t.starts()[played:])
        if read(os.path.join(out, "balance.csv")) != SMALL_REPORT:
            fail("the resumed report:\n%s" % read(os.path.join(out, "balance.csv")))

    # Levels are played mixed, run by run, so the rate behind the ETA stands for all of them.
    played = len(t.starts())
    t.ok(SMALL_ARGS + ["--jobs", "1", "--out", t.out("order")], SMALL_PLAN)
    if [s[:2] for s in t.starts()[played:]] != [(1, 10), (2, 10), (1, 11), (2, 11), (1, 12),
                                                (2, 12)]:
        fail("the runs were not played mixed: %s" % t.starts()[played:])


def summary_line(player, level, kind, wins, runs, mode="fresh", fights=None):
    """A report line as the tool's summary holds it."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    lo, hi = balance.wilson(wins, runs)
    fights = runs if fights is None else fights
    return dict(mode=mode, player=player, level=level, kind=kind, runs=runs, wins=wins,
                win_rate=wins / runs, win_rate_lo=lo, win_rate_hi=hi, finish_fights=fights,
                finish_fight_rate=fights / runs, attempts=runs)


def judged(summary):
    """"fail", "undecided" or "pass" for a summary, by the tool's band check."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    problems, notes = balance.band_problems(summary)
    return "fail" if problems else "undecided" if notes else "pass"


def case_players(t):
    """--player: every kind plays the same seeds, each with its own autopilot step and a
    returning player's store after level 1; the player column in both CSVs and the meta line;
    shards merge into the whole; a resume with other kinds is refused."""
    plan = {}
    for seed in (10, 11):
        plan["skilled:1:%d" % seed] = plan["skilled:2:%d" % seed] = win(30, 6)
        plan["careless:1:%d" % seed] = win(30, 1)
        plan["careless:2:%d" % seed] = loss(20, 4)
        plan["1:%d" % seed] = win(30, 3)
        plan["2:%d" % seed] = win(30, 2) if seed == 10 else loss(30, 2)
    args = ["--levels", "1-2", "--runs", "2", "--seed-base", "10"]
    out = t.out("all")
    t.ok(args + ["--out", out], plan)
    log = [l.split() for l in read(t.log).splitlines() if l.startswith("start")]
    got = sorted((l[6], int(l[1]), int(l[2]), json.loads(l[7]).get("FirstStart")) for l in log)
    want = sorted((k, level, seed, 1 if level == 2 else None) for k in
                  ("careless", "novice", "average", "skilled") for level in (1, 2)
                  for seed in (10, 11))
    if got != want:
        fail("the games started (kind, level, seed, FirstStart): %s, expected %s" % (got, want))
    if first_meta(os.path.join(out, "runs.csv"))["players"] != ["careless", "novice", "average",
                                                                "skilled"]:
        fail("the meta line does not list the four kinds")
    lines = list(csv.DictReader(read(os.path.join(out, "balance.csv")).splitlines()))
    rates = {(l["player"], l["level"]): l["wins"] for l in lines}
    if rates != {("careless", "1"): "2", ("careless", "2"): "0", ("novice", "1"): "2",
                 ("novice", "2"): "1", ("average", "1"): "2", ("average", "2"): "1",
                 ("skilled", "1"): "2", ("skilled", "2"): "2"}:
        fail("balance.csv's wins per player and level: %s" % rates)
    if [(l["mode"], l["player"]) for l in lines][::2] != [
            ("fresh", k) for k in ("careless", "novice", "average", "skilled")]:
        fail("balance.csv is not one line per player and level, in kind order: %s" % lines)
    for k in (1, 2, 3):
        t.ok(args + ["--shard", "%d/3" % k, "--out", t.out("sh")], plan)
    t.ok(["merge", t.out("sh")])
    if read(os.path.join(t.out("sh"), "balance.csv")) != read(os.path.join(out, "balance.csv")):
        fail("the merged shards' report is not the whole run's")
    t.refused(args + ["--player", "average", "--resume", "--out", out],
              ["another simulation", "players"], plan)
    played = len(t.starts())
    t.ok(args + ["--player", "skilled,average", "--out", t.out("two")], plan)
    if first_meta(os.path.join(t.out("two"), "runs.csv"))["players"] != ["average", "skilled"] \
            or len(t.starts()) - played != 8:
        fail("--player skilled,average did not play those two kinds")
    for bad in ("expert", "", "average,,skilled"):
        t.refused(args + ["--player", bad, "--out", t.out("bad")], ["--player", "careless"])


def case_bands(t):
    """Each kind against its own bands on the fresh-store lines; campaign lines are not
    judged."""
    # (player, level, kind, wins of 200, verdict); intervals of 200 runs are about 12 points wide.
    for player, level, kind, wins, want in (
            ("skilled", 1, "ordinary", 200, "pass"), ("skilled", 1, "ordinary", 180, "fail"),
            ("skilled", 3, "ordinary", 190, "pass"), ("skilled", 3, "ordinary", 150, "fail"),
            ("skilled", 2, "boss", 150, "pass"), ("skilled", 2, "boss", 100, "fail"),
            ("skilled", 2, "boss", 125, "undecided"),
            ("average", 1, "ordinary", 200, "pass"), ("average", 3, "ordinary", 150, "pass"),
            ("average", 3, "ordinary", 190, "fail"), ("average", 2, "boss", 110, "pass"),
            ("average", 2, "boss", 170, "fail"),
            ("novice", 1, "ordinary", 196, "pass"), ("novice", 1, "ordinary", 160, "fail"),
            ("novice", 1, "ordinary", 185, "undecided"),
            ("careless", 1, "ordinary", 190, "pass"), ("careless", 1, "ordinary", 130, "fail"),
            ("careless", 4, "ordinary", 60, "pass"), ("careless", 4, "ordinary", 150, "fail"),
            ("careless", 5, "ordinary", 100, "undecided"),
            ("careless", 2, "boss", 30, "pass"), ("careless", 2, "boss", 100, "fail"),
            # Careless's ordinary levels 2 and 3: only never always won or lost.
            ("careless", 3, "ordinary", 190, "pass"), ("careless", 2, "ordinary", 20, "pass"),
            ("careless", 3, "ordinary", 200, "fail"), ("careless", 2, "ordinary", 0, "fail")):
        got = judged([summary_line(player, level, kind, wins, 200)])
        if got != want:
            fail("%s level %d (%s) at %d of 200: %s, expected %s"
                 % (player, level, kind, wins, got, want))
        if judged([summary_line(player, level, kind, wins, 200, mode="campaign")]) != "pass":
            fail("a campaign line was judged: %s level %d" % (player, level))
    # End to end: skilled below its band fails the check, careless within its own passes.
    plan = dict(seeds_won(3, 40, 20), **{"careless:3:%d" % s: loss(30, 1) if s % 2 else
                                         win(30, 1) for s in range(1, 41)})
    plan.update({"skilled:3:%d" % s: win(30, 1) if s <= 20 else loss(30, 1)
                 for s in range(1, 41)})
    p = t.ok(["--player", "careless,skilled", "--levels", "3", "--runs", "40", "--check",
              "--out", t.out("e2e")], plan, code=3)
    if "skilled level 3 (ordinary): win rate 50.0 %" not in p.stderr or "careless" in p.stderr:
        fail("only skilled's level 3 should fail:\n%s" % p.stderr)
    if "not always won or lost" not in p.stdout:
        fail("the table does not give careless's level 3 its band:\n%s" % p.stdout)


def case_novice(t):
    """Novice's levels after 1: its point rate below average's on the same level, whatever
    the intervals; without average's runs the level cannot be judged and says so."""
    # Average's rates inside its band (60-90 %), so that only novice's band decides.
    for novice, average, want in ((150, 160, "pass"), (159, 160, "pass"), (160, 160, "fail"),
                                  (170, 160, "fail"), (10, 150, "pass")):
        summary = [summary_line("novice", 3, "ordinary", novice, 200),
                   summary_line("average", 3, "ordinary", average, 200)]
        got = judged(summary[:1] + [dict(summary[1], player="careless")] + summary[1:])
        if got != want:
            fail("novice %d vs average %d of 200: %s, expected %s" % (novice, average, got, want))
    # Average's campaign rate is not the mark: only its fresh one.
    summary = [summary_line("novice", 3, "ordinary", 80, 200),
               summary_line("average", 3, "ordinary", 10, 200, mode="campaign")]
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance
    problems, notes = balance.band_problems(summary)
    if problems or not any("average did not play" in n for n in notes):
        fail("novice without average's fresh runs: %s %s" % (problems, notes))
    # End to end: novice at average's rate on level 3 fails, below it on level 4 passes.
    plan = dict(seeds_won(3, 10, 7), **seeds_won(4, 10, 7))
    plan.update({"novice:4:%d" % s: win(30, 1) if s <= 6 else loss(30, 1) for s in range(1, 11)})
    p = t.ok(["--player", "novice,average", "--levels", "3-4", "--runs", "10", "--check",
              "--out", t.out("e2e")], plan, code=3)
    if "novice level 3 (ordinary): win rate 70.0 % is not below average's 70.0 %" not in \
            p.stderr or "novice level 4" in p.stderr:
        fail("novice's relative band:\n%s" % p.stderr)


def case_summary(t):
    """Average's checks across levels: ordinary levels harder by range, no boss more than 5
    points easier than the one before, the finish a fight in 60 % of the ordinary levels' runs
    after level 1; each failure fails --check, naming it."""
    sys.path.insert(0, os.path.dirname(TOOL))
    import balance

    def levels(rates, fights=100, bosses=(3, 7, 11)):
        """Average's lines of levels 1-12 at these rates of 100 runs (a dict level -> wins)."""
        return [summary_line("average", lv, "boss" if lv in bosses else "ordinary",
                             rates.get(lv, 70), 100, fights=fights) for lv in range(1, 13)]
    good = {2: 80, 4: 80, 5: 75, 6: 75, 8: 75, 9: 70, 10: 70, 12: 70, 3: 60, 7: 64, 11: 50}
    for name, summary, wants in (
            ("good", levels(good), []),
            ("5-8 easier than 2-4", levels({**good, 5: 99}), ["2-4", "harder than 5-8"]),
            ("9-12 easier than 5-8", levels({**good, 12: 95}), ["5-8", "harder than 9-12"]),
            # A boss inside a range does not count in its mean.
            ("boss in a range", levels({**good, 3: 0, 7: 0, 11: 0}), []),
            ("a boss 6 points easier", levels({**good, 7: 66}), ["boss level 7"]),
            ("a boss 5 points easier", levels({**good, 7: 65}), []),
            ("59 % finish fights", levels(good, fights=59), ["finish is a fight in 59.0 %"]),
            ("60 % finish fights", levels(good, fights=60), []),
            # Level 1 and the bosses are left out of the finish fights.
            ("level 1 and bosses", [dict(s, finish_fights=0, finish_fight_rate=0.0)
                                    if s["level"] in (1, 3, 7, 11) else s
                                    for s in levels(good)], []),
            ("other kinds and campaigns", levels(good) + [
                dict(s, player="novice", finish_fights=0) for s in levels({5: 99})] + [
                dict(s, mode="campaign", finish_fights=0) for s in levels({5: 99})], [])):
        lines, problems = balance.summary_checks(summary)
        # One problem naming every part wanted, or none.
        if len(problems) != (1 if wants else 0):
            fail("%s: problems %s" % (name, problems))
        for w in wants:
            if w not in problems[0]:
                fail("%s: no problem names %r: %s" % (name, w, problems))
        if len(lines) != 2 + 2 + 1:
            fail("%s: the checks printed are not 2 range, 2 boss and 1 fight lines: %s"
                 % (name, lines))
    # End to end: the finish fights fail --check though every band is kept.
    plan = {}
    for level in (3, 4):
        plan.update({"%d:%d" % (level, s): win(30, 1, finish=(3, 0 if s <= 3 else 2))
                     for s in range(1, 6)})
    p = t.ok(["--player", "average", "--levels", "3-4", "--runs", "5", "--check", "--out",
              t.out("e2e")], plan, code=3)
    if "finish is a fight in 40.0 %" not in p.stderr or "finish fight (both armies holding " \
            "units) in 40.0 % of 10 runs" not in p.stdout:
        fail("the finish fights are not checked:\n%s%s" % (p.stdout, p.stderr))
    rows = run_rows(os.path.join(t.out("e2e"), "runs.csv"))
    if [r["finish_fight"] for r in rows] != ["0", "0", "0", "1", "1"] * 2:
        fail("the finish_fight column: %s" % [r["finish_fight"] for r in rows])


def case_campaign(t):
    """--campaign: one save per seed through levels 1..N, carried across the games; a lost
    level retried on new seeds up to 3 attempts, then left; a win's writes waited for before
    the kill; the campaign lines reported beside the fresh ones; a campaign cut short is played
    again by --resume and refused by merge."""
    plan = {"1:10": win(30, 2), "1:11": dict(win(30, 2), late=10),
            "2:10": loss(30, 2), "2:12": win(30, 1), "2:11": win(30, 3),
            "3:10": loss(30, 1), "3:12": loss(30, 1), "3:14": loss(30, 1), "3:11": win(30, 1),
            "4:10": win(30, 1), "4:11": win(30, 1)}
    args = ["--levels", "1-4", "--runs", "2", "--seed-base", "10", "--player", "average",
            "--campaign"]
    out = t.out("camp")
    t.ok(args + ["--jobs", "4", "--out", out], plan)
    rows = [r for r in run_rows(os.path.join(out, "runs.csv")) if r["mode"] == "campaign"]
    got = [(r["run"], r["level"], r["attempt"], r["seed"], r["won"]) for r in rows]
    want = [("1", "1", "1", "10", "1"), ("1", "2", "1", "10", "0"), ("1", "2", "2", "12", "1"),
            ("1", "3", "1", "10", "0"), ("1", "3", "2", "12", "0"), ("1", "3", "3", "14", "0"),
            ("1", "4", "1", "10", "1"),
            ("2", "1", "1", "11", "1"), ("2", "2", "1", "11", "1"), ("2", "3", "1", "11", "1"),
            ("2", "4", "1", "11", "1")]
    if got != want:
        fail("the campaign rows (run, level, attempt, seed, won):\n%s\nexpected:\n%s"
             % (got, want))
    log = [l.split() for l in read(t.log).splitlines() if l.startswith("start")]
    camp = [l for l in log if "campaign" in os.path.basename(l[3])]
    dirs = {}
    for l in camp:
        dirs.setdefault(l[3], []).append((int(l[1]), int(l[2]), json.loads(l[7])))
    if sorted(len(v) for v in dirs.values()) != [4, 7]:
        fail("each campaign should play on one data dir: %s" % dirs)
    # What each start found: the money and levels of the wins before it, the late writes of
    # campaign 2's level 1 among them.
    found = {(level, seed): (store.get("money"), store.get("levels"), store.get("FirstStart"))
             for v in dirs.values() for level, seed, store in v}
    for key, want_store in (((1, 10), (None, None, None)), ((2, 10), (10, 2, 1)),
                            ((2, 12), (10, 2, 1)), ((3, 10), (30, 3, 1)), ((3, 14), (30, 3, 1)),
                            ((2, 11), (10, 2, 1)), ((3, 11), (30, 3, 1)),
                            # After three losses the campaign goes on with what it has.
                            ((4, 10), (30, 3, 1)), ((4, 11), (60, 4, 1))):
        if found.get(key) != want_store:
            fail("level %d seed %d found money, levels, FirstStart %s, expected %s"
                 % (key + (found.get(key), want_store)))
    lines = {(l["mode"], l["level"]): l for l in
             csv.DictReader(read(os.path.join(out, "balance.csv")).splitlines())}
    for key, runs, wins, attempts in ((("campaign", "1"), "2", "2", "2"),
                                      (("campaign", "2"), "2", "1", "3"),
                                      (("campaign", "3"), "2", "1", "4"),
                                      (("campaign", "4"), "2", "2", "2"),
                                      (("fresh", "3"), "2", "1", "2")):
        l = lines[key]
        if (l["runs"], l["wins"], l["attempts"]) != (runs, wins, attempts):
            fail("balance.csv %s: runs, wins, attempts %s, expected %s" % (
                key, (l["runs"], l["wins"], l["attempts"]), (runs, wins, attempts)))
    # A campaign cut short: merge refuses it; --resume plays it again from level 1.
    path = os.path.join(out, "runs.csv")
    whole = read(path)
    cut = t.out("cut")
    os.mkdir(cut)
    with open(os.path.join(cut, "runs.csv"), "w") as f:
        f.write("".join(l for l in whole.splitlines(True) if "campaign,average,4,ordinary,1,1,10," not in l))
    t.refused(["merge", cut], ["campaign average run 1 is cut short", "up to level 3"])
    played = len(t.starts())
    t.ok(args + ["--resume", "--out", cut], plan)
    again = sorted(s[:2] for s in t.starts()[played:])
    if again != [(1, 10), (2, 10), (2, 12), (3, 10), (3, 12), (3, 14), (4, 10)]:
        fail("--resume did not play campaign 1 again from level 1: %s" % again)
    if read(os.path.join(cut, "runs.csv")) != whole:
        fail("the resumed campaigns' runs.csv is not the whole run's")
    for k in (1, 2):
        t.ok(args + ["--shard", "%d/2" % k, "--out", t.out("sh")], plan)
    t.ok(["merge", t.out("sh")])
    if read(os.path.join(t.out("sh"), "balance.csv")) != read(os.path.join(out, "balance.csv")):
        fail("merged campaign shards differ from the whole run")
    t.refused(args[:1] + ["2-3"] + args[2:] + ["--out", t.out("bad")], ["--campaign", "1 to N"])


def runs_dir(t):
    runs_lines(t)
    return t.out("valid")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        globals()["case_" + sys.argv[1]](Tool(tmp))
    print("ok", sys.argv[1])


if __name__ == "__main__":
    main()
