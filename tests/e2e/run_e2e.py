#!/usr/bin/env python3
"""End-to-end checks of the frontmarch binary: run it headless with scripts, read its trace."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

from trace_events import events, has_event, logged_errors, parse_trace, positions


def run(game, args, data_dir):
    cmd = [game, "--headless", "--data-dir", data_dir] + args
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=240)
    return p.returncode, p.stdout, p.stderr


def play(a, tmp, script_name, scene, samples=None, extra=()):
    """Runs tests/e2e/SCRIPT_NAME on scene (with --samples if given, and the extra arguments);
    fails unless it exits 0; returns the trace's events."""
    script = os.path.join(a.source, "tests/e2e", script_name)
    args = ["--scene", scene] + (["--samples", samples] if samples else []) + list(extra)
    code, out, err = run(a.game, args + ["--script", script, "--trace", "-"], tmp)
    if code != 0:
        fail(f"exit {code}: {err}")
    return parse_trace(out)


# Sounds of the game's flow, as opposed to the fight's shots and explosions.
CUE_SOUNDS = ("click", "gate", "gate_down", "coin", "pickup", "victory", "defeat")


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def case_core_demo(a, tmp):
    ev = play(a, tmp, "core_demo.json", "CoreDemo")
    scenes = events(ev, "scene")
    if [e["name"] for e in scenes] != ["CoreDemo"] or scenes[0]["frame"] != 0:
        fail("the scene load is not the trace's first scene event: %s" % scenes)
    probes = {e["name"]: e for e in events(ev, "probe")}
    # The template instance got its override and its own internal reference.
    if probes["BigCrate"]["fields"]["Spin.Speed"] != 30:
        fail("override not applied: %s" % probes["BigCrate"])
    if probes["Crate_3"]["fields"]["Spin.Speed"] != 120:
        fail("spawned copy lost the template's value")
    spawner = probes["Spawner"]["fields"]
    if spawner["Spawner.Spawned"] < 1 or spawner["Spawner.LastSpawned"] != "Crate_%d" % spawner["Spawner.Spawned"]:
        fail("spawner state wrong: %s" % spawner)
    pulse = probes["Pulse"]["fields"]
    if not pulse["Pulse.Announced"] or pulse["Pulse.Beats"] < 10:
        fail("routine or invocation did not run: %s" % pulse)
    logs = [e for e in events(ev, "log") if "announced" in e["text"]]
    if len(logs) != 1:
        fail("the invocation should fire exactly once, got %d" % len(logs))
    stores = events(ev, "store")
    if stores != [s for s in stores if s["key"] == "level" and s["value"] == 4] or not stores:
        fail("store write not traced: %s" % stores)
    # Spawned copies are destroyed after their lifetime: the trace can't see objects, but a
    # probe of an early copy after its lifetime finds nothing.
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--script", write_script(tmp, [
        {"frames": 3}, {"probe": "Crate_1"}, {"seconds": 1.5}, {"probe": "Crate_1"}]), "--trace", "-"], tmp)
    probes = events(parse_trace(out), "probe")
    if not probes[0].get("active") or probes[1].get("found") is not False:
        fail("a spawned copy should live and then be destroyed: %s" % probes)


def write_script(tmp, steps):
    path = os.path.join(tmp, "script.json")
    with open(path, "w") as f:
        json.dump(steps, f)
    return path


def case_same_seed(a, tmp):
    script = os.path.join(a.source, "tests/e2e/core_demo.json")
    traces = []
    for seed in ("7", "7", "8"):
        data = tempfile.mkdtemp(dir=tmp)
        code, out, err = run(a.game, ["--scene", "CoreDemo", "--script", script, "--seed", seed,
                                      "--trace", "-"], data)
        if code != 0:
            fail(f"exit {code}: {err}")
        parse_trace(out)
        traces.append(out)
    if traces[0] != traces[1]:
        fail("the same seed gave two different traces")
    if traces[0] == traces[2]:
        fail("different seeds gave the same trace (random draws unused?)")


def case_bad_content(a, tmp):
    fixtures = os.path.join(a.source, "tests/fixtures/bad_content")
    for name in sorted(os.listdir(fixtures)):
        d = os.path.join(fixtures, name)
        with open(os.path.join(d, "expect.txt")) as f:
            expected = [l.strip() for l in f if l.strip()]
        code, out, err = run(a.game, ["--content-dir", d, "--scene", "Main", "--frames", "1"], tmp)
        if code != 1:
            fail(f"{name}: exit {code}, expected 1")
        for e in expected:
            if e not in err:
                fail(f"{name}: message lacks '{e}': {err}")
        print(f"{name}: {err.strip()}")


def case_damaged_store(a, tmp):
    with open(os.path.join(tmp, "settings.db"), "wb") as f:
        f.write(os.urandom(4096))
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--frames", "2", "--trace", "-",
                                  "--script", write_script(tmp, [{"store": {"money": 5}}])], tmp)
    if code != 0:
        fail(f"exit {code}: {err}")
    ev = parse_trace(out)
    errors = [e for e in events(ev, "log") if e["level"] == "error"]
    if not errors or "settings.db" not in errors[0]["text"]:
        fail("no error about the damaged store in the trace: %s" % errors)
    moved = [n for n in os.listdir(tmp) if n.startswith("settings.db.damaged")]
    if not moved:
        fail("the damaged file was not moved aside: %s" % os.listdir(tmp))
    # The fresh store works and keeps what was written.
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--trace", "-", "--script",
                                  write_script(tmp, [{"probe": "store:money"}])], tmp)
    if code != 0:
        fail(f"second run: exit {code}: {err}")
    ev = parse_trace(out)
    if logged_errors(ev):
        fail("the fresh store was reported damaged")
    money = events(ev, "probe", name="store:money")
    if len(money) != 1 or money[0].get("value") != 5:
        fail("the second run does not read back money = 5: %s" % money)


def case_until_timeout(a, tmp):
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--script",
                                  write_script(tmp, [{"until": "active:NoSuchThing", "timeout": 1}])], tmp)
    if code != 3:
        fail(f"exit {code}, expected 3")


def case_test_track(a, tmp):
    probes = events(play(a, tmp, "test_track.json", "TestTrack"), "probe")
    runner = [p["position"] for p in probes if p["name"] == "Runner"]
    # 5 m/s forward; a drag of 100 px left at 0.02 m/px; then far right: put back at 2.79.
    if abs(runner[1][2] - 5.0) > 0.05 or abs(runner[2][0] + 2.0) > 1e-3:
        fail("runner did not run or steer: %s" % runner)
    if abs(runner[3][0] - 2.79) > 1e-3:
        fail("the lane limit should leave the runner at 2.79, got %s" % runner[3])
    # The followers crowd around the gathering point and stay with it.
    for group in (probes[3:7], probes[10:13]):
        gather = [p for p in group if p["name"] == "Gather"][0]["position"]
        for f in (p for p in group if p["name"].startswith("Follower")):
            d = sum((x - y) ** 2 for x, y in ((f["position"][0], gather[0]), (f["position"][2], gather[2]))) ** 0.5
            if d > 1.5 or abs(f["position"][1]) > 0.2:
                fail("%s strayed %.2f m from the gathering point: %s" % (f["name"], d, f["position"]))
    cam = probes[-1]
    if cam["name"] != "Camera" or abs(cam["position"][2] - (runner[3][2] + 120 / 60 * 5 * 1.0 - 15)) > 0.3:
        fail("the camera did not keep level with the runner: %s" % cam)


