#!/usr/bin/env python3
"""Writes content/templates/levels/Level<N>.json from the table below.

Tuning a level is editing its row in LEVELS and running this script again
(`python3 tools/levels/make_levels.py`; `--check` only reports files that differ).
Python 3 standard library only; the output is the same on every run.

A level row:
  rows     gate pairs from z = first, every gap metres: (player left, player right,
           rival far, rival near). A gate is "MG5" (5 machine gunners), "RPG4" (4 RPG men),
           "TANK", "CAR" or "HELI" (one vehicle each: the game gives vehicles one unit
           whatever the number says). An infantry gate gets at least 2: the game gives its
           number or one fewer, and a gate must never offer "+ 0".
  mines    (after row i, lane): a mine halfway between gate row i and the next.
  pickups  (kind, after row i, lane), kind "money", "grenade" or "air"; on a rival lane
           the pickup wears the rival's look.
  finish   metres past the last gate row to the finish line (30 when not given).
  rival_scale  the rival's machine-gunner and RPG numbers times this (rounded, at least 2):
           the level's main tuning knob (1 when not given).
  rival_near_best  True: each rival pair is ordered so that the bigger offer (by the measured
           worth of content/autopilot/worth.json) stands on the near line, which the rival
           runner picks more often (and on a boss level, where it stands still on the near
           line, always).
  boss     ("bosses/Boss" or "bosses/Boss2", its HP), or None.
  rival_strike  damage of each bomb of the rival's air strike (4 + 3 x the level's number, at
           most 31, when not given: the player's strike with one upgrade a level).
  look     a key of LOOKS: colours, rows of trees and scattered props.
How the levels are laid out (by the measured worth, content/autopilot/worth.json): each
player row is a clear choice (the weaker gate worth a third to a half of the better) or, in
about a third of the rows, a close one (three quarters to five sixths); the better gate stands
on either line so that the two lines' sums are about equal, so a player who holds one line
gets about three quarters of what the best choices give. The rival's rows are machine gunners
and RPG men about as strong as the better gate, scaled by rival_scale. Ordinary levels end
12 m past the last row, so that both armies still hold units when the runners reach the
finish and the level is decided by the finish fight.
Lanes: "PL" / "PR" the player's left and right gate lines, "RF" / "RN" the rival's far and
near lines (the rival runner picks the near line a little more often).
"""
import argparse
import json
import math
import os
import random
import sys

LANE_X = {"PL": -1.4, "PR": 1.4, "RF": -9.75, "RN": -6.73}
KINDS = {"MG": "MachineGun_1", "RPG": "RPG_2", "TANK": "Tank_3", "CAR": "Car_4",
         "HELI": "Helicopter_5"}
PICKUPS = {"money": ("pickups/Money", "MoneyPickup", None),
           "grenade": ("pickups/Grenade", "GrenadePickup", "TriggerTrowGrenade.IsEnemy"),
           "air": ("pickups/AirStrike", "AirStrikePickup", "TriggerAirStrike.IsEnemy")}
BOSS_AT = [-8.2, 0, 8]
# The least an infantry gate's Number may be: the game shows Number or Number - 1.
MIN_INFANTRY = 2

