#!/usr/bin/env python3
"""SIGKILLs real runs of the game around their level ends and checks the settings file after each.

Each round copies the data dir, plays the copy to the end as a reference (a run repeats exactly
from the same store, seed and script), then plays the data dir itself and kills it near the
reference's first won level end: up to --delay-ms after the trace shows that end's first write,
at a random moment between the trace's last line before that end and the end (timed by the
reference's frame rate), or up to --spread frames after it. The file must then
pass `PRAGMA integrity_check` and hold `levels`, `level`, `FirstStart` and `money` exactly as
the reference's writes leave them after some whole commit the kill could have fallen behind:

- a write traced before the kill is in the file (it is committed before it is traced);
- the writes of a won level's frame land together (their commit follows their trace lines, and
  precedes the next frame's);
- besides those, only the write traced next may be in the file without its line.

So `levels` and `level` never stand apart and no money counts twice or goes missing. The next
round plays on from what the kill left; a fresh data dir is started every --fresh-every rounds
and whenever a run ends without a win.

  tools/level_end_kills.py --game build/release/frontmarch --kills 200
"""

import argparse
import fcntl
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

KEYS = {"levels": 1, "level": 1, "FirstStart": 0, "money": 0}  # the game's defaults
F_SETPIPE_SZ = 1031  # fcntl.F_SETPIPE_SZ, which Python has from 3.10 on
SCRIPT = [{"store": {"FirstStart": 1}}, {"autopilot": True}]


def game_args(game, data_dir, script, seed, frames):
    return [game, "--headless", "--scene", "Start", "--samples", "none", "--seed", str(seed),
            "--data-dir", data_dir, "--script", script, "--frames", str(frames), "--trace", "-"]


def stored(data_dir):
    """The tracked keys (defaults for missing ones) and the integrity check's answer."""
    path = os.path.join(data_dir, "settings.db")
    state = dict(KEYS)
    if not os.path.exists(path):
        return state, "ok"
    db = sqlite3.connect(f"file:{path}?mode=rw", uri=True)
    try:
        check = ",".join(r[0] for r in db.execute("PRAGMA integrity_check"))
        tables = {r[0] for r in db.execute("SELECT name FROM sqlite_schema WHERE type='table'")}
        if "settings" in tables:
            for key, value in db.execute("SELECT key, value FROM settings"):
                if key in state:
                    state[key] = value
    finally:
        db.close()
    return state, check


def parse(lines):
    return [json.loads(line) for line in lines]


def commit_units(events):
    """The reference's writes in commit order: (first line, last line, frame, batch, writes)."""
    won_frames = {e["frame"] for e in events
                  if e["ev"] == "report" and e.get("kind") == "level_finished" and e.get("won")}
    units = []
    for i, e in enumerate(events):
        if e["ev"] != "store":
            continue
        batch = e["frame"] in won_frames
        if batch and units and units[-1][3] and units[-1][2] == e["frame"]:
            first, _, frame, _, writes = units[-1]
            units[-1] = (first, i, frame, True, writes + [(e["key"], e["value"])])
        else:
            units.append((i, i, e["frame"], batch, [(e["key"], e["value"])]))
    return units, won_frames


def allowed_states(start, events, units, traced):
    """The states the file may hold when the kill came after `traced` lines of the reference."""
    last_frame = events[traced - 1]["frame"] if traced else -1
    lo = 0  # units that must be in: traced alone, or a batch whose frame is over
    hi = 0  # units that may be in
    for n, (first, last, frame, batch, _) in enumerate(units, 1):
        if last < traced and (not batch or frame < last_frame):
            lo = n
        if first < traced or (first == traced and not batch):
            hi = n
    states = []
    state = dict(start)
    for n in range(0, hi + 1):
        if n:
            for key, value in units[n - 1][4]:
                if key in state:
                    state[key] = value
        if n >= lo:
            states.append(dict(state))
    return states


def run_reference(args, ref_dir, script, seed):
    """The full trace of a run, and the wall time per frame it took."""
    began = time.monotonic()
    out = subprocess.run(game_args(args.game, ref_dir, script, seed, args.frames),
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=600)
    if out.returncode != 0:
        raise SystemExit(f"the reference run ended with exit {out.returncode} (seed {seed})")
    return out.stdout.decode().splitlines(), (time.monotonic() - began) / args.frames