def case_frontmarch_b(a, tmp):
    ev = play(a, tmp, "frontmarch_b.json", "Start", "design")
    scenes = [e["name"] for e in events(ev, "scene")]
    if scenes != ["Start", "Frontmarch_B"]:
        fail("scenes: %s" % scenes)
    reports = events(ev, "report")
    if reports != [dict(reports[0], kind="level_started", level=1)]:
        fail("level start not reported once with level 1: %s" % reports)
    if not has_event(ev, "store", key="level", value=1):
        fail("no write-back of level")
    armies = events(ev, "armies")
    for prev, cur in zip(armies, armies[1:]):
        for side in ("player", "rival"):
            grew = cur[side] - prev[side]
            if grew > cur["frame"] - prev["frame"]:
                fail("%s grew by %d in %d frame(s)" % (side, grew, cur["frame"] - prev["frame"]))
    # Units fight and die as the armies grow: count what the gates added on each side.
    grown = {side: sum(max(0, cur[side] - prev[side]) for prev, cur in zip(armies, armies[1:]))
             for side in ("player", "rival")}
    if grown["player"] < 6 or grown["rival"] < 6:
        fail("armies did not grow: %s" % grown)
    # Mines in the player's lanes and vehicle deaths add warnings; gates ask for light ones.
    haptics = [e for e in events(ev, "haptic") if e["pattern"] != "warning"]
    if len(haptics) != 3 or any(h["pattern"] != "light" for h in haptics):
        fail("expected a light haptic for each of the three gates taken: %s" % haptics)
    logs = [e["text"] for e in events(ev, "log")]
    if "BonusHP" not in logs:
        fail("no BonusHP line")
    ratios = [t for t in logs if t.replace(".", "", 1).isdigit() and float(t) not in (1, 5)]
    if not ratios:
        fail("no army-size ratio in the log")
    probes = {e["name"]: e for e in events(ev, "probe")}
    if abs(probes["Player"]["position"][0] - 1.4) > 1e-3 or probes["Rival"]["position"][2] < 70:
        fail("runners did not run the level: %s" % probes)


# The crowd run's gates as the scene lays them out: (z, left, right) in each lane.
CROWD_CAP = 120
CROWD_PLAYER_ROUTE = [("+", 10), ("x", 2), ("+", 20), ("x", 3), ("+", 25)]
CROWD_RIVAL_LANE = [(("-", 2), ("+", 8)), (("x", 2), ("/", 3)), (("+", 15), ("-", 6)),
                    (("-", 20), ("x", 2)), (("/", 2), ("-", 10))]

def crowd_op(size, gate):
    op, n = gate
    if op == "+":
        size += max(0, n)
    elif op == "-":
        size -= min(size, max(0, n))
    elif op == "x":
        size = size * 2 ** max(0, n)
    elif op == "/":
        size -= size // n if n > 0 else 0
    return min(size, CROWD_CAP)


def crowd_explained(before, after, gates):
    # Rocks may kill a follower or two in the frame a gate acts, before or after it.
    for k in range(3):
        for j in range(3 - k):
            size = max(0, before - k)
            for g in gates:
                size = crowd_op(size, g)
            if max(0, size - j) == after:
                return True
    return False


def case_crowd(a, tmp):
    ev = play(a, tmp, "crowd.json", "Crowd", "none")
    if logged_errors(ev):
        fail("errors in the run: %s" % logged_errors(ev)[:3])
    crowds = events(ev, "crowds")

    def sizes_around(frame, side):
        before = [c[side] for c in crowds if c["frame"] < frame][-1]
        at = [c[side] for c in crowds if c["frame"] == frame]
        return before, at[-1] if at else before

    # The player's leader took one gate of each row, the chosen one.
    entries = sorted({e["frame"] for e in events(ev, "log") if e["text"] == "Player"})
    if len(entries) != len(CROWD_PLAYER_ROUTE):
        fail("the player's leader entered %d gates: %s" % (len(entries), entries))
    for frame, gate in zip(entries, CROWD_PLAYER_ROUTE):
        before, after = sizes_around(frame, "player")
        if not crowd_explained(before, after, [gate]):
            fail("gate %s%d took the player's crowd from %d to %d" % (gate[0], gate[1], before, after))
        print("player gate %s %d: %d -> %d" % (gate[0], gate[1], before, after))
    if max(c["player"] for c in crowds) != CROWD_CAP:
        fail("the multiplying gate should have filled the crowd to the cap")
    # Each of the player's gates sounds once, as a growing gate; the rival's (some of them
    # shrinking) are silent.
    gate_sounds = [(e["frame"], e["clip"]) for e in events(ev, "sound") if e["clip"] in ("gate", "gate_down")]
    if gate_sounds != [(f, "gate") for f in entries]:
        fail("gate sounds %s for the player's gates at %s" % (gate_sounds, entries))
    # The rival's bot took one gate of each row of its lane.
    rival = sorted({e["frame"] for e in events(ev, "log") if e["text"] == "Rival"})
    rows = []
    for f in rival:
        if rows and f - rows[-1][-1] < 30:
            rows[-1].append(f)
        else:
            rows.append([f])
    if len(rows) != len(CROWD_RIVAL_LANE):
        fail("the bot met %d gate rows: %s" % (len(rows), rows))
    for frames, (left, right) in zip(rows, CROWD_RIVAL_LANE):
        before, _ = sizes_around(frames[0], "rival")
        _, after = sizes_around(frames[-1], "rival")
        if len(frames) != 1:
            fail("the bot took both gates of the row %s / %s" % (left, right))
        if not any(crowd_explained(before, after, o) for o in ([left], [right])):
            fail("the rival's crowd went from %d to %d at a row of %s / %s" % (before, after, left, right))
        print("rival row %s / %s: %d -> %d" % (left, right, before, after))
    # The bot checks every 2 s of game time and slides in line with its lane's gates.
    timers = [e["t"] for e in events(ev, "log") if e["text"] == "Timer"]
    if len(timers) < 10 or any(abs(b - a - 2) > 0.05 for a, b in zip(timers, timers[1:])):
        fail("Timer lines not every 2 s: %s" % timers)
    xs = [e["position"][0] for e in events(ev, "probe") if e["name"] == "Rival"]
    slid = [x for x in xs if min(abs(x + 9.75), abs(x + 6.73)) < 0.15]
    # It starts in line with its nearest growing gate (the first row's right one).
    if not slid or abs(xs[0] + 6.73) > 1e-3 or len({round(x, 1) for x in slid}) < 2:
        fail("the bot did not slide to its gates' lines: %s" % xs)
    # The finish: both leaders stopped, the crowds met and the rival's went first.
    probes = [e for e in events(ev, "probe") if e["name"] == "Player"]
    if probes[0]["position"][2] < 139 or probes[1]["position"][2] < 147:
        fail("the leader did not stop at the line and go to its place: %s" % probes)
    # Both crowds lose members to each other's fire on the way, away from the gates.
    gate_frames = set(entries) | set(rival)
    for side in ("player", "rival"):
        shot = sum(max(0, a[side] - b[side]) for a, b in zip(crowds, crowds[1:])
                   if b["frame"] < probes[0]["frame"] and b["frame"] not in gate_frames)
        if shot == 0:
            fail("the %s's crowd lost nobody to fire before the finish" % side)
        print("%s's crowd lost %d to fire before the finish" % (side, shot))
    if crowds[-1]["rival"] != 0 or crowds[-1]["player"] <= 0:
        fail("the run should end with the rival's crowd gone: %s" % crowds[-1])
    shown = [e["object"] for e in events(ev, "ui") if e["active"]]
    if "VictoryCanvas" not in shown or "FailCanvas" in shown:
        fail("the victory screen should show, and only it: %s" % shown)
    shown_at = next(e["frame"] for e in events(ev, "ui") if e["object"] == "VictoryCanvas" and e["active"])
    ends = [(e["frame"], e["clip"]) for e in events(ev, "sound") if e["clip"] in ("victory", "defeat")]
    if ends != [(shown_at, "victory")]:
        fail("the victory should sound once, with its screen: %s" % ends)
    # No progress key of the army game changes: after the script's own writes, none at all.
    first = events(ev, "store")
    later = [e for e in first if e["frame"] > 0]
    if later:
        fail("the crowd run wrote progress keys: %s" % later)
    stored = {e["name"]: e.get("value") for e in events(ev, "probe") if e["name"].startswith("store:")}
    if stored != {"store:level": 3, "store:levels": 2, "store:money": 77, "store:FirstStart": 1,
                  "store:grenade": 4}:
        fail("progress keys changed: %s" % stored)
    print("outcome: victory %d to 0" % crowds[-1]["player"])