# Dressing. Colours are laid over the scene's by their alpha (LevelDressing); "trees" are
# rows of one template along the track (x, spacing, jitter, start z); "props" are scattered
# by a generator seeded with the level number: (template, count, x range, fields).
# Rows and props stay off the tracks: the player's runs over x -3.5..3.5, the rival's over
# -11.4..-5.0.
RIGHT, LEFT = (6.5, 11.0), (-20.0, -14.0)
LOOKS = {
    "meadow": dict(
        ground="#8cc46e", player="#8f99a8", rival="#9c94a8",
        # Level 1 keeps the rows the track itself had, jitter and all.
        trees=[("render/Tree", 8.5, 12, 1.5, -6, -0.5, 80), ("render/Tree", -15.5, 12, 1.5, 0, -0.5, 80)],
        props=[("track/Windmill", 3, RIGHT, {}), ("dressing/Bush", 10, LEFT, {}),
               ("dressing/Bush", 8, RIGHT, {})]),
    "farm": dict(
        ground="#a9c45e", player="#a89878", rival="#a8948a", fog=("#f0e4b0", 0.25),
        trees=[("dressing/Fence", 6.2, 4, 0, 0), ("dressing/Fence", -13.2, 4, 0, 0),
               ("render/Tree", -17.5, 18, 2.0, 6)],
        props=[("dressing/HayBale", 14, RIGHT, {}), ("track/Windmill", 2, LEFT, {}),
               ("dressing/House", 3, (9.5, 12.0), {})]),
    "pines": dict(
        ground="#5f9a58", player="#7d8794", rival="#8a8496", fog=("#c8dcd0", 0.4),
        ambient=("#5a6e66", 0.5), fog_range=(30, 130),
        trees=[("dressing/PineTree", 8.0, 6, 1.2, 0), ("dressing/PineTree", 11.5, 7, 1.5, 3),
               ("dressing/PineTree", -15.0, 6, 1.2, 2), ("dressing/PineTree", -18.5, 7, 1.5, 0)],
        props=[("dressing/Rock", 12, RIGHT, {}), ("dressing/Rock", 10, LEFT, {})]),
    "camp": dict(
        ground="#8a8a52", player="#6f6a60", rival="#7a6a62", fog=("#e8b88a", 0.45),
        light=("#ffc890", 0.5), ambient=("#6a5a50", 0.4),
        trees=[("dressing/Fence", 6.2, 4, 0, 0), ("dressing/Fence", -13.2, 4, 0, 0)],
        props=[("dressing/Flag", 8, RIGHT, {"Cloth/MeshRenderer.Color": "#d63a3a"}),
               ("dressing/Flag", 6, LEFT, {"Cloth/MeshRenderer.Color": "#3a6ad6"}),
               ("dressing/Rock", 10, RIGHT, {}), ("dressing/HayBale", 10, LEFT, {})]),
    "autumn": dict(
        ground="#b29a4e", player="#8f8a84", rival="#9a8a84", fog=("#f2c89a", 0.35),
        light=("#ffd8a0", 0.3),
        trees=[("dressing/AutumnTree", 8.5, 10, 1.5, 0), ("dressing/AutumnTree", -15.5, 10, 1.5, 4),
               ("dressing/AutumnTree", -19.0, 13, 2.0, 0)],
        props=[("dressing/HayBale", 10, RIGHT, {}), ("dressing/Bush", 10, LEFT, {})]),
    "desert": dict(
        ground="#e0c48a", player="#c8a878", arena="#b08a5a", rival="#c49c80", fog=("#f4e2b8", 0.6),
        light=("#fff0c8", 0.4), ambient=("#8a7a60", 0.35), fog_range=(40, 170),
        trees=[("dressing/Cactus", 8.0, 14, 3.0, 4), ("dressing/Cactus", -15.0, 16, 3.0, 0)],
        props=[("dressing/Rock", 16, RIGHT, {}), ("dressing/Rock", 16, LEFT, {})]),
    "beach": dict(
        ground="#f0dca0", player="#9aa8b0", arena="#d8b878", rival="#a8a0b0", fog=("#9ee0e8", 0.55),
        ambient=("#6a8a90", 0.3),
        trees=[("dressing/Palm", 8.0, 11, 2.0, 0), ("dressing/Palm", -15.5, 12, 2.0, 5)],
        props=[("dressing/Bush", 8, RIGHT, {}), ("dressing/Rock", 8, LEFT, {}),
               ("dressing/Flag", 4, RIGHT, {"Cloth/MeshRenderer.Color": "#f2c230"})]),
    "canyon": dict(
        ground="#b86a44", player="#8a6a5a", rival="#946458", fog=("#e07a4a", 0.6),
        light=("#ffb080", 0.5), ambient=("#7a4a3a", 0.45), fog_range=(28, 120),
        trees=[("dressing/Cactus", 9.0, 22, 3.0, 8)],
        props=[("dressing/Rock", 26, RIGHT, {}), ("dressing/Rock", 26, LEFT, {}),
               ("dressing/Flag", 5, LEFT, {"Cloth/MeshRenderer.Color": "#2b2f36"})]),
    "snow": dict(
        ground="#eef3f8", player="#8a94a4", arena="#b8c4d4", rival="#948ea4", fog=("#e8f0fa", 0.7),
        light=("#e0ecff", 0.4), ambient=("#8a96b0", 0.5), fog_range=(30, 125),
        trees=[("dressing/SnowPine", 8.0, 7, 1.5, 0), ("dressing/SnowPine", -15.0, 7, 1.5, 3),
               ("dressing/SnowPine", 11.5, 9, 2.0, 4)],
        props=[("dressing/Rock", 10, RIGHT, {}), ("dressing/House", 2, (9.5, 12.0),
                                                    {"Roof/MeshRenderer.Color": "#f4f8fc"})]),
    "village": dict(
        ground="#6e9a5e", player="#7a7f8f", rival="#867d90", fog=("#b8a0d8", 0.5),
        light=("#ffc8d8", 0.35), ambient=("#5a4e72", 0.45),
        trees=[("render/Tree", -15.5, 11, 1.5, 0), ("dressing/Fence", 6.2, 4, 0, 0)],
        props=[("dressing/House", 9, (9.0, 12.5), {}),
               ("dressing/House", 5, (-19.0, -17.0), {"Walls/MeshRenderer.Color": "#e8d0b0"}),
               ("dressing/Bush", 10, LEFT, {})]),
    "ash": dict(
        ground="#5e5a58", player="#4a4a50", arena="#8a7a6a", rival="#54484a", fog=("#8a6a64", 0.6),
        light=("#ff9a70", 0.45), ambient=("#4a3a3a", 0.5), fog_range=(25, 110),
        trees=[("dressing/Rock", 8.5, 9, 2.0, 0), ("dressing/Rock", -15.0, 9, 2.0, 4)],
        props=[("dressing/Rock", 14, RIGHT, {}), ("dressing/Rock", 14, LEFT, {}),
               ("dressing/Flag", 6, RIGHT, {"Cloth/MeshRenderer.Color": "#e8602a"})]),
    "fortress": dict(
        ground="#7c8a9a", player="#5a6270", rival="#66606e", fog=("#6a8aa8", 0.6),
        light=("#d0e0ff", 0.35), ambient=("#4a5a70", 0.5), fog_range=(30, 130),
        trees=[("dressing/SnowPine", -15.0, 8, 1.5, 0), ("dressing/Fence", 6.2, 4, 0, 0)],
        props=[("dressing/Flag", 10, RIGHT, {"Cloth/MeshRenderer.Color": "#d63a3a"}),
               ("track/Windmill", 2, LEFT, {}), ("dressing/Rock", 12, RIGHT, {}),
               ("dressing/House", 3, (-19.0, -17.0), {"Walls/MeshRenderer.Color": "#a0a8b4",
                                                       "Roof/MeshRenderer.Color": "#4a5260"})]),
}

