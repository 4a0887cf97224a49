#!/usr/bin/env python3
"""Stands in for frontmarch in the duel mode's tests. It plays the stored level of the level
list in --content-dir by its gates alone: each side gets one vehicle a vehicle row and an
infantry gate's number less one (as the game may give), and the side with the kind measured
wins with the chance sigmoid(3 ln(worth x units / gunners)), worth from $FAKE_DUEL_WORTH
({"Tank": 3, ...}), drawn from the seed and level. The trace has the joins, one loss before
the last join, the finish and the next level's start, as the game's does."""
import argparse
import json
import math
import os
import random
import sys

KIND_FIELDS = {"MachineGun_1": "MachineGun", "RPG_2": "RPG", "Tank_3": "Tank", "Car_4": "Car",
               "Helicopter_5": "Helicopter"}


def emit(frame, ev, **fields):
    print(json.dumps(dict(frame=frame, t=round(frame / 60, 6), ev=ev, **fields)), flush=True)


def side_units(children, prefix):
    """(kind, units) of one side's gates: the left gate of each row counts."""
    kinds, units = set(), 0
    for c in children:
        if not c.get("name", "").startswith(prefix) or not c["name"].endswith("_L"):
            continue
        f = c["fields"]
        kind = next(KIND_FIELDS[k.split(".")[1]] for k in f if k.split(".")[1] in KIND_FIELDS)
        kinds.add(kind)
        units += 1 if kind in ("Tank", "Car", "Helicopter") else f["GateMilitary.Number"] - 1
    if len(kinds) != 1:
        sys.exit("fake_duel_game: a side of more than one kind: %s" % kinds)
    return kinds.pop(), units


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--headless", action="store_true")
    for opt in ("--scene", "--samples", "--seed", "--data-dir", "--script", "--frames",
                "--fps", "--trace", "--content-dir"):
        p.add_argument(opt)
    a = p.parse_args()
    with open(a.script) as f:
        level = json.load(f)[0]["store"]["level"]
    with open(os.path.join(a.content_dir, "scenes", "Frontmarch_B.json")) as f:
        scene = json.load(f)
    lvls = next(c["Lvls"] for o in scene["objects"] for c in o.get("components", [])
                if c.get("type") == "Levels")
    with open(os.path.join(a.content_dir, "templates", lvls[level - 1] + ".json")) as f:
        root = json.load(f)
    if any(c.get("type") == "RivalAirStrike" for c in root["components"]) or any(
            c.get("template", "").startswith(("projectiles/Mine", "pickups/", "bosses/"))
            for c in root["children"]):
        sys.exit("fake_duel_game: a duel with mines, pickups, a boss or a rival air strike")
    player = side_units(root["children"], "Gate_")
    rival = side_units(root["children"], "RivalGate_")
    worth = json.loads(os.environ["FAKE_DUEL_WORTH"])
    measured_player = player[0] != "MachineGun"
    kind, units = player if measured_player else rival
    gunners = rival[1] if measured_player else player[1]
    chance = 1 / (1 + math.exp(-3 * math.log(worth[kind] * units / gunners)))
    measured_won = random.Random("%s:%d" % (a.seed, level)).random() < chance
    won = measured_won == measured_player

    emit(0, "scene", name="Start")
    emit(2, "report", kind="level_started", level=level)
    emit(2, "armies", player=0, rival=0)
    emit(300, "armies", player=player[1], rival=rival[1] - 1)
    emit(310, "kill", side="player", unit="soldier", by="bullet")
    emit(310, "armies", player=player[1] - 1, rival=rival[1] - 1)
    emit(320, "armies", player=player[1] - 1, rival=rival[1])  # a late join
    p, r = (player[1] - 1, 0) if won else (0, rival[1])
    for _ in range(player[1] - 1 - p):
        emit(400, "kill", side="player", unit="soldier", by="bullet")
    for _ in range(rival[1] - r):
        emit(400, "kill", side="rival", unit="soldier", by="bullet")
    emit(400, "armies", player=p, rival=r)
    emit(400, "report", kind="level_finished", won=won, score=0)
    emit(460, "report", kind="level_started", level=level + 1)
    emit(470, "armies", player=50, rival=50)


if __name__ == "__main__":
    main()