def case_battle_b(a, tmp):
    """Both armies grow through their gates and shoot across the lanes: units die, shot
    sounds keep their throttle, vehicles die with a camera shake, mines go off under units."""
    ev = play(a, tmp, "battle_b.json", "Start", "design")
    errors = logged_errors(ev)
    if errors:
        fail("errors in the log: %s" % errors[:5])
    armies = events(ev, "armies")
    falls = {side: [c for p, c in zip(armies, armies[1:]) if c[side] < p[side]]
             for side in ("player", "rival")}
    if not falls["player"] or not falls["rival"]:
        fail("no unit died on one side: %s" % {k: len(v) for k, v in falls.items()})
    if max(e["player"] for e in armies) < 6 or max(e["rival"] for e in armies) < 6:
        fail("the armies did not grow: %s" % armies)
    # Shot sounds of every shooter share one throttle: never two within 0.1 s of game time,
    # yet a fight keeps them coming.
    shots = [e["t"] for e in events(ev, "sound") if e["clip"] in ("shot", "rocket", "cannon")]
    gaps = [b - a for a, b in zip(shots, shots[1:])]
    if len(shots) < 30:
        fail("too few shot sounds for a fight: %d" % len(shots))
    if min(gaps) < 0.1 - 1e-4:
        fail("two shot sounds %.3f s apart" % min(gaps))
    if sorted(gaps)[len(gaps) // 4] > 0.3:
        fail("shot sounds are sparse, the throttle is never reached: %s" % sorted(gaps)[:10])
    # Hits and deaths sound on throttles of their own: never two of a kind within 0.1 s, and
    # every death sound comes in a frame with a kill.
    kill_frames = {e["frame"] for e in events(ev, "kill")}
    for clip in ("hit", "death"):
        heard = [e for e in events(ev, "sound") if e["clip"] == clip]
        if not heard:
            fail("no %s sound in a fight" % clip)
        close = [b["t"] - a["t"] for a, b in zip(heard, heard[1:]) if b["t"] - a["t"] < 0.1 - 1e-4]
        if close:
            fail("two %s sounds %.3f s apart" % (clip, close[0]))
    if any(e["frame"] not in kill_frames for e in events(ev, "sound") if e["clip"] == "death"):
        fail("a death sound without a kill")
    probes = events(ev, "probe")
    mines = {p["name"]: p for p in probes if p["name"].startswith("Mine_")}
    spent = [n for n, p in mines.items() if not p["fields"]["Bomb.Active"]]
    if not spent:
        fail("no mine went off under a unit: %s" % list(mines))
    for n in spent:
        if mines[n]["active"]:
            fail("a spent mine is still active: %s" % n)
    # Each spent mine shook the camera once; a vehicle death shakes it the same way, in a frame
    # where its army's count falls.
    shakes = [e for e in events(ev, "shake") if e["magnitude"] == 4 and e["roughness"] == 4
              and abs(e["fadeIn"] - 0.1) < 1e-6 and abs(e["fadeOut"] - 0.8) < 1e-6]
    if len(shakes) <= len(spent):
        fail("no vehicle death shook the camera: %d shakes, %d mines" % (len(shakes), len(spent)))
    fall_frames = {c["frame"] for side in falls.values() for c in side}
    if not any(s["frame"] in fall_frames for s in shakes):
        fail("no shake came with a death: %s" % shakes)
    explosions = [e for e in events(ev, "sound") if e["clip"] == "explosion"]
    if len(explosions) < len(spent):
        fail("a mine went off without its sound")


def case_level1_victory(a, tmp):
    """A fresh install plays level 1 by taps and drags, wins and goes on to level 2."""
    ev = play(a, tmp, "level1_victory.json", "Start", "none")
    probes = events(ev, "probe")
    if probes[0]["name"] != "StartCanvas" or not probes[0]["active"]:
        fail("the start screen is not up before the tap: %s" % probes[0])
    clicks = [e["object"] for e in events(ev, "click")]
    if clicks != ["StartButton", "NextLevelButton"]:
        fail("clicks: %s" % clicks)
    tap = next(iter(events(ev, "click")))
    if not has_event(ev, "timescale", value=1.2, frame=tap["frame"]):
        fail("the start tap did not set the run's time scale")
    # First-start mode: no advertisement before the run.
    first_ad = next(iter(events(ev, "ad")), None)
    if first_ad is None or first_ad["frame"] < tap["frame"] + 100:
        fail("an advertisement came with the first start: %s" % first_ad)
    haptics = events(ev, "haptic")
    if len(haptics) < 5:
        fail("the runner should take a gate at each of the five rows: %s" % len(haptics))
    finished = events(ev, "report", kind="level_finished")
    if len(finished) != 1 or finished[0]["won"] is not True or finished[0]["score"] != 0:
        fail("level finished report: %s" % finished)
    at = finished[0]["frame"]
    writes = [(e["key"], e["value"]) for e in events(ev, "store", frame=at)]
    if writes != [("levels", 2), ("FirstStart", 1), ("level", 2)]:
        fail("the victory writes: %s" % writes)
    if not has_event(ev, "ui", object="VictoryCanvas", active=True):
        fail("the victory screen was not shown")
    # The player hears the start tap, each gate the runner takes, the victory and the next
    # tap, in that order (pickups may sound between them).
    cues = [e for e in events(ev, "sound") if e["clip"] in CUE_SOUNDS]
    order = [e["clip"] for e in cues if e["clip"] not in ("coin", "pickup")]
    gates = order.count("gate")
    if gates < 5 or order != ["click"] + ["gate"] * gates + ["victory", "click"]:
        fail("sounds of the run: %s" % order)
    click_frames = [e["frame"] for e in events(ev, "click")]
    if [e["frame"] for e in cues if e["clip"] == "click"] != click_frames:
        fail("click sounds do not come with the clicks: %s" % cues)
    unit_frames = {e["frame"] for e in haptics if e["pattern"] == "light"}
    if any(e["frame"] not in unit_frames for e in cues if e["clip"] == "gate"):
        fail("a gate sounded without giving units: %s" % cues)
    if next(e["frame"] for e in cues if e["clip"] == "victory") != at:
        fail("the victory sound did not come with the victory")
    ads = events(ev, "ad")
    if len(ads) != 1 or ads[0]["kind"] != "interstitial" or ads[0]["delay"] != -1 or ads[0]["force"]:
        fail("next level should ask for one interstitial (-1, false): %s" % ads)
    scenes = [e["name"] for e in events(ev, "scene")]
    if scenes != ["Start", "Frontmarch_B", "Frontmarch_B"]:
        fail("scenes: %s" % scenes)
    started = [e["level"] for e in events(ev, "report", kind="level_started")]
    if started != [1, 2]:
        fail("level starts: %s" % started)
    label = [p for p in probes if p["name"] == "LevelCanvas"][-1]
    if label["fields"]["Label.Text"] != "Level 2":
        fail("the next scene shows %s" % label["fields"]["Label.Text"])
    # The start screen is back, now past first-start mode.
    if not probes[-1]["active"]:
        fail("the start screen is not up in level 2")


def case_level1_fail_restart(a, tmp):
    """A lost level restarts by its button, builds the same level and changes no key."""
    ev = play(a, tmp, "level1_fail.json", "Start", "none")
    finished = events(ev, "report", kind="level_finished")
    if len(finished) != 1 or finished[0]["won"] is not False:
        fail("level finished report: %s" % finished)
    if not has_event(ev, "ui", object="FailCanvas", active=True):
        fail("the fail screen was not shown")
    if has_event(ev, "ui", object="VictoryCanvas", active=True):
        fail("the victory screen was shown")
    ends = [(e["frame"], e["clip"]) for e in events(ev, "sound") if e["clip"] in ("victory", "defeat")]
    if ends != [(finished[0]["frame"], "defeat")]:
        fail("a lost level should sound its defeat once: %s" % ends)
    # Every write from the defeat on puts back the value the key already had.
    values = {}
    for e in events(ev, "store"):
        if e["frame"] >= finished[0]["frame"] and values.get(e["key"], e["value"]) != e["value"]:
            fail("a key changed after the defeat: %s" % e)
        values[e["key"]] = e["value"]
    for key in ("levels", "FirstStart"):
        if key in values:
            fail("%s written by a lost level" % key)
    ads = events(ev, "ad")
    if len(ads) != 1 or ads[0]["kind"] != "interstitial":
        fail("restart should ask for one interstitial: %s" % ads)
    scenes = [e["name"] for e in events(ev, "scene")]
    started = [e["level"] for e in events(ev, "report", kind="level_started")]
    if scenes != ["Start", "Frontmarch_B", "Frontmarch_B"] or started != [1, 1]:
        fail("the same level should be built again: %s %s" % (scenes, started))
    label = [e for e in events(ev, "probe") if e["name"] == "LevelCanvas"][-1]
    if label["fields"]["Label.Text"] != "Level 1":
        fail("the restarted scene shows %s" % label["fields"]["Label.Text"])


def boss_level(a, tmp, level, boss):
    """A boss level played to its end: the boss joins the rival list when the level is built,
    holds still until the start tap, then runs with the player, and the fight ends the level."""
    ev = play(a, tmp, "boss_level%d.json" % level, "Start", "none")
    errors = logged_errors(ev)
    if errors:
        fail("errors in the log: %s" % errors[:5])
    started = events(ev, "report", kind="level_started")
    if [e["level"] for e in started] != [1, level]:
        fail("level starts: %s" % started)
    at = started[-1]["frame"]
    if not has_event(ev, "log", text="BOSS", frame=at):
        fail("no BOSS line when the boss level was built")
    if not has_event(ev, "armies", frame=at, rival=1):
        fail("the boss did not join the rival list when it started")
    probes = events(ev, "probe", name=boss)
    if len(probes) < 2 or not probes[0]["active"] or not probes[1]["active"]:
        fail("the boss is missing: %s" % probes)
    if probes[1]["position"][2] < probes[0]["position"][2] + 20:
        fail("the boss did not run after the start tap: %s" % [p["position"] for p in probes])
    finished = events(ev, "report", kind="level_finished")
    if len(finished) != 1:
        fail("the boss level did not end: %s" % finished)
    screen = "VictoryCanvas" if finished[0]["won"] else "FailCanvas"
    if not has_event(ev, "ui", object=screen, active=True):
        fail("the %s was not shown" % screen)


def case_boss_level4(a, tmp):
    boss_level(a, tmp, 4, "Boss")


def case_boss_level8(a, tmp):
    boss_level(a, tmp, 8, "Boss2")


def case_every_level(a, tmp):
    """Every level of the gameplay scene's list, run without steering: it starts as itself,
    the runner reaches its finish line, and the fight there ends the level."""
    with open(os.path.join(a.source, "content/scenes/Frontmarch_B.json")) as f:
        scene = json.load(f)
    lists = [c["Lvls"] for o in scene["objects"] for c in o.get("components", [])
             if c.get("type") == "Levels"]
    count = len(lists[0])

    def one(level):
        data = tempfile.mkdtemp(dir=tmp)
        script = os.path.join(data, "script.json")
        with open(script, "w") as f:
            json.dump([{"until": "scene:Frontmarch_B", "timeout": 2}, {"frames": 1},
                       {"store": {"level": level}}, {"call": "UI.RestartLevel"}, {"frames": 2},
                       {"probe": "Finish"}, {"tap": "StartButton"},
                       {"until": "finish", "timeout": 120}, {"probe": "Player"},
                       {"frames": 3600}], f)
        code, out, err = run(a.game, ["--scene", "Start", "--samples", "none", "--script", script,
                                      "--trace", "-"], data)
        if code != 0:
            return f"level {level}: exit {code}: {err[-300:]}"
        ev = parse_trace(out)
        errors = logged_errors(ev)
        started = [e["level"] for e in events(ev, "report", kind="level_started")]
        finished = events(ev, "report", kind="level_finished")
        probes = {e["name"]: e for e in events(ev, "probe")}
        line, runner = probes["Finish"]["position"][2], probes["Player"]["position"][2]
        if errors or started != [1, level] or len(finished) != 1 or abs(runner - line) > 1.5:
            return (f"level {level}: errors {errors[:3]}, starts {started}, finished {finished}, "
                    f"runner at z {runner} for a finish at {line}")
        return f"level {level}: finish at {line:.0f} m, {'won' if finished[0]['won'] else 'lost'}"

    from concurrent.futures import ThreadPoolExecutor
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(one, range(1, count + 1)))
    print("\n".join(results))
    bad = [r for r in results if "errors" in r or "exit" in r]
    if bad:
        fail("; ".join(bad))