# Difficulty rises down the list: more and bigger rival gates (the bigger one more often on
# the near line), more mines on the player's lines and rival pickups, longer tracks, and
# bosses with more health. Level 1 is the level the scripted e2e runs win and lose.
LEVELS = [
    dict(  # 1: the first level teaches the choice: the strong gates on the left line
        look="meadow",
        rows=[("TANK", "MG1", "MG3", "MG4"), ("MG8", "MG2", "MG3", "RPG2"),
              ("TANK", "MG1", "MG2", "MG4"), ("RPG6", "MG2", "MG3", "MG3"),
              ("CAR", "MG1", "MG2", "RPG2")],
        mines=[(0, "PL"), (1, "RN"), (2, "PR"), (3, "RF")],
        pickups=[("money", 1, "PL"), ("grenade", 3, "PR"), ("money", 2, "RF")]),
    dict(  # 2
        rival_scale=1.16, look="farm", finish=12,
        rows=[("HELI", "RPG4", "TANK", "MG4"), ("RPG7", "MG5", "MG4", "MG4"),
              ("MG5", "MG4", "CAR", "MG5"), ("MG2", "MG5", "MG5", "MG5"),
              ("MG2", "MG5", "HELI", "MG5"), ("MG6", "MG2", "MG6", "MG6")],
        mines=[(0, "PR"), (1, "RN"), (2, "PL"), (3, "RF"), (4, "PR")],
        pickups=[("grenade", 1, "PL"), ("air", 3, "PL"), ("grenade", 2, "RN"), ("money", 4, "PL")]),
    dict(  # 3
        rival_scale=0.92, look="pines", finish=12,
        rows=[("MG5", "MG4", "RPG9", "MG5"), ("MG2", "MG5", "MG4", "MG5"),
              ("RPG4", "MG5", "MG5", "MG6"), ("MG6", "RPG5", "MG5", "MG6"),
              ("MG6", "MG5", "RPG11", "MG6"), ("MG2", "MG6", "MG6", "MG6"),
              ("MG7", "TANK", "RPG12", "MG6")],
        mines=[(0, "PL"), (1, "RN"), (2, "PR"), (3, "RF"), (4, "PL"), (5, "PR")],
        pickups=[("money", 1, "PL"), ("air", 3, "PR"), ("money", 2, "RF"), ("grenade", 5, "PL")]),
    dict(  # 4: the twin-turret boss
        rival_scale=0.6, look="camp", boss=("bosses/Boss", 1402),
        rows=[("MG2", "MG5", "MG5", "MG5"), ("MG5", "CAR", "RPG10", "MG6"),
              ("MG6", "MG2", "MG6", "MG6"), ("MG2", "MG6", "MG6", "MG6"),
              ("MG6", "MG3", "RPG12", "MG6"), ("MG7", "MG2", "MG7", "MG7"),
              ("TANK", "MG7", "MG7", "MG7"), ("RPG11", "MG7", "MG6", "MG7")],
        mines=[(0, "PL"), (1, "RN"), (2, "PR"), (3, "RF"), (5, "PL")],
        pickups=[("grenade", 1, "PR"), ("money", 3, "PL"), ("air", 2, "RN"), ("air", 6, "PR")]),
    dict(  # 5
        rival_scale=0.96, look="autumn", finish=12,
        rows=[("MG6", "HELI", "MG6", "MG6"), ("MG6", "MG2", "MG6", "MG5"),
              ("MG5", "MG6", "MG6", "MG5"), ("TANK", "MG7", "MG7", "MG6"),
              ("MG7", "TANK", "RPG13", "MG7"), ("RPG5", "MG7", "MG7", "MG8"),
              ("MG8", "RPG6", "MG8", "MG8"), ("RPG6", "MG8", "MG7", "MG8")],
        mines=[(0, "PR"), (1, "RN"), (2, "PL"), (3, "RF"), (4, "PR"), (5, "RN"), (6, "PL")],
        pickups=[("air", 1, "PL"), ("grenade", 3, "PR"), ("money", 2, "RF"), ("grenade", 4, "RN"), ("money", 6, "PR")]),
    dict(  # 6
        rival_scale=0.94, look="desert", gap=24, finish=12,
        rows=[("HELI", "MG6", "RPG11", "MG5"), ("MG3", "MG6", "MG6", "MG7"),
              ("MG3", "MG7", "MG7", "MG6"), ("RPG11", "MG7", "MG8", "MG8"),
              ("MG7", "RPG6", "RPG14", "MG8"), ("MG8", "MG4", "MG8", "MG7"),
              ("MG8", "MG6", "MG8", "MG8"), ("MG8", "MG3", "MG9", "MG8"),
              ("RPG7", "MG9", "MG9", "MG8")],
        mines=[(0, "PL"), (1, "PR"), (2, "RN"), (3, "PL"), (4, "RF"), (5, "PR"), (6, "RN"), (7, "PL")],
        pickups=[("money", 0, "PR"), ("grenade", 2, "PL"), ("air", 4, "RN"), ("air", 5, "PL"), ("grenade", 6, "RF"), ("money", 7, "PR")]),
    dict(  # 7
        rival_scale=0.83, look="beach", gap=21, finish=12,
        rows=[("MG5", "MG6", "MG6", "MG6"), ("MG6", "MG7", "MG7", "MG6"),
              ("MG7", "RPG6", "MG7", "MG7"), ("MG7", "MG3", "MG8", "MG8"),
              ("CAR", "MG8", "MG9", "MG8"), ("MG8", "RPG6", "MG9", "MG7"),
              ("CAR", "MG9", "MG8", "MG10"), ("MG7", "MG9", "MG8", "MG9"),
              ("RPG7", "MG9", "MG10", "MG10"), ("MG10", "RPG8", "MG11", "MG9")],
        mines=[(0, "PR"), (1, "RN"), (2, "PL"), (3, "PR"), (4, "RF"), (5, "PL"), (6, "RN"), (7, "PR"), (8, "PL")],
        pickups=[("grenade", 1, "PL"), ("money", 2, "PR"), ("air", 3, "RN"), ("air", 5, "PR"), ("grenade", 6, "RF"), ("money", 8, "PR")]),
    dict(  # 8: the rocket-launcher boss
        rival_scale=0.6, look="canyon", boss=("bosses/Boss2", 4200), gap=23,
        rows=[("MG2", "MG7", "MG7", "MG7"), ("RPG6", "MG7", "MG7", "MG7"),
              ("RPG12", "MG8", "MG7", "MG7"), ("MG8", "RPG5", "MG7", "MG8"),
              ("MG8", "TANK", "MG9", "MG9"), ("MG9", "MG4", "MG8", "MG10"),
              ("MG9", "MG7", "MG10", "MG9"), ("MG5", "MG10", "MG11", "MG10"),
              ("MG8", "MG10", "MG10", "MG10")],
        mines=[(0, "PL"), (1, "RN"), (2, "PR"), (3, "RF"), (4, "PL"), (6, "PR"), (7, "PL")],
        pickups=[("grenade", 1, "PR"), ("money", 3, "PL"), ("air", 2, "RN"), ("air", 5, "PR"), ("grenade", 6, "RF")]),
    dict(  # 9
        rival_scale=0.95, look="snow", gap=22, finish=12,
        rows=[("TANK", "MG7", "MG7", "MG6"), ("MG6", "MG8", "MG8", "MG8"),
              ("MG8", "TANK", "MG9", "MG7"), ("MG8", "RPG6", "MG8", "MG8"),
              ("MG9", "RPG13", "MG8", "MG9"), ("MG9", "CAR", "MG9", "MG9"),
              ("HELI", "MG10", "MG10", "MG10"), ("MG10", "CAR", "MG9", "MG10"),
              ("MG4", "MG11", "MG12", "MG11"), ("MG11", "MG9", "MG10", "MG11"),
              ("MG5", "MG11", "MG11", "MG12")],
        mines=[(0, "PR"), (1, "PL"), (2, "RN"), (3, "PR"), (4, "RF"), (5, "PL"), (6, "RN"), (7, "PR"), (8, "PL"), (9, "RN")],
        pickups=[("air", 0, "PL"), ("money", 2, "PR"), ("grenade", 3, "RN"), ("grenade", 5, "PR"), ("air", 7, "RN"), ("money", 8, "PR"), ("air", 9, "PL")]),
    dict(  # 10
        rival_scale=0.93, look="village", gap=20, finish=12,
        rows=[("MG8", "RPG5", "MG8", "MG8"), ("RPG6", "MG8", "MG7", "MG7"),
              ("MG8", "RPG12", "MG8", "MG9"), ("MG9", "CAR", "MG9", "MG8"),
              ("MG9", "MG8", "MG9", "MG8"), ("MG10", "MG8", "MG10", "MG9"),
              ("MG9", "MG10", "MG10", "MG11"), ("MG11", "RPG7", "MG11", "MG12"),
              ("MG4", "MG11", "MG12", "MG13"), ("MG5", "MG12", "MG12", "MG12"),
              ("RPG7", "MG12", "MG11", "MG12"), ("MG12", "RPG11", "MG13", "MG12")],
        mines=[(0, "PL"), (1, "PR"), (2, "RN"), (3, "PL"), (4, "PR"), (5, "RF"), (6, "PL"), (7, "RN"), (8, "PR"), (9, "PL"), (10, "RN")],
        pickups=[("money", 0, "PR"), ("grenade", 2, "PL"), ("air", 3, "RN"), ("air", 5, "PR"), ("grenade", 6, "RF"), ("money", 7, "PL"), ("grenade", 9, "RN"), ("air", 10, "PR")]),
    dict(  # 11
        rival_scale=0.91, look="ash", gap=22, finish=12,
        rows=[("RPG6", "MG8", "MG8", "MG8"), ("MG8", "RPG6", "MG8", "MG9"),
              ("MG9", "HELI", "MG9", "MG9"), ("MG3", "MG9", "MG8", "MG8"),
              ("MG10", "HELI", "MG9", "MG9"), ("MG10", "MG8", "MG10", "MG10"),
              ("HELI", "MG11", "MG10", "MG10"), ("MG11", "RPG7", "MG11", "MG10"),
              ("RPG9", "MG12", "MG12", "MG13"), ("MG10", "MG12", "MG12", "MG12"),
              ("MG9", "MG13", "MG13", "MG14"), ("MG11", "MG13", "MG13", "MG12"),
              ("MG14", "MG6", "MG14", "MG14")],
        mines=[(0, "PR"), (1, "PL"), (2, "RN"), (3, "PR"), (4, "PL"), (5, "RF"), (6, "PR"), (7, "RN"), (8, "PL"), (9, "PR"), (10, "RN"), (11, "PL")],
        pickups=[("air", 0, "PL"), ("grenade", 1, "RN"), ("money", 2, "PR"), ("air", 4, "RN"), ("grenade", 5, "PL"), ("grenade", 7, "RF"), ("money", 8, "PR"), ("air", 9, "RN"), ("air", 10, "PL")]),
    dict(  # 12: the twin-turret boss again, tougher
        rival_scale=0.75, look="fortress", boss=("bosses/Boss", 706), gap=21,
        rows=[("MG4", "MG8", "MG8", "MG8"), ("MG9", "RPG6", "MG10", "MG9"),
              ("MG9", "MG4", "MG9", "MG8"), ("CAR", "MG10", "MG11", "MG9"),
              ("MG10", "MG8", "MG10", "MG10"), ("MG11", "RPG9", "MG9", "MG10"),
              ("MG11", "MG9", "MG11", "MG10"), ("HELI", "MG12", "MG12", "MG12"),
              ("CAR", "MG12", "MG12", "MG11"), ("MG9", "MG13", "MG13", "MG13"),
              ("MG13", "HELI", "MG12", "MG14")],
        mines=[(0, "PL"), (1, "PR"), (2, "RN"), (3, "PL"), (4, "RF"), (5, "PR"), (6, "PL"), (7, "RN"), (8, "PR"), (9, "PL")],
        pickups=[("grenade", 0, "PR"), ("air", 1, "RN"), ("money", 2, "PL"), ("air", 4, "PR"), ("grenade", 5, "RF"), ("air", 7, "PL"), ("grenade", 8, "RN"), ("money", 9, "PR")]),
]