def run_and_kill(args, data_dir, script, seed, events, end_frame, frame_s, rng):
    """Plays on data_dir and kills it near end_frame; returns the trace's complete lines."""
    first_end = next(i for i, e in enumerate(events) if e["frame"] == end_frame)
    pick = rng.random()
    if pick < 0.4:  # just after the end's first write
        mode, anchor, delay = "at", first_end, rng.uniform(0, args.delay_ms) / 1000
    elif pick < 0.7 and first_end > 0:  # between the last line before the end and the end
        mode, anchor = "before", first_end - 1
        delay = rng.uniform(0, 1.2 * (end_frame - events[anchor]["frame"]) * frame_s)
    else:  # up to --spread frames after the end
        mode = "after"
        target = end_frame + rng.randint(0, args.spread)
        anchor = next((i for i, e in enumerate(events) if e["frame"] >= target), len(events) - 1)
        delay = rng.uniform(0, 1) / 1000
    proc = subprocess.Popen(game_args(args.game, data_dir, script, seed, args.frames),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    got = b""
    killed = False
    fd = proc.stdout.fileno()
    # A small pipe holds the game back to a few lines ahead of what is read here, so the kill
    # falls where the lines say.
    fcntl.fcntl(fd, F_SETPIPE_SZ, 4096)
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            break
        got += chunk
        if killed:
            continue
        lines = got.split(b"\n")[:-1]
        if len(lines) > anchor:
                if delay:
                    time.sleep(delay)
                proc.send_signal(signal.SIGKILL)
                killed = True
    proc.wait()
    text = got.decode(errors="replace")
    complete = text.split("\n")[:-1]  # a line cut by the kill has no newline yet
    return mode, killed and proc.returncode == -signal.SIGKILL, complete


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--game", required=True)
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--seed", type=int, default=None, help="of the harness (default: drawn)")
    ap.add_argument("--frames", type=int, default=8000)
    ap.add_argument("--spread", type=int, default=200, help="frames after the end")
    ap.add_argument("--delay-ms", type=float, default=3.0, help="after the end's first write")
    ap.add_argument("--fresh-every", type=int, default=20)
    ap.add_argument("--work-dir", default=None, help="where the data dirs go (default: $TMPDIR)")
    args = ap.parse_args()
    if args.kills < 1 or args.frames < 1 or args.spread < 0 or args.fresh_every < 1:
        ap.error("--kills, --frames and --fresh-every take positive numbers, --spread >= 0")
    if not os.access(args.game, os.X_OK):
        ap.error(f"--game {args.game}: not an executable")
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 32)
    rng = random.Random(seed)
    print(f"harness seed {seed}", flush=True)

    work = tempfile.mkdtemp(prefix="fm-kills-", dir=args.work_dir)
    script = os.path.join(work, "script.json")
    with open(script, "w") as f:
        json.dump(SCRIPT, f)
    data_dir = os.path.join(work, "data")
    ref_dir = os.path.join(work, "reference")
    tally = {"at": 0, "before": 0, "after": 0, "before_end": 0, "inside_end_frame": 0, "after_end": 0,
             "end_kept": 0, "end_part": 0, "end_not_kept": 0, "fresh": 0, "no_win_runs": 0}
    levels_seen = set()
    failures = []
    kills = 0
    since_fresh = args.fresh_every
    try:
        while kills < args.kills:
            if since_fresh >= args.fresh_every:
                shutil.rmtree(data_dir, ignore_errors=True)
                os.makedirs(data_dir)
                since_fresh = 0
                tally["fresh"] += 1
            game_seed = rng.randrange(1, 1 << 31)
            start, check = stored(data_dir)
            if check != "ok":
                raise SystemExit(f"the data dir fails its integrity check before a run: {check}")
            shutil.rmtree(ref_dir, ignore_errors=True)
            shutil.copytree(data_dir, ref_dir)
            ref, frame_s = run_reference(args, ref_dir, script, game_seed)
            events = parse(ref)
            units, won_frames = commit_units(events)
            if not won_frames:
                tally["no_win_runs"] += 1
                since_fresh = args.fresh_every
                continue
            end_frame = min(won_frames)
            mode, ok, lines = run_and_kill(args, data_dir, script, game_seed, events, end_frame,
                                           frame_s, rng)
            if not ok:
                raise SystemExit(f"round {kills}: the run ended before it was killed")
            kills += 1
            since_fresh += 1
            tally[mode] += 1
            if lines != ref[:len(lines)]:
                first = next(i for i, (a, b) in enumerate(zip(lines, ref)) if a != b)
                raise SystemExit(f"round {kills}: the killed run's trace left the reference at "
                                 f"line {first + 1}:\n  {lines[first]}\n  {ref[first]}")
            traced = len(lines)
            last_frame = events[traced - 1]["frame"] if traced else -1
            end_lines = [i for i, e in enumerate(events) if e["frame"] == end_frame]
            if traced <= end_lines[0]:
                tally["before_end"] += 1
            elif last_frame == end_frame:
                tally["inside_end_frame"] += 1
            else:
                tally["after_end"] += 1
            after, check = stored(data_dir)
            allowed = allowed_states(start, events, units, traced)
            levels_seen.add(start["level"])
            problems = []
            if check != "ok":
                problems.append(f"integrity_check: {check}")
            if after not in allowed:
                pairs = {(s["levels"], s["level"]) for s in allowed}
                if (after["levels"], after["level"]) not in pairs:
                    problems.append("levels/level apart: levels {} level {} (allowed {})".format(
                        after["levels"], after["level"], sorted(pairs)))
                moneys = {s["money"] for s in allowed}
                if after["money"] not in moneys:
                    problems.append(f"money {after['money']} (allowed {sorted(moneys)})")
                if not problems:
                    problems.append(f"state {after} is none of {allowed}")
            if traced > end_lines[0] and last_frame == end_frame:
                moved = (after["levels"] != start["levels"]) + (after["level"] != start["level"])
                tally[("end_not_kept", "end_part", "end_kept")[moved]] += 1
            if problems:
                failures.append((kills, game_seed, mode, traced, problems))
                print(f"kill {kills} (seed {game_seed}, {mode}, {traced} lines): "
                      + "; ".join(problems), flush=True)
            elif kills % 20 == 0:
                print(f"{kills} kills, {len(failures)} failing", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"kills: {kills} ({tally['at']} within {args.delay_ms:g} ms after the end's first "
          f"write, {tally['before']} between the line before it and it, {tally['after']} up to "
          f"{args.spread} frames after it); runs without a win: "
          f"{tally['no_win_runs']}; fresh data dirs: {tally['fresh']}")
    print(f"landed: {tally['before_end']} before the level end's first line, "
          f"{tally['inside_end_frame']} inside its frame ({tally['end_kept']} kept the win whole, "
          f"{tally['end_not_kept']} none of it, {tally['end_part']} a part), "
          f"{tally['after_end']} after it")
    print(f"levels played from: {sorted(levels_seen)}")
    print(f"failing kills: {len(failures)} of {kills}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