# A run played with actions only: started with "primary", paused and resumed with "back", a
# grenade and an air strike from the stock.
ACTIONS_SCRIPT = [{"store": {"FirstStart": 1, "grenade": 2, "airstrike": 1}}, {"frames": 30},
                  {"press": "primary"}, {"frames": 200}, {"press": "back"}, {"frames": 20},
                  {"press": "back"}, {"frames": 500}, {"press": "ability1"}, {"frames": 30},
                  {"press": "ability2"}, {"frames": 60}, {"press": "nothing bound"},
                  {"frames": 10}]


def case_press_actions(a, tmp):
    """Actions press the buttons bound to them: each click in the frame of its press, with
    the click's sound, and what the button does follows."""
    code, out, err = run(a.game, ["--scene", "Start", "--samples", "none", "--seed", "2", "--script",
                                  write_script(tmp, ACTIONS_SCRIPT), "--trace", "-"], tmp)
    if code != 0:
        fail(f"exit {code}: {err}")
    ev = parse_trace(out)
    if logged_errors(ev):
        fail("errors: %s" % logged_errors(ev))
    clicks = [(e["frame"], e["object"]) for e in events(ev, "click")]
    # Each press is the frame after the frames before it (the first frame is frame 1).
    if clicks != [(31, "StartButton"), (232, "PauseButton"), (253, "ResumeButton"),
                  (754, "TrowGrenadeButton"), (785, "CallAirStrikeButton")]:
        fail("the presses clicked: %s" % clicks)
    for i in positions(ev, "click"):
        if not has_event(ev[i + 1:i + 2], "sound", clip="click"):
            fail("no click sound after %s" % ev[i])
    if not has_event(ev, "ui", object="StartCanvas", active=False, frame=31):
        fail("primary did not start the run")
    scales = [(e["frame"], e["value"]) for e in events(ev, "timescale")]
    if not any(f == 232 and v == 0 for f, v in scales) or not any(f == 253 and v > 0 for f, v in scales):
        fail("back did not pause and resume the run: %s" % scales)
    # The level's start writes the stock as it stands (frame 2); the presses spend it.
    stock = [(e["frame"], e["key"], e["value"]) for e in events(ev, "store")
             if e["key"] in ("grenade", "airstrike") and e["frame"] > 2]
    if stock != [(754, "grenade", 1), (785, "airstrike", 0)]:
        fail("the abilities did not spend their stock: %s" % stock)
    if not [e for e in events(ev, "sound", clip="explosion") if e["frame"] > 754]:
        fail("nothing the abilities sent went off")


def case_record_actions(a, tmp):
    """A session played with actions records them as input events and replays to its trace."""
    script = write_script(tmp, ACTIONS_SCRIPT)
    steps, trace, _ = record_and_replay(a, tmp, "actions", ["--scene", "Start", "--samples", "none",
                                                           "--seed", "2", "--script", script])
    if "press" in kinds(steps):
        fail("a press was recorded as a step, not as the frame's input")
    pressed = [e[1] for s in steps if "input" in s for e in s["input"].get("events", [])
               if e[0] == "action"]
    if pressed != ["primary", "back", "back", "ability1", "ability2", "nothing bound"]:
        fail("the recorded actions: %s" % pressed)
    if len(events(parse_trace(trace), "click")) != 5:
        fail("the session did not play its presses")


def case_shop_grenade(a, tmp):
    """Win level 1; on level 2 earn 500 by a rewarded ad, buy two grenades, upgrade them,
    start (an interstitial first) and throw: the blast shakes, vibrates, sounds and kills."""
    ev = play(a, tmp, "shop_grenade.json", "Start", "none")
    # Taps take no frame of their own: order by the trace's lines.
    clicks = [(i, ev[i]) for i in positions(ev, "click")]
    reward_tap = next(i for i, e in clicks if e["object"] == "RewardMoneyButton")
    start_tap = [i for i, e in clicks if e["object"] == "StartButton"][-1]
    rewarded = events(ev[reward_tap:], "ad", kind="rewarded")
    if len(rewarded) != 1 or not rewarded[0]["ok"]:
        fail("rewarded ad: %s" % rewarded)
    writes = [(e["key"], e["value"]) for e in events(ev[reward_tap:start_tap], "store")]
    money = [v for k, v in writes if k == "money"]
    if not money or money[0] < 500:
        fail("the reward did not credit 500: %s" % writes)
    if [v for k, v in writes if k == "grenade"][-1:] != [2]:
        fail("two grenades were not bought: %s" % writes)
    if not any(k == "GrenadeDamage" for k, v in writes) or not any(k == "FakeGrenadeDamage" for k, v in writes):
        fail("no upgrade was written: %s" % writes)
    # The tap's own click sound, then the interstitial before anything of the run.
    after_start = ev[start_tap + 1:]
    if not after_start or not has_event(after_start[:1], "sound", clip="click"):
        fail("the start tap made no click sound: %s" % after_start[:1])
    after_start = after_start[1:]
    if not has_event(after_start[:1], "ad", kind="interstitial"):
        fail("the run did not ask for an interstitial first: %s" % after_start[:2])
    throws = [e["frame"] for i, e in clicks if e["object"] == "TrowGrenadeButton"]
    spent = [e for e in events(ev, "store", key="grenade") if e["frame"] in throws]
    if not spent:
        fail("no throw spent a grenade")
    blasts = [e["frame"] for e in events(ev, "shake", magnitude=4, roughness=2)]
    if not blasts:
        fail("no grenade went off")
    at = blasts[0]
    same = [e for e in ev if e["frame"] == at]
    if not has_event(same, "haptic", pattern="light"):
        fail("the blast did not vibrate")
    if not has_event(same, "sound", clip="explosion"):
        fail("the blast made no sound")
    armies = events(ev, "armies")
    if not any(c["rival"] < p["rival"] and abs(c["frame"] - at) <= 1 for p, c in zip(armies, armies[1:])):
        fail("no rival unit fell in the blast at frame %d" % at)