FIRST, GAP, FINISH = 25, 22, 30
WORTH_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content",
                          "autopilot", "worth.json")
# The worth's keys by the gate field each kind sets.
WORTH_KEYS = {"MachineGun_1": "MachineGun", "RPG_2": "RPG", "Tank_3": "Tank", "Car_4": "Car",
              "Helicopter_5": "Helicopter"}


def read_worth():
    with open(WORTH_FILE) as f:
        worth = json.load(f)["worth"]
    return {field: float(worth[key]) for field, key in WORTH_KEYS.items()}


WORTH = read_worth()
DRESSING_END = 60  # metres of dressing past the finish line (the arena is 32 m deep)


def num(v):
    """An integral float as an int, so the files read as written by hand."""
    return int(v) if float(v).is_integer() else round(v, 2)


def pos(x, y, z):
    return [num(x), num(y), num(z)]


def gate(template, name, x, z, code, scale=1.0):
    kind = code.rstrip("0123456789")
    number = int(code[len(kind):] or 1)
    if kind in ("MG", "RPG"):
        number = max(MIN_INFANTRY, round(number * scale))
    if kind not in KINDS:
        raise SystemExit(f"unknown gate {code!r}")
    return {"template": template, "name": name, "position": pos(x, 0, z),
            "fields": {"GateMilitary." + KINDS[kind]: True, "GateMilitary.Number": number}}


