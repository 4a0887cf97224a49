#!/usr/bin/env python3
"""Checks tools/balance's duel mode (tools/worth.py) against a fake game that decides each
duel from its gates and a planted worth per kind (fake_duel_game.py), on the small content of
content/. Usage: worth_test.py CASE [GAME]"""
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOOL = os.path.join(ROOT, "tools", "balance.py")
FAKE = os.path.join(HERE, "fake_duel_game.py")
CONTENT = os.path.join(HERE, "content")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import balance  # noqa: E402
import worth  # noqa: E402

PLANTED = {"RPG": 0.5, "Tank": 3.0, "Car": 2.0, "Helicopter": 5.0}


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def run(tmp, args, game=FAKE):
    env = dict(os.environ, FAKE_DUEL_WORTH=json.dumps(PLANTED),
               XDG_DATA_HOME=os.path.join(tmp, "xdg"))
    return subprocess.run([sys.executable, TOOL, "worth", "--game", game] + args,
                          capture_output=True, text=True, env=env, timeout=600)


def content_copy(tmp):
    folder = os.path.join(tmp, "content")
    shutil.copytree(CONTENT, folder)
    return folder


def case_fit(tmp):
    """The planted worths come back from the duels, and the file records how."""
    content = content_copy(tmp)
    out = os.path.join(content, "autopilot", "worth.json")
    os.makedirs(os.path.dirname(out))
    with open(out, "w") as f:
        f.write('{"worth": "an old table"}')  # the file is replaced, and left out of the hash
    r = run(tmp, ["--content-dir", content, "--runs", "6", "--jobs", "8", "--seed-base", "40",
                  "--out", out])
    if r.returncode != 0:
        fail("exit %d: %s" % (r.returncode, r.stderr[-2000:]))
    with open(out) as f:
        doc = json.load(f)
    got = doc["worth"]
    if sorted(got) != ["Car", "Helicopter", "MachineGun", "RPG", "Tank"] or got["MachineGun"] != 1:
        fail("the table's kinds: %s" % got)
    for kind, planted in PLANTED.items():
        lo, hi = doc["measured"]["interval95"][kind]
        if not 0.8 * planted <= got[kind] <= 1.25 * planted:
            fail("%s: fitted %s, planted %s" % (kind, got[kind], planted))
        if not lo <= got[kind] <= hi or hi > 3 * lo:
            fail("%s: interval %s-%s around %s" % (kind, lo, hi, got[kind]))
        if doc["measured"]["duels"][kind] != 6 * len(worth.duel_plan([kind])):
            fail("%s: %s duels" % (kind, doc["measured"]["duels"][kind]))
    m = doc["measured"]
    with open(FAKE, "rb") as f:
        game_hash = hashlib.sha256(f.read()).hexdigest()
    if (m["runs"], m["seed_base"], m["unfinished"], m["game_sha256"]) != (6, 40, 0, game_hash):
        fail("the record of the measurement: %s" % m)
    if m["content_sha256"] != balance.content_sha256(CONTENT):
        fail("the content hash is not the content's without the worth file")
    for line in ("RPG", "Tank", "Car", "Helicopter"):
        if not any(l.startswith(line + " ") for l in r.stdout.splitlines()):
            fail("no %s line in the printed table:\n%s" % (line, r.stdout))


def case_counts(tmp):
    """What each side held in the fight is read from the trace: the most it held, or what it
    ended with plus its losses when units joined after a loss; the next level is not read."""
    def trace(*events):
        return io.StringIO("".join(json.dumps(dict(frame=f, t=f / 60, ev=ev, **x)) + "\n"
                                   for f, ev, x in events))

    def armies(frame, p, r):
        return frame, "armies", {"player": p, "rival": r}

    def kill(frame, side):
        return frame, "kill", {"side": side, "unit": "soldier"}
    start = (2, "report", {"kind": "level_started", "level": 3})

    def end(frame, won):
        return frame, "report", {"kind": "level_finished", "won": won}
    cases = [
        ("joins before the fight", [start, armies(3, 0, 0), armies(300, 5, 2), kill(310, "player"),
                                    armies(310, 4, 2), kill(320, "rival"), kill(320, "rival"),
                                    armies(320, 4, 0), end(320, True)], (True, 5, 2)),
        ("a join after a loss", [start, armies(300, 3, 6), kill(310, "player"), armies(310, 2, 6),
                                 armies(320, 3, 6), kill(330, "player"), kill(330, "player"),
                                 kill(330, "player"), armies(330, 0, 6), end(330, False)],
         (False, 4, 6)),
        ("a loss and a join in one frame", [start, armies(300, 2, 3), kill(310, "rival"),
                                            armies(310, 2, 3), end(400, False)], (False, 2, 4)),
        ("the next level's armies", [armies(1, 9, 9), start, armies(300, 1, 2), end(300, True),
                                     armies(300, 1, 0), armies(301, 40, 40),
                                     (340, "report", {"kind": "level_started", "level": 4}),
                                     armies(350, 50, 50)], (True, 1, 2)),
    ]
    for what, events, (won, player, rival) in cases:
        started, row = worth.DuelRuns.read_trace(trace(*events), 3)
        got = (row["won"], row["player_units_left"], row["rival_units_left"])
        if not started or got != (won, player, rival):
            fail("%s: read %s, expected %s" % (what, got, (won, player, rival)))
    # The duel's sides: the kind measured on its own lines, the gunners on the others'.
    plan = [("Tank", 2, 6, "player"), ("Tank", 2, 6, "rival")]
    rows = [{"level": 1, "unfinished": False, "won": True, "player_units_left": 2,
             "rival_units_left": 5},
            {"level": 2, "unfinished": False, "won": True, "player_units_left": 6,
             "rival_units_left": 2},
            {"level": 2, "unfinished": True, "won": False, "player_units_left": None,
             "rival_units_left": None}]
    if worth.outcomes(rows, plan) != {"Tank": [(2, 5, True, True), (2, 6, False, False)]}:
        fail("outcomes: %s" % worth.outcomes(rows, plan))