def script_run(a, tmp, steps, samples="none"):
    code, out, err = run(a.game, ["--scene", "Start", "--samples", samples, "--seed", "2", "--script",
                                  write_script(tmp, steps), "--trace", "-"], tmp)
    if code != 0:
        fail(f"exit {code}: {err}")
    return parse_trace(out)


def probe_text(ev, name):
    return [e["fields"].get("Label.Text") for e in events(ev, "probe", name=name)]


def case_hud_mends(a, tmp):
    """A maxed upgrade takes no money and shows MAX; the victory's "+N" is the run's pickups,
    not a reward or a purchase before it; pause and resume on the start screen start no boss;
    the pause button shows only during a run."""
    ev = script_run(a, tmp, [
        {"store": {"FirstStart": 1, "level": 2, "levels": 1, "money": 1000, "GrenadeDamage": 60}},
        {"until": "scene:Frontmarch_B", "timeout": 2}, {"frames": 40},
        {"probe": "UpgradeByePriceText"}, {"probe": "PauseButton"},
        {"tap": "UpgradeButton"}, {"frames": 2}, {"probe": "store:money"}])
    if probe_text(ev, "UpgradeByePriceText") != ["MAX"]:
        fail("a maxed upgrade shows %s" % probe_text(ev, "UpgradeByePriceText"))
    if events(ev, "probe", name="PauseButton")[0]["active"]:
        fail("the pause button shows on the start screen")
    tap = positions(ev, "click")[-1]
    if events(ev[tap:], "store"):
        fail("a maxed upgrade wrote: %s" % events(ev[tap:], "store"))
    if not has_event(ev[tap:], "nudge", object="UpgradeButton", why="max"):
        fail("a maxed upgrade did not say so")

    ev = script_run(a, tmp, [
        {"store": {"FirstStart": 1, "level": 1, "levels": 1, "money": 100}},
        {"until": "scene:Frontmarch_B", "timeout": 2}, {"frames": 3},
        {"tap": "ShowRewardButton"}, {"rewarded": True}, {"tap": "RewardMoneyButton"}, {"frames": 3},
        {"tap": "BuyPriceButton"}, {"tap": "StartButton"}, {"frames": 2}, {"probe": "PauseButton"},
        {"autopilot": True}, {"until": "victory", "timeout": 120}, {"frames": 2},
        {"probe": "VictoryMoneyText"}, {"probe": "PauseButton"}])
    start = [i for i in positions(ev, "click") if ev[i]["object"] == "StartButton"][0]
    money = [e["value"] for e in events(ev, "store", key="money")]
    before = [e["value"] for e in events(ev[:start], "store", key="money")][-1]
    picked = money[-1] - before
    if picked <= 0:
        fail("the run picked up no coins: %s" % money)
    if probe_text(ev, "VictoryMoneyText") != ["+%d" % picked]:
        fail("the victory shows %s for %d coins picked up" % (probe_text(ev, "VictoryMoneyText"), picked))
    shown = [e["active"] for e in events(ev, "probe", name="PauseButton")]
    if shown != [True, False]:
        fail("the pause button during and after the run: %s" % shown)

    ev = script_run(a, tmp, [
        {"store": {"FirstStart": 1, "level": 8, "levels": 7}},
        {"until": "scene:Frontmarch_B", "timeout": 2}, {"frames": 3}, {"probe": "Boss2"},
        {"call": "UI.Pause"}, {"call": "UI.Resume"}, {"frames": 300}, {"probe": "Boss2"},
        {"probe": "StartCanvas"}, {"probe": "PauseMenu"}])
    boss = [e["position"] for e in events(ev, "probe", name="Boss2")]
    if len(boss) != 2 or boss[0] != boss[1]:
        fail("the boss moved before the start tap: %s" % boss)
    if not events(ev, "probe", name="StartCanvas")[0]["active"] or events(ev, "probe", name="PauseMenu")[0]["active"]:
        fail("pause and resume left the start screen")
    if events(ev, "timescale", value=0):
        fail("the start screen paused")


def case_command_line(a, tmp):
    for args, want in ((["--help"], 0), (["--version"], 0), (["--fps", "0"], 1),
                       (["--no-such-flag"], 1), (["--scene", "Nowhere", "--frames", "1"], 1),
                       (["--scene", "../x", "--frames", "1"], 1)):
        p = subprocess.run([a.game] + args + ["--headless", "--data-dir", tmp], capture_output=True,
                           text=True, timeout=60)
        if p.returncode != want:
            fail(f"{args}: exit {p.returncode}, expected {want}: {p.stderr}")
    p = subprocess.run([a.game, "--version"], capture_output=True, text=True)
    if not p.stdout.startswith("frontmarch "):
        fail("--version prints " + p.stdout)
    # Without a display a windowed start says so in one line, with the two ways out.
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    p = subprocess.run([a.game, "--frames", "1", "--data-dir", tmp], capture_output=True,
                       text=True, timeout=60, env=env)
    lines = p.stderr.strip().splitlines()
    if p.returncode != 1 or len(lines) != 1 or "no display" not in lines[0] \
            or "--headless" not in lines[0] or "xvfb-run" not in lines[0]:
        fail(f"without a display: exit {p.returncode}: {p.stderr}")


def expect_refused(a, tmp, args, mentions, what=None):
    """The game exits 1 before it plays, saying each of `mentions` on stderr."""
    p = subprocess.run([a.game, "--headless"] + args, capture_output=True, text=True, timeout=60,
                       cwd=tmp)
    label = what or " ".join(args)
    if p.returncode != 1:
        fail(f"{label}: exit {p.returncode}, expected 1: {p.stderr}")
    for m in mentions:
        if m not in p.stderr:
            fail(f"{label}: message lacks '{m}': {p.stderr}")
    print(f"{label}: {p.stderr.strip().splitlines()[0]}")
    return p


def case_bad_values(a, tmp):
    """Values that would wrap, be read in another base, or be ignored are refused by name."""
    data = os.path.join(tmp, "data")
    for args, mentions in (
            (["--seed", "99999999999999999999999"], ["--seed", "0 to 18446744073709551615"]),
            (["--seed", "-1"], ["--seed", "'-1'"]),
            (["--seed", "0x10"], ["--seed", "decimal"]),
            (["--fps", "010"], ["--fps", "1 to 1000", "leading zero", "'010'"]),
            (["--fps", "1001"], ["--fps", "1 to 1000"]),
            (["--frames", "100000001"], ["--frames", "0 to 100000000"]),
            (["--frames", "-1"], ["--frames", "0 to 100000000"]),
            (["--data-dir", ""], ["--data-dir", "empty value"]),
            (["--script", ""], ["--script", "empty value"]),
            (["--trace", ""], ["--trace", "empty value"]),
            (["--content-dir", ""], ["--content-dir", "empty value"]),
            (["--screenshot", ""], ["--screenshot", "empty value"]),
            (["--msaa", "3"], ["--msaa", "0, 2, 4 or 8", "'3'"]),
            (["--msaa", "16"], ["--msaa", "0, 2, 4 or 8", "'16'"]),
            (["--msaa", "04"], ["--msaa", "decimal digits", "'04'"]),
            (["--msaa", "-4"], ["--msaa", "'-4'"]),
            (["--msaa", "4x"], ["--msaa", "'4x'"]),
            (["--msaa", ""], ["--msaa", "''"]),
            # A valid value that a headless run would ignore.
            (["--msaa", "4"], ["--msaa needs a window"])):
        extra = [] if "--data-dir" in args else ["--data-dir", data]
        expect_refused(a, tmp, args + extra + ["--frames", "1"] * ("--frames" not in args),
                       mentions)
    if os.listdir(tmp) not in ([], ["data"]):
        fail("a refused run wrote files: %s" % os.listdir(tmp))
    # The accepted forms still work, and the seed reaches the run.
    for args in (["--seed", "18446744073709551615"], ["--seed", "0"], ["--fps", "10"],
                 ["--frames", "0"]):
        frames = [] if "--frames" in args else ["--frames", "1"]
        p = subprocess.run([a.game, "--headless", "--data-dir", data, "--scene", "CoreDemo"] +
                           frames + args, capture_output=True, text=True, timeout=60)
        if p.returncode != 0:
            fail(f"{args}: exit {p.returncode}: {p.stderr}")