def rgba(spec):
    """"#rrggbb" or ("#rrggbb", alpha) as the colour list LevelDressing reads."""
    hexa, alpha = (spec, 1.0) if isinstance(spec, str) else spec
    rgb = [int(hexa[i:i + 2], 16) / 255 for i in (1, 3, 5)]
    return [round(c, 3) for c in rgb] + [alpha]


def dressing(n, look, finish):
    fields = {"type": "LevelDressing"}
    for key, field in (("ground", "Ground"), ("player", "PlayerTrack"), ("rival", "RivalTrack"),
                       ("fog", "Fog"), ("ambient", "Ambient"), ("light", "Light")):
        if key in look:
            fields[field] = rgba(look[key])
    if "fog_range" in look:
        fields["FogStart"], fields["FogEnd"] = look["fog_range"]
    rows = []
    for i, row in enumerate(look["trees"]):
        template, x, spacing, jitter, z0 = row[:5]
        y = row[5] if len(row) > 5 else 0
        count = row[6] if len(row) > 6 else math.ceil((finish + DRESSING_END - z0) / spacing)
        rep = {"type": "Repeater", "Prefab": template, "Count": count,
               "Spacing": [0, 0, spacing]}
        if jitter:
            rep["Jitter"] = jitter
        rows.append({"name": "Row%d" % (i + 1), "position": pos(x, y, z0), "components": [rep]})
    rnd = random.Random(n)
    props = []
    for template, count, (x0, x1), over in look["props"]:
        for _ in range(count):
            x, z = rnd.uniform(x0, x1), rnd.uniform(5, finish - 5)
            props.append((template, x, z, rnd.choice([0, 90, 180, 270]), over))
    props.sort(key=lambda p: p[2])
    objects = []
    for i, (template, x, z, turn, over) in enumerate(props):
        o = {"template": template, "name": "%s_%d" % (template.split("/")[1], i + 1),
             "position": pos(round(x, 2), 0, round(z, 1))}
        # Windmills keep facing the camera; the rest may stand at any quarter turn.
        if turn and template != "track/Windmill":
            o["rotation"] = [0, turn, 0]
        if over:
            o["fields"] = dict(over)
        objects.append(o)
    sign = {"template": "dressing/LevelSign", "name": "LevelSign", "position": [4.6, 0, 17],
            "fields": {"Board/Canvas/Text/Label.Text": "LEVEL %d" % n}}
    return fields, rows, objects + [sign]


