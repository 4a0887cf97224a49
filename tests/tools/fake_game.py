#!/usr/bin/env python3
"""Stands in for frontmarch in tools/balance's tests. It checks the command line a balance run
gives the game, then prints a canned trace for the run's level and seed from the plan in
$FAKE_GAME_PLAN (a JSON object "LEVEL:SEED" -> outcome):

  {"won": bool, "t": S, "player": P, "rival": R}  the level ends at game time S with P and R
                                                   units left, then the next level starts and
                                                   the process lingers $FAKE_GAME_LINGER s
  "cap"                                            the frame cap comes first: exit 0
  "crash"                                          exit 1 after the level started
  "abort"                                          killed by SIGABRT after the level started
  "hang"                                           the level starts, then nothing for an hour
  "other_level"                                    the store step did not take: level 1 starts

Every start is appended to $FAKE_GAME_LOG as "start LEVEL SEED DATA_DIR FPS PID", and a run
that was left to linger (or hang) to its end appends "end LEVEL SEED".
"""
import argparse
import json
import os
import resource
import sys
import time


def emit(frame, t, ev, **fields):
    print(json.dumps(dict(frame=frame, t=round(t, 6), ev=ev, **fields)), flush=True)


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
    if not os.path.isdir(a.data_dir) or os.listdir(a.data_dir):
        refuse("the data dir %s is not a fresh empty folder" % a.data_dir)
    open(os.path.join(a.data_dir, "settings.db"), "w").close()
    with open(a.script) as f:
        steps = json.load(f)
    if len(steps) < 2 or list(steps[0]) != ["store"] or list(steps[0]["store"]) != ["level"] \
            or steps[1] != {"autopilot": True}:
        refuse("the script does not store the level and start the autopilot: %s" % steps)
    level, seed = steps[0]["store"]["level"], int(a.seed)
    with open(os.environ["FAKE_GAME_LOG"], "a") as log:
        log.write("start %d %d %s %s %d\n" % (level, seed, a.data_dir, a.fps, os.getpid()))
    outcome = json.loads(os.environ["FAKE_GAME_PLAN"]).get("%d:%d" % (level, seed))
    if outcome is None:
        refuse("no outcome planned for level %d seed %d" % (level, seed))

    emit(0, 0, "scene", name="Start")
    emit(0, 0, "store", key="level", value=level)
    emit(1, 1 / 60, "scene", name="Frontmarch_B")
    started = 2 / 60
    emit(2, started, "report", kind="level_started", level=1 if outcome == "other_level" else level)
    emit(2, started, "armies", player=0, rival=3)
    emit(300, 5, "armies", player=4, rival=5)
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
    emit(frame + 1, end + 0.02, "armies", player=99, rival=99)
    emit(frame + 30, end + 0.6, "scene", name="Frontmarch_B")
    emit(frame + 31, end + 0.62, "report", kind="level_started", level=level + outcome["won"])
    emit(frame + 40, end + 0.8, "report", kind="level_finished", won=not outcome["won"], score=0)
    time.sleep(float(os.environ.get("FAKE_GAME_LINGER", "0")))
    with open(os.environ["FAKE_GAME_LOG"], "a") as log:
        log.write("end %d %d\n" % (level, seed))


if __name__ == "__main__":
    main()