def case_script_files(a, tmp):
    """A script must be a regular file within the size limit; its limits are named."""
    data = os.path.join(tmp, "data")
    folder = os.path.join(tmp, "folder")
    os.mkdir(folder)
    big = os.path.join(tmp, "big.json")
    with open(big, "wb") as f:
        f.truncate(200 * 1024 * 1024)  # sparse: no disk, no time
    fifo = os.path.join(tmp, "pipe.json")
    os.mkfifo(fifo)
    for script, mentions in ((folder, ["is a folder, not a script file"]),
                             (big, ["209715200 bytes (200.0 MiB)",
                                    "the limit for a script is 1048576 bytes (1.0 MiB)"]),
                             (fifo, ["is not a regular file"]),
                             (write_script(tmp, [{"frames": 100000001}]),
                              ["step 1", "from 0 to 100000000"])):
        expect_refused(a, tmp, ["--data-dir", data, "--scene", "CoreDemo", "--script", script],
                       [script + ": "] + mentions, os.path.basename(script))


def case_output_paths(a, tmp):
    """An output that names or would create (every link followed, hard links counted) one of
    the run's inputs, a file of its store or another output is refused, and all is left as it
    was."""
    data = os.path.join(tmp, "data")
    content = os.path.join(tmp, "content")
    shutil.copytree(os.path.join(a.source, "content"), content)
    script = write_script(tmp, [{"store": {"money": 77}}, {"frames": 1}])
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--script", script], data)
    if code != 0:
        fail(f"first run: exit {code}: {err}")
    os.symlink(script, os.path.join(tmp, "to_script"))
    os.symlink(os.path.join(data, "settings.db"), os.path.join(tmp, "to_store"))
    os.symlink(content, os.path.join(tmp, "to_content"))
    # Links that followed lead into the store or the content: a dangling one to the WAL (which
    # SQLite would then take for its own) and hard links to content files.
    os.symlink(os.path.join(data, "settings.db-wal"), os.path.join(tmp, "to_wal"))
    os.symlink("to_wal", os.path.join(tmp, "to_to_wal"))
    scene = os.path.join(content, "scenes", "CoreDemo.json")
    ui_demo = os.path.join(content, "scenes", "UiDemo.json")
    track = os.path.join(content, "scenes", "TestTrack.json")
    os.link(ui_demo, os.path.join(tmp, "hard_ui_demo.json"))
    os.link(track, os.path.join(tmp, "hard_track.json"))
    watched = [script, os.path.join(data, "settings.db"), scene, ui_demo, track]
    before = {f: open(f, "rb").read() for f in watched}
    base = ["--data-dir", data, "--content-dir", content, "--scene", "CoreDemo", "--script", script]
    for option, path, mention in (
            ("--trace", os.path.join(tmp, "to_wal"), "is the game's store"),
            ("--record", os.path.join(tmp, "to_wal"), "is the game's store"),
            ("--record", os.path.join(tmp, "to_to_wal"), "is the game's store"),
            ("--trace", os.path.join(data, "settings.db-journal"), "is the game's store"),
            ("--record", os.path.join(data, "settings.db-mj0A1B2C9D3"), "is the game's store"),
            ("--trace", os.path.join(tmp, "hard_ui_demo.json"), "is the same file as " + ui_demo),
            ("--record", os.path.join(tmp, "hard_track.json"), "is the same file as " + track),
            ("--trace", script, "is the script being run"),
            ("--trace", os.path.join(tmp, "to_script"), "is the script being run"),
            ("--trace", os.path.join(tmp, ".", "script.json"), "is the script being run"),
            ("--trace", os.path.join(data, "settings.db"), "is the game's store"),
            ("--trace", os.path.join(tmp, "to_store"), "is the game's store"),
            ("--trace", os.path.join(data, "settings.db-wal"), "is the game's store"),
            ("--trace", scene, "inside the content directory"),
            ("--trace", os.path.join(tmp, "to_content", "new.jsonl"), "inside the content directory"),
            ("--screenshot", script, "is the script being run"),
            ("--screenshot", os.path.join(data, "settings.db"), "is the game's store"),
            ("--record", script, "is the script being run"),
            ("--record", os.path.join(tmp, "to_store"), "is the game's store"),
            ("--record", os.path.join(data, "analytics.jsonl"), "is the game's store"),
            ("--record", scene, "inside the content directory")):
        expect_refused(a, tmp, base + [option, path], [option, path, mention],
                       f"{option} {os.path.relpath(path, tmp)}")
    # Two outputs in one file would write over each other.
    both = os.path.join(tmp, "both.out")
    expect_refused(a, tmp, base + ["--record", both, "--trace", both],
                   ["--trace " + both, "is the recording being written"], "--trace = --record")
    if os.path.exists(both):
        fail("a refused run wrote its output")
    # Nor may a screenshot replace the trace (refused before any window is asked for).
    png = os.path.join(tmp, "x.png")
    expect_refused(a, tmp, base + ["--trace", png, "--screenshot", png],
                   ["--trace " + png, "is the screenshot being written"], "--trace = --screenshot")
    if os.path.exists(png):
        fail("a refused run wrote its output")
    # A fresh data dir has no store yet: its journal is refused all the same.
    fresh = os.path.join(tmp, "fresh")
    os.mkdir(fresh)
    journal = os.path.join(fresh, "settings.db-journal")
    expect_refused(a, tmp, ["--data-dir", fresh, "--scene", "CoreDemo", "--frames", "1",
                            "--trace", journal], ["--trace " + journal, "is the game's store"])
    if os.listdir(fresh):
        fail(f"a refused run wrote into the data dir: {os.listdir(fresh)}")
    for link in ("to_wal", "to_to_wal"):
        if not os.path.islink(os.path.join(tmp, link)):
            fail(f"{link} was replaced")
    if os.path.lexists(os.path.join(data, "settings.db-wal")):
        fail("a refused run wrote the store's WAL")
    for f in watched:
        if open(f, "rb").read() != before[f]:
            fail(f"{f} changed")
    if os.path.exists(os.path.join(content, "new.jsonl")):
        fail("a trace was written into the content directory")
    # The store still holds what the first run wrote; other paths are fine.
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--trace", "-", "--script",
                                  write_script(tmp, [{"probe": "store:money"}])], data)
    money = events(parse_trace(out), "probe")
    if code != 0 or money[0].get("value") != 77:
        fail(f"the store lost its value: exit {code}, {money}, {err}")


def case_write_failures(a, tmp):
    """A trace or recording that cannot be written fails the run with the reason, like one that
    cannot open."""
    data = os.path.join(tmp, "data")
    for option, what in (("--trace", "trace"), ("--record", "recording")):
        for path, mentions in (("/dev/full", ["/dev/full", "No space left on device"]),
                               (os.path.join(tmp, "missing", "t.jsonl"), ["No such file"])):
            expect_refused(a, tmp, ["--data-dir", data, "--scene", "CoreDemo", "--frames", "2",
                                    option, path], [what] + mentions, f"{option} {path}")
    if os.path.exists(os.path.join(tmp, "missing")):
        fail("the output's folder was created")


