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


def win(t, player, rival=0):
    return {"won": True, "t": t, "player": player, "rival": rival}


def loss(t, rival, player=0):
    return {"won": False, "t": t, "player": player, "rival": rival}


# Levels 1 and 2, seeds 10..12: one run of level 1 reaches the frame cap.
SMALL_PLAN = {"1:10": win(30, 5), "1:11": win(32, 3), "1:12": "cap",
              "2:10": loss(40, 2), "2:11": win(44, 1), "2:12": loss(41, 4)}
SMALL_ARGS = ["--levels", "1-2", "--runs", "3", "--seed-base", "10"]
# Worked out by hand from SMALL_PLAN: means over the finished runs only.
SMALL_REPORT = """\
level,kind,runs,wins,win_rate,mean_run_time_s,mean_player_units_left,mean_rival_units_left,unfinished,fps
1,ordinary,3,2,0.667,31.00,4.00,0.00,1,60
2,boss,3,1,0.333,41.67,0.33,2.00,0,60
"""


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


class Tool:
    def __init__(self, tmp):
        self.tmp = tmp
        self.log = os.path.join(tmp, "game.log")

    def run(self, args, plan=None, linger=0, game=FAKE):
        env = dict(os.environ, FAKE_GAME_PLAN=json.dumps(plan or {}), FAKE_GAME_LOG=self.log,
                   FAKE_GAME_LINGER=str(linger))
        cmd = [sys.executable, TOOL] + (args if args[:1] == ["merge"] else
                                        ["--game", game, "--content-dir", CONTENT] + args)
        return subprocess.run(cmd, capture_output=True, text=True, timeout=100, env=env)

    def ok(self, args, plan=None, linger=0, code=0):
        p = self.run(args, plan, linger)
        if p.returncode != code:
            fail("%s: exit %d, expected %d\n%s%s" % (args, p.returncode, code, p.stdout, p.stderr))
        return p

    def refused(self, args, mentions, plan=None):
        p = self.run(args, plan)
        if p.returncode != 1:
            fail("%s: exit %d, expected 1\n%s" % (args, p.returncode, p.stderr))
        for m in mentions:
            if m not in p.stderr:
                fail("%s: the message lacks %r: %s" % (args, m, p.stderr))
        print("%s: %s" % (" ".join(args), p.stderr.strip().splitlines()[-1]))
        return p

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
        f.writelines(lines[:2] + [lines[2].replace("1,ordinary,3,12,", "1,ordinary,3,99,")] + lines[3:])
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


def case_check(t):
    """--check passes when every level is in its band and exits 3 naming each level outside
    it, the merge's too; without --check the same report exits 0."""
    inside = plan_of([3, 2, 2, 2])
    p = t.ok(["--runs", "3", "--check", "--out", t.out("in")], inside)
    if "every level is in its band" not in p.stdout:
        fail("no word of a passed check: %s" % p.stdout)
    outside = plan_of([2, 3, 2, 0])
    outside["1:3"] = "cap"  # an unfinished run counts as a loss
    p = t.ok(["--runs", "3", "--check", "--out", t.out("out")], outside, code=3)
    for m in ("level 1 (ordinary): win rate 66.7 % is outside its band, at least 95 %",
              "level 2 (boss): win rate 100.0 % is outside its band, 40-70 %",
              "level 4 (ordinary): win rate 0.0 % is outside its band, 60-90 %",
              "level 4 (ordinary): win rate 0 %; no level after 3"):
        if m not in p.stderr:
            fail("the check does not say %r: %s" % (m, p.stderr))
    if "level 3" in p.stderr:
        fail("level 3 is in its band: %s" % p.stderr)
    t.ok(["--runs", "3", "--out", t.out("nocheck")], outside)
    for k in (1, 2):
        t.ok(["--runs", "3", "--shard", "%d/2" % k, "--out", t.out("sh")], outside)
    t.ok(["merge", t.out("sh"), "--check"], code=3)
    t.ok(["merge", t.out("sh")])
    # The band edges are inside: level 1 at exactly 95 %, ordinary at 60 % and 90 %.
    edges = {"1:%d" % s: win(30, 1) if s <= 19 else loss(30, 1) for s in range(1, 21)}
    edges.update({"3:%d" % s: win(30, 1) if s <= 12 else loss(30, 1) for s in range(1, 21)})
    edges.update({"4:%d" % s: win(30, 1) if s <= 18 else loss(30, 1) for s in range(1, 21)})
    t.ok(["--runs", "20", "--levels", "1,3-4", "--check", "--out", t.out("edges")], edges)


def case_bad_args(t):
    """Bad arguments and failed runs end the tool with exit 1 and a message naming them."""
    out = ["--out", t.out("bad")]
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
            (["--no-such-option"], ["--no-such-option"]),
            (["--content-dir", t.tmp], ["Frontmarch_B.json"]),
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


def main():
    with tempfile.TemporaryDirectory() as tmp:
        globals()["case_" + sys.argv[1]](Tool(tmp))
    print("ok", sys.argv[1])


if __name__ == "__main__":
    main()