def offer(code):
    """What a gate gives, in machine gunners, by the measured worth of each unit kind
    (content/autopilot/worth.json); an infantry gate gives its number or one fewer."""
    kind = code.rstrip("0123456789")
    number = int(code[len(kind):] or 1)
    if kind in ("MG", "RPG"):
        return WORTH[KINDS[kind]] * (number - 0.5)
    return WORTH[KINDS[kind]]


def level(n, spec):
    first, gap = spec.get("first", FIRST), spec.get("gap", GAP)
    zs = [first + gap * i for i in range(len(spec["rows"]))]
    finish = zs[-1] + spec.get("finish", FINISH)
    look = LOOKS[spec["look"]]
    look_fields, rows, props = dressing(n, look, finish)
    children = list(rows)  # rows first: level 1's trees draw their jitter before the gates
    for z, (pl, pr, rf, rn) in zip(zs, spec["rows"]):
        if spec.get("rival_near_best") and offer(rf) > offer(rn):
            rf, rn = rn, rf
        scale = spec.get("rival_scale", 1.0)
        children += [gate("gates/PlayerGate", "Gate_%d_L" % z, LANE_X["PL"], z, pl),
                     gate("gates/PlayerGate", "Gate_%d_R" % z, LANE_X["PR"], z, pr),
                     gate("gates/RivalGate", "RivalGate_%d_L" % z, LANE_X["RF"], z, rf, scale),
                     gate("gates/RivalGate", "RivalGate_%d_R" % z, LANE_X["RN"], z, rn, scale)]
    fin = {"template": "track/Finish", "name": "Finish", "position": pos(0, 0, finish)}
    if "arena" in look:
        fin["fields"] = {"Arena/MeshRenderer.Color": look["arena"]}
    children.append(fin)
    for after, lane in spec["mines"]:
        z = zs[after] + gap / 2
        x = LANE_X[lane]
        children.append({"template": "projectiles/Mine",
                         "name": "Mine_%s_%s" % (num(z), "R" if x > 0 else "L"),
                         "position": pos(x, 0, z)})
    if spec.get("boss"):
        template, hp = spec["boss"]
        name = template.split("/")[1]
        children.append({"template": template, "name": name, "position": BOSS_AT,
                         "fields": {name + ".HP": hp}})
    for kind, after, lane in spec["pickups"]:
        template, prefix, enemy = PICKUPS[kind]
        z = zs[after] + gap / 2
        o = {"template": template, "name": "%s_%s" % (prefix, num(z)),
             "position": pos(LANE_X[lane], 0, z)}
        if enemy and lane in ("RF", "RN"):
            o["fields"] = {enemy: True}
        children.append(o)
    children += props
    strike = spec.get("rival_strike", min(31, 4 + 3 * n))
    root = {"name": "Level%d" % n,
            "components": [{"type": "RivalAirStrike", "Damage": strike}, look_fields],
            "children": children}
    if spec.get("boss"):
        root["components"].insert(0, {"type": "BossLevel"})
    return root


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                  "content", "templates", "levels"))
    ap.add_argument("--check", action="store_true", help="only report files that differ")
    a = ap.parse_args()
    stale = []
    for n, spec in enumerate(LEVELS, 1):
        text = json.dumps(level(n, spec), indent=1) + "\n"
        path = os.path.join(a.out, "Level%d.json" % n)
        old = open(path).read() if os.path.exists(path) else None
        if old == text:
            continue
        stale.append(path)
        if not a.check:
            with open(path, "w") as f:
                f.write(text)
    for p in stale:
        print(("differs: " if a.check else "wrote: ") + os.path.normpath(p))
    return 1 if a.check and stale else 0


if __name__ == "__main__":
    sys.exit(main())