def case_stored_values(a, tmp):
    """Stored levels the game never writes start the first level, once with an error; the
    track is built on every later start."""
    for stored in ({"level": -2147483648}, {"level": 0}, {"level": 99, "levels": 0}):
        data = tempfile.mkdtemp(dir=tmp)
        code, out, err = run(a.game, ["--scene", "CoreDemo", "--script",
                                      write_script(tmp, [{"store": stored}])], data)
        if code != 0:
            fail(f"{stored}: storing: exit {code}: {err}")
        for n in (1, 2):
            code, out, err = run(a.game, ["--scene", "Frontmarch_B", "--frames", "2", "--samples",
                                          "none", "--trace", "-"], data)
            ev = parse_trace(out)
            errors = logged_errors(ev)
            started = events(ev, "report", kind="level_started")
            if code != 0 or "runtime error" in err or not started:
                fail(f"{stored} start {n}: exit {code}, starts {started}: {err[-400:]}")
            if len(errors) != (1 if n == 1 else 0) or (errors and "settings" not in errors[0]):
                fail(f"{stored} start {n}: errors {errors}")
        print(f"{stored}: {started[0]['level']}; first start said: {errors or 'nothing'}")


def case_store_once(a, tmp):
    """The settings file is opened once: each of its problems is told once."""
    blocker = os.path.join(tmp, "file")
    open(blocker, "w").close()
    with open(os.path.join(tmp, "settings.db"), "wb") as f:
        f.write(b"not a store" * 100)
    for data, mention in ((os.path.join(blocker, "sub"), "Cannot create the settings folder"),
                          (tmp, "is damaged")):
        code, out, err = run(a.game, ["--scene", "CoreDemo", "--frames", "1"], data)
        if code != 0:
            fail(f"{data}: exit {code}: {err}")
        told = [l for l in err.splitlines() if "settings" in l.lower()]
        if len(told) != 1 or mention not in told[0]:
            fail(f"{data}: the store's problem should be told once: {told}")


def case_autopilot_level1(a, tmp):
    """On a fresh install the autopilot alone wins level 1 and goes on to level 2."""
    ev = play(a, tmp, "autopilot_level1.json", "Start", "none", ["--autopilot"])
    taps = [e["object"] for e in events(ev, "autopilot") if e["action"] == "tap"]
    clicks = [e["object"] for e in events(ev, "click")]
    if taps[:2] != ["StartButton", "NextLevelButton"] or clicks[:2] != taps[:2]:
        fail("the autopilot's taps %s and the clicks %s" % (taps, clicks))
    first_tap = next(iter(events(ev, "click")))
    if first_tap["t"] < 0.3:
        fail("the start was tapped before anyone could react: %s" % first_tap)
    steers = [e for e in events(ev, "autopilot") if e["action"] == "steer"]
    finished = events(ev, "report", kind="level_finished")
    if not finished or finished[0]["won"] is not True:
        fail("level 1 was not won: %s" % finished)
    # One decision per gate row of level 1, each before the row.
    rows = [s for s in steers if s["frame"] < finished[0]["frame"]]
    if [round(s["z"]) for s in rows] != [25, 47, 69, 91, 113]:
        fail("steering decisions: %s" % rows)
    started = [e["level"] for e in events(ev, "report", kind="level_started")]
    if started[:2] != [1, 2]:
        fail("level starts: %s" % started)
    # Everything it did went through the controls: no field or method of the game was touched.
    if any("script:" in e.get("text", "") for e in events(ev, "log")):
        fail("the run logged script trouble")


def files_in(folder):
    """Every file under folder, by relative path, with its bytes."""
    found = {}
    for root, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(root, n)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def first_difference(a_text, b_text):
    for n, (x, y) in enumerate(zip(a_text.splitlines(), b_text.splitlines()), 1):
        if x != y:
            return f"line {n}:\n  {x}\n  {y}"
    return "one trace is longer: %d and %d lines" % (len(a_text.splitlines()), len(b_text.splitlines()))


def record_and_replay(a, tmp, name, args, data=None, replay_data=None):
    """Runs the game (headless, in data or a fresh data dir) recording to NAME.json, then
    replays the recording headless in replay_data (or a fresh data dir), which it must leave
    as it was. Fails unless both exit 0 with byte-identical traces. Returns the recording's
    steps, the trace and the recording's path."""
    rec = os.path.join(tmp, name + ".json")
    data = data or tempfile.mkdtemp(dir=tmp)
    code, played, err = run(a.game, args + ["--record", rec, "--trace", "-"], data)
    if code != 0:
        fail(f"{name}: the recorded run: exit {code}: {err}")
    replay_data = replay_data or tempfile.mkdtemp(dir=tmp)
    before = files_in(replay_data)
    code, replayed, err = run(a.game, ["--script", rec, "--trace", "-"], replay_data)
    if code != 0:
        fail(f"{name}: the replay: exit {code}: {err}")
    if replayed != played:
        fail(f"{name}: the replay's trace differs, {first_difference(played, replayed)}")
    if files_in(replay_data) != before:
        fail(f"{name}: the replay changed its data dir: {sorted(files_in(replay_data))}")
    with open(rec) as f:
        steps = json.load(f)
    parse_trace(played)
    print(f"{name}: {len(steps)} steps replay {len(played.splitlines())} trace lines exactly")
    return steps, played, rec


def kinds(steps):
    return [("call" if "call" in s else next(iter(s))) for s in steps]


def case_record_replay(a, tmp):
    """A scripted level 1 with drags and taps is recorded and replays to the same trace; so
    does a recording of the replay, which is the same file. A later session starts from the
    progress the first left, and replays from it against a store of other progress, which it
    leaves untouched."""
    script = os.path.join(a.source, "tests/e2e/level1_victory.json")
    first = tempfile.mkdtemp(dir=tmp)
    steps, trace, rec = record_and_replay(
        a, tmp, "level1", ["--scene", "Start", "--samples", "none", "--script", script], first)
    header = steps[0].get("session")
    if header != {"seed": "1", "scene": "Start", "samples": "none", "fps": 60, "size": [540, 960],
                  "scripted": True, "store": {"settings": {}, "publisher": {}}}:
        fail("the header of a fresh scripted session: %s" % steps[0])
    k = kinds(steps)
    if [s["tap"] for s in steps if "tap" in s] != ["StartButton", "NextLevelButton"]:
        fail("the taps were not recorded as taps: %s" % k)
    if k.count("probe") != 5 or k.count("input") != 10:
        fail("expected the script's 5 probes and its 10 frames of drag: %s" % k)
    if any(x == y == "frames" for x, y in zip(k, k[1:])):
        fail("idle frames were not collapsed: %s" % k)
    drag = [s["input"]["touches"] for s in steps if "input" in s]
    if any(len(t) != 1 or t[0][3] != -7 for t in drag):
        fail("the drag's touches: %s" % drag)
    frames = sum(s.get("frames", 0) + ("input" in s) for s in steps[1:])
    last = parse_trace(trace)[-1]["frame"]
    if frames < last or frames > last + 5:
        fail(f"{frames} frames recorded, the trace ends at frame {last}")
    clicks = [e["object"] for e in events(parse_trace(trace), "click")]
    if clicks != ["StartButton", "NextLevelButton"]:
        fail("the session did not play level 1: %s" % clicks)
    again = os.path.join(tmp, "again.json")
    code, _, err = run(a.game, ["--script", rec, "--record", again], tempfile.mkdtemp(dir=tmp))
    if code != 0 or open(again, "rb").read() != open(rec, "rb").read():
        fail(f"recording the replay gave another file: exit {code}: {err}")

    # The second session of the same install: level 2, the second session of the services.
    other = tempfile.mkdtemp(dir=tmp)
    code, _, err = run(a.game, ["--scene", "CoreDemo", "--script", write_script(
        tmp, [{"store": {"level": 7, "money": 12345}}])], other)
    if code != 0:
        fail(f"other progress: exit {code}: {err}")
    steps, trace, _ = record_and_replay(
        a, tmp, "second", ["--scene", "Start", "--samples", "none", "--frames", "120"], first,
        replay_data=other)
    store = steps[0]["session"]["store"]
    if store["settings"].get("level") != 2 or store["publisher"].get("sessions") != 1:
        fail("the header does not hold the progress the session started from: %s" % store)
    if steps[0]["session"]["scripted"] or steps[1:] != [{"frames": 120}]:
        fail("an unscripted headless session: %s" % steps)
    ev = parse_trace(trace)
    started = [e["level"] for e in events(ev, "report", kind="level_started")]
    samples = events(ev, "samples")
    if started != [2] or samples[0]["session"] != 2:
        fail(f"the second session should start level 2 as session 2: {started} {samples}")
    code, out, err = run(a.game, ["--scene", "CoreDemo", "--trace", "-", "--script", write_script(
        tmp, [{"probe": "store:level"}, {"probe": "store:money"}])], other)
    values = [e.get("value") for e in events(parse_trace(out), "probe")]
    if code != 0 or values != [7, 12345]:
        fail(f"the other progress was lost: {values}: {err}")


