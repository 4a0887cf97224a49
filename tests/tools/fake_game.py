#!/usr/bin/env python3
"""Stands in for frontmarch in tools/balance's tests. It checks the command line a balance run
gives the game, then prints a canned trace for the run's level and seed from the plan in
$FAKE_GAME_PLAN (a JSON object "KIND:LEVEL:SEED" or, for every player kind, "LEVEL:SEED" ->
outcome):

  {"won": bool, "t": S, "player": P, "rival": R}  the level ends at game time S with P and R
                                                   units left, then the next level starts and
                                                   the process lingers $FAKE_GAME_LINGER s
  "cap"                                            the frame cap comes first: exit 0
  "crash"                                          exit 1 after the level started
  "abort"                                          killed by SIGABRT after the level started
  "hang"                                           the level starts, then nothing for an hour
  "other_level"                                    the store step did not take: level 1 starts

A win may add "late": N, its level end's writes traced (and saved) N frames after the finish
frame instead of in it, as a game whose writes came later would.

The store is a JSON object in DATA_DIR/settings.db, carried from one start to the next on a
data dir: a win adds 1 to `levels` and 10 times the level to `money`, and sets `level` and
`FirstStart`. A fresh store must be an empty folder; a store carried on is a campaign's, whose
script must not force FirstStart.

Every start is appended to $FAKE_GAME_LOG as "start LEVEL SEED DATA_DIR FPS PID KIND STORE"
(STORE the JSON store found, without spaces), and a run that was left to linger (or hang) to
its end appends "end LEVEL SEED".
"""
import argparse
import json
import os
import resource
import sys
import time


def emit(frame, t, ev, **fields):
    print(json.dumps(dict(frame=frame, t=round(t, 6), ev=ev, **fields)), flush=True)


def save(db, store, level, frame, t):
    """A win's writes, traced as made; the file is written before the next frame's lines."""
    store["levels"] = store.get("levels", 1) + 1
    store["money"] = store.get("money", 0) + 10 * level
    store["FirstStart"] = 1
    store["level"] = level + 1
    for key in ("levels", "money", "FirstStart", "level"):
        emit(frame, t, "store", key=key, value=store[key])
    time.sleep(0.05)
    with open(db, "w") as f:
        json.dump(store, f)


def refuse(msg):
    print("fake_game: " + msg, file=sys.stderr)
    sys.exit(1)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--headless", action="store_true")
    for opt in ("--scene", "--samples", "--seed", "--data-dir", "--script", "--frames",
                "--fps", "--trace", "--content-dir"):
        p.add_argument(opt)
    a = p.parse_args()
    if not a.headless or a.scene != "Start" or a.samples != "none" or a.trace != "-" \
            or not a.frames or not a.frames.isdigit() or not a.seed.isdigit() \
            or not a.fps or not a.fps.isdigit() or not 1 <= int(a.fps) <= 1000:
        refuse("unexpected command line: %s" % sys.argv[1:])
    if not os.path.isdir(a.data_dir):
        refuse("the data dir %s is not a folder" % a.data_dir)
    db = os.path.join(a.data_dir, "settings.db")
    carried = bool(os.listdir(a.data_dir))
    store = {}
    if carried:
        with open(db) as f:
            store = json.load(f)
    with open(a.script) as f:
        steps = json.load(f)
    kinds = {True: "average", "careless": "careless", "novice": "novice", "average": None,
             "skilled": "skilled"}
    if len(steps) < 2 or list(steps[0]) != ["store"] or "level" not in steps[0]["store"] \
            or list(steps[1]) != ["autopilot"] or kinds.get(steps[1]["autopilot"]) is None:
        refuse("the script does not store the level and start an autopilot kind: %s" % steps)
    level, seed, kind = steps[0]["store"]["level"], int(a.seed), kinds[steps[1]["autopilot"]]
    forced = {k: v for k, v in steps[0]["store"].items() if k != "level"}
    if carried and forced:
        refuse("a carried store's script forces %s" % forced)
    if not carried and forced != ({"FirstStart": 1} if level >= 2 else {}):
        refuse("a fresh store at level %d was given %s" % (level, forced))
    store.update(steps[0]["store"])
    with open(db, "w") as f:
        json.dump(store, f)
    with open(os.environ["FAKE_GAME_LOG"], "a") as log:
        log.write("start %d %d %s %s %d %s %s\n" % (level, seed, a.data_dir, a.fps, os.getpid(),
                                                   kind, json.dumps(store, sort_keys=True,
                                                                    separators=(",", ":"))))
    plan = json.loads(os.environ["FAKE_GAME_PLAN"])
    outcome = plan.get("%s:%d:%d" % (kind, level, seed), plan.get("%d:%d" % (level, seed)))
    if outcome is None:
        refuse("no outcome planned for %s level %d seed %d" % (kind, level, seed))

    emit(0, 0, "scene", name="Start")
    emit(0, 0, "store", key="level", value=level)
    emit(1, 1 / 60, "scene", name="Frontmarch_B")
    started = 2 / 60
    emit(2, started, "report", kind="level_started", level=1 if outcome == "other_level" else level)
    emit(2, started, "armies", player=0, rival=3)
    emit(300, 5, "armies", player=4, rival=5)
    if isinstance(outcome, dict) and "finish" in outcome:  # the runner at the line: [P, R]
        emit(301, 5.02, "finish", player=outcome["finish"][0], rival=outcome["finish"][1])
    if outcome == "cap":
        return
    if outcome == "abort":
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # no core file in the test's folder
        os.abort()
    if outcome == "hang":
        time.sleep(3600)
        with open(os.environ["FAKE_GAME_LOG"], "a") as log:
            log.write("end %d %d\n" % (level, seed))
        return
    if outcome in ("crash", "other_level"):
        refuse("fake crash in level %d" % level)
    # The finish frame: its own armies lines before and after the report count; those of the
    # frames after it and the next level's do not.
    end = started + outcome["t"]
    frame = int(end * 50)
    emit(frame, end, "armies", player=outcome["player"] + 1, rival=outcome["rival"] + 1)
    emit(frame, end, "report", kind="level_finished", won=outcome["won"], score=0)
    emit(frame, end, "armies", player=outcome["player"], rival=outcome["rival"])
    late = outcome.get("late", 0)
    if outcome["won"] and not late:
        save(db, store, level, frame, end)
    emit(frame + 1, end + 0.02, "armies", player=99, rival=99)
    if outcome["won"] and late:
        for f in range(frame + 2, frame + late):
            emit(f, end + 0.02 * (f - frame), "armies", player=98, rival=98)
            time.sleep(0.01)
        save(db, store, level, frame + late, end + 0.02 * late)
    emit(frame + 30, end + 0.6, "scene", name="Frontmarch_B")
    emit(frame + 31, end + 0.62, "report", kind="level_started", level=level + outcome["won"])
    emit(frame + 40, end + 0.8, "report", kind="level_finished", won=not outcome["won"], score=0)
    time.sleep(float(os.environ.get("FAKE_GAME_LINGER", "0")))
    with open(os.environ["FAKE_GAME_LOG"], "a") as log:
        log.write("end %d %d\n" % (level, seed))


if __name__ == "__main__":
    main()