def case_levels(tmp):
    """A duel level: the kind's gates on its side's lines, the gunners' on the other's, nothing
    else that fights, and the scene's level list made of the duels."""
    for kind, n, mg, side in [("Tank", 3, 8, "player"), ("RPG", 4, 6, "rival")]:
        root = worth.duel_level(1, kind, n, mg, side)
        gates = {}
        for c in root["children"]:
            name = c.get("name", "")
            if name.startswith(("Gate_", "RivalGate_")):
                f = c["fields"]
                code = [k for k in f if k != "GateMilitary.Number"]
                gates.setdefault(name.split("_")[0], []).append((code, f["GateMilitary.Number"]))
            if c.get("template", "").startswith(("projectiles/", "pickups/", "bosses/")):
                fail("%s: %s in a duel" % (kind, c["template"]))
        if any(c["type"] == "RivalAirStrike" for c in root["components"]):
            fail("a duel with a rival air strike")
        mine, theirs = ("Gate", "RivalGate") if side == "player" else ("RivalGate", "Gate")
        field = "GateMilitary." + worth.make_levels.KINDS[worth.CODE[kind]]
        expect = [([field], 1)] * 2 * n if kind == "Tank" else [([field], n)] * 2
        if gates[mine] != expect:
            fail("%s's gates: %s" % (kind, gates[mine]))
        if gates[theirs] != [(["GateMilitary.MachineGun_1"], mg)] * 2:
            fail("the gunners' gates: %s" % gates[theirs])
    plan = worth.duel_plan(["Car"])
    copy = worth.duel_content(CONTENT, tmp, plan)
    lvls = balance.level_templates(copy)
    if lvls != ["duels/Duel%d" % i for i in range(1, len(plan) + 1)]:
        fail("the duel content's level list: %s" % lvls[:5])
    if not all(os.path.isfile(os.path.join(copy, "templates", t + ".json")) for t in lvls):
        fail("a duel level file is missing")
    if balance.level_templates(CONTENT)[0] != "levels/Plain":
        fail("the content given was changed")


def case_refused(tmp):
    """Bad options and outputs end the tool before any game is played, and lose nothing."""
    content = content_copy(tmp)
    scene = os.path.join(content, "scenes", "Frontmarch_B.json")
    with open(scene) as f:
        before = f.read()
    os.symlink(scene, os.path.join(tmp, "link.json"))
    for args, message in [
            (["--out", scene], "refused as an output"),
            (["--out", os.path.join(tmp, "link.json")], "refused as an output"),
            (["--out", os.path.join(tmp, "no", "such", "w.json")], "no folder"),
            (["--out", content], "refused as an output"),
            (["--runs", "0"], "--runs"), (["--runs", "x"], "--runs"),
            (["--kinds", "Tank,Boat"], "'Boat' is not one of"),
            (["--kinds", "Tank", "--out", os.path.join(tmp, "w.json")], "every kind"),
            (["--content-dir", tmp], "no scenes/Frontmarch_B.json")]:
        r = run(tmp, (["--content-dir", content] if "--content-dir" not in args else [])
                + ["--runs", "2"] + args, game="/bin/false")
        if r.returncode != 1 or message not in r.stderr.splitlines()[-1]:
            fail("%s: exit %d, %r" % (args, r.returncode, r.stderr))
    with open(scene) as f:
        if f.read() != before:
            fail("the scene was changed")


def case_real_game(tmp):
    """The real game plays one kind's duels once each and gives a worth."""
    game = sys.argv[2]
    r = subprocess.run([sys.executable, TOOL, "worth", "--game", game, "--content-dir",
                        os.path.join(ROOT, "content"), "--kinds", "Tank", "--runs", "1",
                        "--jobs", "4"], capture_output=True, text=True, timeout=1200,
                       env=dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "xdg")))
    if r.returncode != 0:
        fail("exit %d: %s" % (r.returncode, r.stderr[-3000:]))
    line = [l.split() for l in r.stdout.splitlines() if l.startswith("Tank ")]
    if not line or not 0 < float(line[0][1]) < 1000:
        fail("no Tank worth in:\n%s" % r.stdout)


def main():
    with tempfile.TemporaryDirectory(prefix="worth-test-") as tmp:
        globals()["case_" + sys.argv[1]](tmp)
    print("ok", sys.argv[1])


if __name__ == "__main__":
    main()