def case_record_autopilot(a, tmp):
    """An autopilot session records its switch, not its finger: the replay runs it again."""
    script = os.path.join(a.source, "tests/e2e/autopilot_level1.json")
    steps, trace, _ = record_and_replay(a, tmp, "autopilot", [
        "--scene", "Start", "--samples", "none", "--autopilot", "--script", script])
    if steps[1] != {"autopilot": True}:
        fail("the autopilot's switch is not the first step: %s" % steps[:3])
    touches = [t for s in steps if "input" in s for t in s["input"].get("touches", [])]
    if touches:
        fail("the autopilot's finger was recorded: %s" % touches[:3])
    if not has_event(parse_trace(trace), "autopilot", action="steer"):
        fail("the autopilot did not steer")


def case_record_players(a, tmp):
    """A kind of player given on the command line is recorded by name and replays the same."""
    script = os.path.join(a.source, "tests/e2e/autopilot_level1.json")
    steps, trace, _ = record_and_replay(a, tmp, "novice", [
        "--scene", "Start", "--samples", "none", "--autopilot=novice", "--script", script])
    if steps[1] != {"autopilot": "novice"}:
        fail("the novice is not the first step: %s" % steps[:3])
    if not has_event(parse_trace(trace), "autopilot", action="player", kind="novice"):
        fail("the run did not say which player played")


SHOP_TAPS = ("GrenadeCard", "AirStrikeCard", "SoonCard", "BuyPriceButton", "UpgradeButton")


def case_players_level2(a, tmp):
    """Each kind of player on level 2 with money to spend: its kind traced when it is switched
    on, its shopping by its rule (each tap after a reaction), then its run; the careless one
    steers once and uses nothing."""
    code, _, err = run(a.game, ["--scene", "Start", "--frames", "1", "--autopilot=expert"], tmp)
    if code != 1 or "--autopilot" not in err or "careless" not in err:
        fail(f"an unknown kind: exit {code}: {err}")
    taps_of = {}
    for kind in ("careless", "novice", "average", "skilled"):
        data = tempfile.mkdtemp(dir=tmp)
        steps = [{"store": {"level": 2, "FirstStart": 1, "money": 2000}}]
        # The command line and the script step choose alike.
        extra = ["--autopilot=" + kind] if kind == "careless" else []
        if not extra:
            steps.append({"autopilot": kind})
        steps.append({"seconds": 50})
        code, out, err = run(a.game, ["--scene", "Start", "--samples", "none", "--seed", "4",
                                      "--script", write_script(tmp, steps), "--trace", "-"] + extra,
                             data)
        if code != 0:
            fail(f"{kind}: exit {code}: {err}")
        ev = parse_trace(out)
        pilot = events(ev, "autopilot")
        if not pilot or pilot[0]["action"] != "player" or pilot[0]["kind"] != kind:
            fail(f"{kind}: the first autopilot event: {pilot[:1]}")
        finished = events(ev, "report", kind="level_finished")
        if not finished:
            fail(f"{kind}: level 2 did not end")
        end = finished[0]["frame"]
        run_taps = [e for e in pilot if e["action"] == "tap" and e["frame"] <= end]
        start = next((i for i, e in enumerate(run_taps) if e["object"] == "StartButton"), None)
        if start is None:
            fail(f"{kind}: the start was not tapped: {run_taps}")
        shop = run_taps[:start]
        if any(e["object"] not in SHOP_TAPS for e in shop):
            fail(f"{kind}: taps before the start that are not the shop's: {shop}")
        gaps = [b["frame"] - a_["frame"] for a_, b in zip(shop, run_taps[1:start + 1])]
        if any(g < 6 for g in gaps):
            fail(f"{kind}: shop taps without a reaction between them: {shop}")
        steers = [e for e in pilot if e["action"] == "steer" and e["frame"] <= end]
        taps_of[kind] = [e["object"] for e in shop]
        abilities = [e for e in run_taps[start + 1:] if e["object"] in
                     ("TrowGrenadeButton", "CallAirStrikeButton")]
        stock = {k: [e["value"] for e in events(ev, "store", key=k) if e["frame"] <= end]
                 for k in ("grenade", "airstrike")}
        print(f"{kind}: shop {taps_of[kind]}, {len(steers)} steers, {len(abilities)} abilities, "
              f"won {finished[0]['won']}")
        if kind == "careless":
            if shop or abilities or len(steers) != 1:
                fail(f"careless: shop {shop}, abilities {abilities}, steers {steers}")
        elif kind == "novice":
            if taps_of[kind].count("BuyPriceButton") != 1 or "UpgradeButton" in taps_of[kind]:
                fail(f"novice: one grenade and nothing more: {shop}")
            if stock["grenade"][-1:] != [1] and not abilities:
                fail(f"novice: the grenade it bought: {stock}")
        elif kind == "average":
            if "UpgradeButton" in taps_of[kind] or taps_of[kind].count("BuyPriceButton") < 2:
                fail(f"average: buys stock, no upgrade: {shop}")
            if "AirStrikeCard" not in taps_of[kind]:
                fail(f"average: never turned to the air strikes: {shop}")
        elif kind == "skilled":
            if taps_of[kind][:1] != ["UpgradeButton"] or taps_of[kind].count("UpgradeButton") != 1:
                fail(f"skilled: one upgrade first: {shop}")
            if taps_of[kind].count("BuyPriceButton") < 2:
                fail(f"skilled: then stock: {shop}")
        if kind != "careless" and len(steers) < 3:
            fail(f"{kind}: steered for only {len(steers)} rows")


def case_record_conflicts(a, tmp):
    """A recorded session fixes what it was started with: the command line may repeat it, not
    change it; a bad or misplaced header is refused naming the step."""
    data = os.path.join(tmp, "data")
    rec = os.path.join(tmp, "short.json")
    code, _, err = run(a.game, ["--scene", "CoreDemo", "--seed", "7", "--frames", "5",
                                "--record", rec], data)
    if code != 0:
        fail(f"recording: exit {code}: {err}")
    for same in (["--seed", "7"], ["--scene", "CoreDemo", "--fps", "60", "--size", "540x960"]):
        code, _, err = run(a.game, ["--script", rec] + same, data)
        if code != 0:
            fail(f"{same} repeats the session and should play: exit {code}: {err}")
    for args, mentions in (
            (["--seed", "8"], ["--seed 8 differs from the recorded session's 7"]),
            (["--scene", "Start"], ["--scene Start differs", "CoreDemo"]),
            (["--samples", "none"], ["--samples none differs", "drawn and kept"]),
            (["--fps", "30"], ["--fps 30 differs", "60"]),
            (["--size", "600x800"], ["--size 600x800 differs", "540x960"]),
            (["--autopilot"], ["--autopilot", "recorded session"])):
        expect_refused(a, tmp, ["--data-dir", data, "--script", rec] + args, [rec] + mentions)
    with open(rec) as f:
        header = json.load(f)[0]
    for steps, mentions in (
            ([{"session": dict(header["session"], seed=7)}], ["step 1: session: \"seed\" takes"]),
            ([{"session": dict(header["session"], store={"bogus": {}})}],
             ["step 1: session: the store has no table \"bogus\""]),
            ([{"session": dict(header["session"], samples="nobody")}], ["unknown sample 'nobody'"]),
            ([{"frames": 1}, header], ["step 2: a session header can only be the script's first"]),
            ([header, {"input": {"touches": [[1, 2]]}}], ["step 2: touch 1 takes [id, x, y, dx, dy]"])):
        path = write_script(tmp, steps)
        expect_refused(a, tmp, ["--data-dir", data, "--script", path], [path] + mentions)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("case")
    a = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        globals()["case_" + a.case](a, tmp)
    print("ok", a.case)


if __name__ == "__main__":
    main()
