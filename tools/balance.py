#!/usr/bin/env python3
"""Balance simulator: plays every level of the gameplay scene's level list many times with each
of the autopilot's player kinds, headless and in parallel, from fresh stores and (--campaign)
on one save through the levels, and reports per player and level the win rate against its
kind's target band, the finish fights, the mean run time and the units left on each side
(README, "Balance").

  tools/balance [--runs N] [--jobs N] [--levels 1,4,7-9] [--seed-base S] [--frames CAP]
                [--fps N] [--game PATH] [--content-dir DIR] [--out DIR] [--shard K/N]
                [--run-timeout S] [--resume] [--player KINDS] [--campaign] [--check]
  tools/balance merge DIR... [--out DIR] [--check]
  tools/balance worth [--runs N] [--jobs N] [--seed-base S] [--game PATH] [--content-dir DIR]
                      [--out FILE]    (tools/worth.py: each unit kind's worth in duels)

Exit codes: 0 done; 1 bad arguments or files, a run that failed (the others are kept), or shard
files that do not make up one simulation; 3 --check found fresh-store levels whose 95 % interval
lies outside their bands, or average's checks across levels failed.
"""
import argparse
import concurrent.futures
import csv
import hashlib
import io
import json
import math
import mmap
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_GAME = os.path.join(ROOT, "build", "release", "frontmarch")
DEFAULT_OUT = os.path.join(ROOT, "build", "balance")
GAMEPLAY_SCENE = "Frontmarch_B"  # what Start loads with --samples none

SUMMARY_COLUMNS = ["mode", "player", "level", "kind", "runs", "wins", "win_rate", "win_rate_lo",
                   "win_rate_hi", "attempts", "finish_fight_rate", "mean_run_time_s",
                   "mean_player_units_left", "mean_rival_units_left", "unfinished", "fps"]
RUN_COLUMNS = ["mode", "player", "level", "kind", "run", "attempt", "seed", "won", "unfinished",
               "finish_fight", "run_time_s", "player_units_left", "rival_units_left", "fps"]
# The autopilot's player kinds, from the weakest; "average" is the game's plain --autopilot.
PLAYERS = ["careless", "novice", "average", "skilled"]
MODES = ["fresh", "campaign"]
CAMPAIGN_ATTEMPTS = 3  # a campaign's tries at a level before it moves on
DEFAULT_FPS = 60  # the game's own default step
RUNS_MAGIC = "# frontmarch balance runs "

# The ranges the tool accepts. Seeds are the game's --seed range; the frame cap is its --frames
# limit. A simulation's (level, run) list is held in memory, hence its bound.
SEED_MAX = 2**64 - 1
MAX_RUNS = 100000
MAX_TOTAL_RUNS = 2000000
MAX_LEVELS = 1000
MAX_SHARDS = 100000
MAX_FRAMES = 100000000
MAX_JOBS = 1024
MAX_UNITS = 1000000
MAX_RUN_TIME = 10**9  # seconds of game time
MAX_KIND = 64  # characters of a level kind
MAX_TIMEOUT = 10000000
# Files are read whole, so only regular files up to these sizes.
MAX_RUNS_FILE = 256 << 20
MAX_CONTENT_FILE = 16 << 20


class Failure(Exception):
    """Ends the tool with a message and exit 1."""


class RunFailed(Exception):
    """One run went wrong; the others go on and the tool exits 1 at the end."""


def whole(text, lo, hi):
    """`text` as a whole number in lo..hi, or None. ASCII digits only: str.isdigit also takes
    superscripts and other scripts' digits, which int() then refuses or reads otherwise."""
    if not isinstance(text, str) or not 0 < len(text) <= 20 or text.strip("0123456789"):
        return None
    value = int(text)
    return value if lo <= value <= hi else None


def read_regular(path, limit, what):
    """The bytes of a regular file of at most `limit` bytes. Opened without blocking, so a FIFO
    is refused rather than waited on; a device (/dev/zero) is not read at all."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    except OSError as e:
        raise Failure("%s %s: %s" % (what, path, e.strerror or e))
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            raise Failure("%s %s: %snot a regular file"
                          % (what, path, "a folder, " if stat.S_ISDIR(st.st_mode) else ""))
        if st.st_size > limit:
            raise Failure("%s %s: %d bytes, more than the %d a %s may have"
                          % (what, path, st.st_size, limit, what))
        with os.fdopen(os.dup(fd), "rb") as f:
            data = f.read(limit + 1)
        if len(data) > limit:
            raise Failure("%s %s: more than the %d bytes a %s may have" % (what, path, limit, what))
        return data
    except OSError as e:
        raise Failure("%s %s: %s" % (what, path, e.strerror or e))
    finally:
        os.close(fd)


# ---------------------------------------------------------------------------------------------
# Levels and their target bands

def band(player, level, kind):
    """The win-rate band (inclusive) a player kind should land in on a level, or None where it
    has none of its own: novice's levels after 1 are judged against average's rate, careless's
    ordinary levels 2 and 3 only by never being always won or lost."""
    if player == "skilled":
        return (0.95, 1.0) if level == 1 else (0.65, 1.0) if kind == "boss" else (0.85, 1.0)
    if player == "novice":
        return (0.90, 1.0) if level == 1 else None
    if player == "careless":
        if level == 1:
            return 0.80, 1.0
        if kind == "boss":
            return 0.0, 0.30
        return (0.0, 0.50) if level >= 4 else None
    if level == 1:
        return 0.95, 1.0
    return (0.40, 0.70) if kind == "boss" else (0.60, 0.90)


def band_text(player, level, kind):
    b = band(player, level, kind)
    if b is None:
        return "below average's" if player == "novice" else "not always won or lost"
    lo, hi = b
    if hi >= 1:
        return "at least %d %%" % round(lo * 100)
    if lo <= 0:
        return "at most %d %%" % round(hi * 100)
    return "%d-%d %%" % (lo * 100, hi * 100)


Z95 = 1.959963984540054  # the normal quantile of a two-sided 95 % interval


def wilson(wins, runs, z=Z95):
    """The Wilson score interval (lo, hi) of a win rate of `wins` of `runs`; (0, 1) for no
    runs, which say nothing."""
    if runs <= 0:
        return 0.0, 1.0
    p = wins / runs
    denom = 1 + z * z / runs
    centre = (p + z * z / (2 * runs)) / denom
    half = z * math.sqrt(p * (1 - p) / runs + z * z / (4 * runs * runs)) / denom
    lo = 0.0 if wins == 0 else max(0.0, centre - half)
    hi = 1.0 if wins == runs else min(1.0, centre + half)
    return lo, hi


def interval_width(rate, runs, z=Z95):
    """The Wilson interval's width at an observed rate over `runs` runs (fractional wins)."""
    denom = 1 + z * z / runs
    return 2 * z * math.sqrt(rate * (1 - rate) / runs + z * z / (4 * runs * runs)) / denom


def runs_to_fit(rate, width):
    """The fewest runs whose interval, at the observed rate, is no wider than `width`."""
    lo, hi = 1, 1
    while interval_width(rate, hi) > width:
        lo, hi = hi, hi * 2
        if hi > 10**12:
            return hi
    while lo < hi:
        mid = (lo + hi) // 2
        if interval_width(rate, mid) > width:
            lo = mid + 1
        else:
            hi = mid
    return hi


def verdict(s):
    """"inside" when the level's interval lies within its band, "outside" when wholly outside
    it, "undecided" when it straddles a band edge; "unbanded" without a band of its own."""
    b = band(s["player"], s["level"], s["kind"])
    if b is None:
        return "unbanded"
    lo, hi = b
    if s["win_rate_hi"] < lo - 1e-9 or s["win_rate_lo"] > hi + 1e-9:
        return "outside"
    if s["win_rate_lo"] >= lo - 1e-9 and s["win_rate_hi"] <= hi + 1e-9:
        return "inside"
    return "undecided"


def rate_text(s):
    return "win rate %.1f %% [%.1f-%.1f]" % (s["win_rate"] * 100, s["win_rate_lo"] * 100,
                                             s["win_rate_hi"] * 100)


def relative_verdict(s, summary):
    """Novice's levels after 1: "inside" when its point rate is below average's on the same
    level, "outside" when not, None when average did not play the level."""
    if s["player"] != "novice" or s["level"] == 1:
        return None
    avg = average_rate(summary, s["level"])
    if avg is None or not s["runs"]:
        return None
    return "inside" if s["win_rate"] < avg else "outside"


def average_rate(summary, level):
    """Average's fresh-store point rate on a level, or None when it has no runs there."""
    for o in summary:
        if o["mode"] == "fresh" and o["player"] == "average" and o["level"] == level \
                and o["runs"]:
            return o["win_rate"]
    return None


def band_problems(summary):
    """(problems, notes) of the fresh-store rows: the levels whose interval lies wholly outside
    their band, novice's levels not below average's, any level after 3 (and careless's levels
    2 and 3) at 0 % or 100 %; and the levels whose runs are too few to decide."""
    problems, notes = [], []
    for s in summary:
        if s["mode"] != "fresh":
            continue
        player, level, kind, rate = s["player"], s["level"], s["kind"], s["win_rate"]
        name = "%s level %d (%s)" % (player, level, kind)
        v = verdict(s)
        if v == "outside":
            problems.append("%s: %s lies wholly outside its band, %s"
                            % (name, rate_text(s), band_text(player, level, kind)))
        elif v == "undecided":
            lo, hi = band(player, level, kind)
            notes.append("%s: %s straddles an edge of its band, %s: %d runs are too "
                         "few to decide; about %d would make the interval as narrow as the band"
                         % (name, rate_text(s), band_text(player, level, kind), s["runs"],
                            runs_to_fit(rate, hi - lo)))
        rel = relative_verdict(s, summary)
        if rel == "outside":
            problems.append("%s: win rate %.1f %% is not below average's %.1f %% on the level"
                            % (name, rate * 100, average_rate(summary, level) * 100))
        elif player == "novice" and level > 1 and rel is None and s["runs"]:
            notes.append("%s: average did not play the level, so novice's band (below "
                         "average's rate) cannot be judged" % name)
        if (level > 3 or (v == "unbanded" and player == "careless")) and s["runs"] \
                and rate in (0.0, 1.0):
            problems.append("%s: win rate %d %%; no level after 3 (nor careless's levels 2 "
                            "and 3) may be always won or always lost" % (name, rate * 100))
    return problems, notes


def mean_rate(rows):
    return sum(s["win_rate"] for s in rows) / len(rows) if rows else None


def summary_checks(summary):
    """(lines, problems): average's checks across levels on its fresh-store point rates: the
    ordinary levels get harder by range (2-4, 5-8, 9-12), no boss is more than 5 points easier
    than the one before, and the finish ends in a fight in at least 60 % of the runs of the
    ordinary levels (after level 1, as the bands count them)."""
    avg = [s for s in summary if s["mode"] == "fresh" and s["player"] == "average" and s["runs"]]
    if not avg:
        return [], []
    lines, problems = [], []
    ranges = []
    for lo, hi in ((2, 4), (5, 8), (9, 12)):
        mine = [s for s in avg if s["kind"] != "boss" and lo <= s["level"] <= hi]
        if mine:
            ranges.append(("%d-%d" % (lo, hi), mean_rate(mine)))
    for (a, ra), (b, rb) in zip(ranges, ranges[1:]):
        ok = ra >= rb - 1e-9
        lines.append("mean rate of ordinary levels %s %.1f %% %s that of %s %.1f %%"
                     % (a, ra * 100, ">=" if ok else "is BELOW", b, rb * 100))
        if not ok:
            problems.append("average: ordinary levels %s (%.1f %%) are harder than %s (%.1f %%)"
                            % (a, ra * 100, b, rb * 100))
    bosses = [s for s in avg if s["kind"] == "boss"]
    for prev, s in zip(bosses, bosses[1:]):
        ok = s["win_rate"] <= prev["win_rate"] + 0.05 + 1e-9
        lines.append("boss level %d %.1f %% %s boss level %d's %.1f %% + 5 points"
                     % (s["level"], s["win_rate"] * 100, "<=" if ok else "is ABOVE",
                        prev["level"], prev["win_rate"] * 100))
        if not ok:
            problems.append("average: boss level %d (%.1f %%) is more than 5 points easier than "
                            "boss level %d (%.1f %%)" % (s["level"], s["win_rate"] * 100,
                                                         prev["level"], prev["win_rate"] * 100))
    ordinary = [s for s in avg if s["kind"] != "boss" and s["level"] > 1]
    runs = sum(s["runs"] for s in ordinary)
    if runs:
        rate = sum(s["finish_fights"] for s in ordinary) / runs
        ok = rate >= 0.60 - 1e-9
        lines.append("finish fight (both armies holding units) in %.1f %% of %d runs of "
                     "ordinary levels, %s 60 %%" % (rate * 100, runs, ">=" if ok else "BELOW"))
        if not ok:
            problems.append("average: the finish is a fight in %.1f %% of the ordinary levels' "
                            "runs, below 60 %%" % (rate * 100))
    return lines, problems


def read_json(path, what):
    data = read_regular(path, MAX_CONTENT_FILE, what)
    try:
        return json.loads(data.decode("utf-8"))
    except (ValueError, RecursionError) as e:  # RecursionError: nested too deep to read
        raise Failure("%s %s: %s" % (what, path, e if isinstance(e, ValueError) else
                                     "nested too deep"))


def objects(node):
    """Every JSON object in a content file's tree."""
    if isinstance(node, dict):
        yield node
        node = list(node.values())
    if isinstance(node, list):
        for v in node:
            yield from objects(v)


def level_templates(content_dir):
    """The Levels component's list of level templates in the gameplay scene (inline, or as a
    template override)."""
    path = os.path.join(content_dir, "scenes", GAMEPLAY_SCENE + ".json")
    for o in objects(read_json(path, "scene")):
        fields = o.get("fields") if isinstance(o.get("fields"), dict) else {}
        lists = [o.get("Lvls") if o.get("type") == "Levels" else None, fields.get("Levels.Lvls")]
        for found in lists:
            if isinstance(found, list) and found:
                return found
    raise Failure("%s: no Levels component with a Lvls list" % path)


def uses_boss(content_dir, template, seen=None):
    """Whether a template, or one it uses (at any depth), is a bosses/... template."""
    seen = set() if seen is None else seen
    if template in seen:
        return False
    seen.add(template)
    path = os.path.join(content_dir, "templates", template + ".json")
    if not os.path.isfile(path):
        return False
    used = [o["template"] for o in objects(read_json(path, "template"))
            if isinstance(o.get("template"), str)]
    return any(t.startswith("bosses/") or uses_boss(content_dir, t, seen) for t in used)


def level_kinds(content_dir):
    """{level number: "ordinary" | "boss"} for every level of the list."""
    return {n: "boss" if uses_boss(content_dir, t) else "ordinary"
            for n, t in enumerate(level_templates(content_dir), 1)}


# ---------------------------------------------------------------------------------------------
# What the runs play: the game binary and its content, by hash

def file_sha256(path, what):
    h = hashlib.sha256()
    try:
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
    except OSError as e:
        raise Failure("%s %s: %s" % (what, path, e.strerror or e))
    return h.hexdigest()


def content_sha256(folder):
    """One hash of a content folder: every file's path under it (sorted) and bytes."""
    files = []
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        files += [os.path.join(top, f) for f in names]
    h = hashlib.sha256()
    for path in sorted(files, key=lambda f: os.path.relpath(f, folder)):
        h.update(os.path.relpath(path, folder).encode("utf-8", "surrogateescape") + b"\0")
        h.update(file_sha256(path, "content file").encode() + b"\n")
    return h.hexdigest()


# The game's built-in content folder is the absolute path the build compiled in
# (FM_DEFAULT_CONTENT_DIR, the checkout's content/ it was built from); a build without one loads
# content/ from the folder it is started in.
BUILT_IN_CONTENT = re.compile(rb"(/[\x21-\x7e]{0,4000}/content)\x00")


def game_content(game):
    """The content folder the game loads when it is given no --content-dir: as the game itself
    says (--print-content-dir), else as found in the binary."""
    try:
        said = subprocess.run([game, "--print-content-dir"], capture_output=True, text=True,
                              timeout=30, errors="replace")
        folder = said.stdout.strip()
        if said.returncode == 0 and os.path.isfile(os.path.join(folder, "scenes",
                                                                 GAMEPLAY_SCENE + ".json")):
            return folder
    except (OSError, subprocess.TimeoutExpired):
        pass
    try:
        with open(game, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as data:
            found = [m.decode() for m in BUILT_IN_CONTENT.findall(data)]
    except (OSError, ValueError) as e:  # ValueError: an empty file cannot be mapped
        raise Failure("--game %s: cannot read it: %s" % (game, getattr(e, "strerror", None) or e))
    for folder in found:
        if os.path.isfile(os.path.join(folder, "scenes", GAMEPLAY_SCENE + ".json")):
            return folder
    if os.path.isfile(os.path.join("content", "scenes", GAMEPLAY_SCENE + ".json")):
        return os.path.abspath("content")
    raise Failure("--game %s: cannot tell which content folder it loads (no built-in content "
                  "folder in it, no content/ here); give it with --content-dir" % game)


# ---------------------------------------------------------------------------------------------
# Arguments

def parse_levels(spec, count):
    """"1,4,7-9" -> [1, 4, 7, 8, 9], each within 1..count."""
    levels = set()
    for part in spec.split(","):
        part = part.strip()
        lo, sep, hi = part.partition("-")
        lo, hi = whole(lo, 0, SEED_MAX), whole(hi, 0, SEED_MAX) if sep else whole(lo, 0, SEED_MAX)
        if lo is None or hi is None:
            raise Failure("--levels %r: expected numbers and ranges like 1,4,7-9" % spec)
        if lo > hi:
            raise Failure("--levels %r: the range %s goes backwards" % (spec, part))
        if lo < 1 or hi > count:
            raise Failure("--levels %r: the level list has levels 1 to %d" % (spec, count))
        levels.update(range(lo, hi + 1))
    return sorted(levels)


def parse_shard(spec):
    k, sep, n = spec.partition("/")
    k, n = whole(k, 1, MAX_SHARDS), whole(n, 1, MAX_SHARDS)
    if not sep or k is None or n is None or k > n:
        raise Failure("--shard %r: expected K/N with 1 <= K <= N <= %d, e.g. 2/8" % (spec, MAX_SHARDS))
    return k, n


def plan(levels, runs, seed_base, players, campaign):
    """Every (mode, player, level, run, seed) of a simulation, in a fixed order: the fresh-store
    runs, then the campaigns (level 0: one item plays all its levels). Run r of a level plays
    seed seed_base + r - 1 whatever other levels or players are chosen, so a level's runs
    repeat exactly, the same seeds for every player kind; campaign r starts from that seed."""
    items = [("fresh", p, level, run, seed_base + run - 1)
             for p in players for level in levels for run in range(1, runs + 1)]
    if campaign:
        items += [("campaign", p, 0, run, seed_base + run - 1)
                  for p in players for run in range(1, runs + 1)]
    return items


def attempt_seed(seed, attempt, runs):
    """A campaign's retry plays another seed than any first attempt: attempt A of the campaign
    from seed S plays S + (A - 1) * runs."""
    return seed + (attempt - 1) * runs


def parse_players(spec):
    kinds = [k.strip() for k in spec.split(",")]
    bad = [k for k in kinds if k not in PLAYERS]
    if bad or not kinds:
        raise Failure("--player %r: expected a comma list of %s" % (spec, ",".join(PLAYERS)))
    return [k for k in PLAYERS if k in kinds]


def shard_of(items, k, n):
    """The K-th of N slices: every N-th item from the K-th, so each slice gets a mix of levels
    and the slices differ in size by at most one."""
    return items[k - 1::n]


# ---------------------------------------------------------------------------------------------
# Playing

def trace_event(n, line):
    """Trace line `n` as an event, checked as far as the tools read it."""
    try:
        ev = json.loads(line)
        frame, kind = ev["frame"], ev["ev"]
        if type(frame) is not int or not isinstance(kind, str):
            raise TypeError()
        if kind in ("armies", "finish") and not all(type(ev.get(side)) is int and
                                                    0 <= ev[side] <= MAX_UNITS
                                                    for side in ("player", "rival")):
            raise TypeError()
        if kind == "report" and (not isinstance(ev.get("t"), (int, float))
                                 or not math.isfinite(ev["t"])):
            raise TypeError()
    except (ValueError, KeyError, TypeError, RecursionError):
        raise RunFailed("trace line %d is not a trace event: %r" % (n, line[:200]))
    return ev


class Runs:
    """Plays runs of the game in parallel. Each finished run goes to `keep` at once; a run that
    fails is noted and the others go on; a run that outlives the timeout is killed and counted
    as unfinished."""

    def __init__(self, game, content_dir, frames, fps, workdir, timeout, keep, note, runs=1):
        self.game, self.content_dir, self.frames, self.workdir = game, content_dir, frames, workdir
        self.runs = runs
        self.fps, self.timeout, self.keep, self.note = fps, timeout, keep, note
        self.lock = threading.Lock()
        self.live = set()
        self.stopping = False
        self.scripts = {}
        self.failed = []  # (player, level, seed, message)
        self.hung = []  # (player, level, seed)

    def script(self, mode, player, level):
        """The start script: Start's scene reads the level after the script's first step. A
        fresh store at a level after 1 is a returning player's (FirstStart 1: the shop and the
        ability buttons show); a campaign's store keeps the game's own."""
        key = (mode, player, level)
        if key not in self.scripts:
            store = {"level": level}
            if mode == "fresh" and level >= 2:
                store["FirstStart"] = 1
            # The plain `true` for average, so its runs stay those of the game's --autopilot.
            steps = [{"store": store}, {"autopilot": True if player == "average" else player}]
            path = os.path.join(self.workdir, "start-%s-%s-%d.json" % key)
            with open(path, "w") as f:
                json.dump(steps, f)
            self.scripts[key] = path
        return self.scripts[key]

    def failure(self, player, level, seed, e):
        with self.lock:
            if self.stopping:
                return
            self.failed.append((player, level, seed, str(e)))
        self.note("%s level %d seed %d failed: %s" % (player, level, seed,
                                                      str(e).splitlines()[0]))

    def play(self, mode, player, level, kind, run, seed):
        """Plays one fresh-store run; returns its row, or None when it failed or the tool is
        stopping."""
        with self.lock:
            script = self.script(mode, player, level)
        try:
            row = self.play_one(level, seed, player, script, None)
        except RunFailed as e:
            self.failure(player, level, seed, e)
            return None
        if row is None:
            return None
        row.update(mode=mode, player=player, level=level, kind=kind, run=run, attempt=1,
                   seed=seed, fps=self.fps)
        with self.lock:
            self.keep(row)
        return row

    def play_campaign(self, player, run, seed, kinds, levels):
        """One save through levels 1..N in order: each attempt its own game on the one data
        dir; a level lost CAMPAIGN_ATTEMPTS times is left for the next. A failed attempt ends
        the campaign (its rows stay incomplete, and --resume plays it again)."""
        data = tempfile.mkdtemp(prefix="campaign-%s-seed%d-" % (player, seed), dir=self.workdir)
        try:
            for level in levels:
                for attempt in range(1, CAMPAIGN_ATTEMPTS + 1):
                    at = attempt_seed(seed, attempt, self.runs)
                    with self.lock:
                        script = self.script("campaign", player, level)
                    try:
                        row = self.play_one(level, at, player, script, data)
                    except RunFailed as e:
                        self.failure(player, level, at, e)
                        return
                    if row is None:
                        return
                    row.update(mode="campaign", player=player, level=level, kind=kinds[level],
                               run=run, attempt=attempt, seed=at, fps=self.fps)
                    with self.lock:
                        self.keep(row)
                    if row["won"]:
                        break
        finally:
            shutil.rmtree(data, ignore_errors=True)

    def play_one(self, level, seed, player, script, campaign_data):
        """One game; a fresh data dir of its own unless it is a campaign's."""
        data = campaign_data or tempfile.mkdtemp(prefix="level%d-seed%d-" % (level, seed),
                                                 dir=self.workdir)
        where = "%s level %d seed %d" % (player, level, seed)
        cmd = [self.game, "--headless", "--scene", "Start", "--samples", "none",
               "--seed", str(seed), "--data-dir", data, "--script", script,
               "--frames", str(self.frames), "--fps", str(self.fps), "--trace", "-"]
        if self.content_dir:
            cmd += ["--content-dir", self.content_dir]
        timed_out = threading.Event()
        with tempfile.TemporaryFile("w+", dir=self.workdir) as err:
            try:
                proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=err, text=True,
                                        errors="replace")
            except OSError as e:
                raise RunFailed("cannot start %s: %s" % (self.game, e))
            with self.lock:
                if self.stopping:
                    proc.kill()
                self.live.add(proc)

            def expire():
                timed_out.set()
                proc.kill()
            timer = threading.Timer(self.timeout, expire)
            timer.daemon = True
            timer.start()
            try:
                started, row = self.read_trace(proc.stdout, level, campaign_data is not None)
                if row is not None:
                    proc.kill()  # the autopilot would go on to the next level
                code = proc.wait()
                if self.stopping:
                    return row
                if row is None and timed_out.is_set():
                    self.hung.append((player, level, seed))
                    self.note("%s: no finish within %g s (--run-timeout): killed, counted as "
                              "unfinished" % (where, self.timeout))
                    row = {"won": False, "unfinished": True, "run_time_s": None,
                           "player_units_left": None, "rival_units_left": None,
                           "finish_fight": False}
                if row is None and code != 0:
                    err.seek(0)
                    tail = "".join(err.readlines()[-15:])
                    how = "was killed by signal %d" % -code if code < 0 else "exited %d" % code
                    raise RunFailed("the game %s before the level finished:\n%s" % (how, tail))
                if row is None and not started:
                    raise RunFailed("the trace ended without a level_started report")
                if row is None:  # the frame cap came first: a loss, counted apart
                    row = {"won": False, "unfinished": True, "run_time_s": None,
                           "player_units_left": None, "rival_units_left": None,
                           "finish_fight": False}
            finally:
                timer.cancel()
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
                proc.stdout.close()
                with self.lock:
                    self.live.discard(proc)
        if campaign_data is None:
            shutil.rmtree(data, ignore_errors=True)
        return row

    @staticmethod
    def read_trace(stream, level, carried=False):
        """Reads the trace up to the first level_finished of `level` and the rest of that frame.
        A won level's writes (its `level` among them) are one batch, committed at the end of
        the frame that writes them; with a store `carried` on, a win is read on until its
        `level` write and the end of that write's frame, so the kill comes after the commit.
        Returns (whether the level started, the run's result or None if it never finished)."""
        started = finished = armies = finish = None
        written = None  # the frame of the level end's `level` write
        for n, line in enumerate(stream, 1):
            ev = trace_event(n, line)
            frame, kind = ev["frame"], ev["ev"]
            if finished is not None and frame > finished["frame"] and (
                    written is not None and frame > written or not carried
                    or finished.get("won") is not True):
                break
            if finished is not None and kind == "store" and ev.get("key") == "level":
                written = frame
            if kind == "armies" and finished is None:
                armies = ev
            elif kind == "armies" and frame == finished["frame"]:
                armies = ev
            elif kind == "finish" and started and finish is None:
                finish = ev
            elif kind == "report" and ev.get("kind") == "level_started" and started is None:
                if ev.get("level") != level:
                    raise RunFailed("the game started level %s; the store step did not take"
                                    % ev.get("level"))
                started = ev
            elif kind == "report" and ev.get("kind") == "level_finished" and started and not finished:
                finished = ev
        if finished is None:
            return started is not None, None
        return True, {"won": finished.get("won") is True, "unfinished": False,
                      "run_time_s": round(max(0.0, finished["t"] - started["t"]), 6),
                      "player_units_left": armies["player"] if armies else None,
                      "rival_units_left": armies["rival"] if armies else None,
                      "finish_fight": bool(finish and finish["player"] > 0 and
                                           finish["rival"] > 0)}

    def stop(self):
        with self.lock:
            self.stopping = True
            for proc in self.live:
                proc.kill()

    def play_all(self, items, kinds, jobs, progress, levels=()):
        """Plays `items` (mode, player, level, run, seed), mixing levels in the order of play so
        that the progress line's rate, and so its ETA, stands for the whole mix from the start;
        the campaigns, the longest, first."""
        order = sorted(items, key=lambda x: (x[0] == "fresh", x[3], PLAYERS.index(x[1]), x[2]))

        def timed(mode, player, level, run, seed):
            start = time.monotonic()
            if mode == "campaign":
                self.play_campaign(player, run, seed, kinds, levels)
            else:
                self.play(mode, player, level, kinds[level], run, seed)
            return progress_key((mode, player, level, run, seed)), time.monotonic() - start
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        try:
            futures = [pool.submit(timed, *x) for x in order]
            for f in concurrent.futures.as_completed(futures):
                progress.advance(*f.result())
        except BaseException:
            self.stop()
            pool.shutdown(wait=True, cancel_futures=True)
            raise
        pool.shutdown()


def progress_key(item):
    """What the ETA weighs an item by: its level's runs, or a campaign's."""
    return "campaign" if item[0] == "campaign" else item[2]


class Progress:
    """Runs done of the total, elapsed time and ETA on stderr: one line redrawn with \\r on a
    terminal, otherwise a line at every tenth of the way (and at most every 30 s between).
    The ETA weighs each run left by its level's mean run time so far (a level not seen yet at
    the mean of all runs so far): the time left is the elapsed time times the expected run
    time left over the run time done."""

    def __init__(self, levels, stream=sys.stderr):
        self.total, self.done, self.stream = len(levels), 0, stream
        self.left = {}  # level -> runs not done
        for level in levels:
            self.left[level] = self.left.get(level, 0) + 1
        self.took = {}  # level -> [runs done, seconds they took]
        self.start = self.last_line = time.monotonic()
        self.tty = stream.isatty()
        self.next_tenth = 1
        self.width = 0
        self.show()

    def advance(self, level, seconds):
        self.done += 1
        self.left[level] -= 1
        took = self.took.setdefault(level, [0, 0.0])
        took[0] += 1
        took[1] += seconds
        self.show()

    def eta(self, elapsed):
        """Seconds left, or None before any run is done."""
        runs = sum(n for n, _ in self.took.values())
        work = sum(t for _, t in self.took.values())
        if not runs or work <= 0:
            return None
        overall = work / runs
        todo = sum(left * (self.took[level][1] / self.took[level][0] if level in self.took
                           else overall) for level, left in self.left.items())
        return elapsed * todo / work

    def note(self, message):
        """A message of its own line, above the redrawn progress line on a terminal."""
        self.stream.write(("\r" + " " * self.width + "\r" if self.tty else "") + "balance: "
                          + message + "\n")
        if self.tty and self.done < self.total:
            self.show()
        self.stream.flush()

    def text(self):
        elapsed = time.monotonic() - self.start
        left = self.eta(elapsed)
        eta = "--:--" if left is None else clock(left)
        width = 30
        full = width * self.done // max(self.total, 1)
        return "[%s%s] %d/%d runs  elapsed %s  ETA %s" % (
            "#" * full, "." * (width - full), self.done, self.total, clock(elapsed), eta)

    def show(self):
        now = time.monotonic()
        if self.tty:
            line = self.text()
            self.stream.write("\r" + line.ljust(self.width))  # blanks what a longer line left
            self.width = len(line)
            if self.done == self.total:
                self.stream.write("\n")
        elif (self.done == 0 or self.done == self.total or now - self.last_line >= 30
              or self.done * 10 >= self.next_tenth * self.total):
            self.stream.write(self.text() + "\n")
            self.last_line = now
            while self.next_tenth <= 10 and self.next_tenth * self.total <= self.done * 10:
                self.next_tenth += 1
        self.stream.flush()


def clock(seconds):
    seconds = int(round(seconds))
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60) \
        if seconds >= 3600 else "%d:%02d" % (seconds // 60, seconds % 60)


# ---------------------------------------------------------------------------------------------
# Per-run CSV files: one per shard (runs-K-of-N.csv) or one for an unsharded run (runs.csv).
# The first line names the simulation they belong to, so a merge can check the set.

def runs_name(k, n):
    return "runs.csv" if n == 1 else "runs-%d-of-%d.csv" % (k, n)


# A cell a spreadsheet would take for a formula (=, +, -, @, a tab or CR first) is written
# with a leading ' so that it shows as text; so is one that starts with ' itself, so that reading
# drops exactly one. A number stays a number, a negative one too.
FORMULA_START = ("=", "+", "-", "@", "\t", "\r", "'")
NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?")


def cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    text = str(value)
    if text.startswith(FORMULA_START) and not NUMBER.fullmatch(text):
        return "'" + text
    return text


def uncell(text):
    return text[1:] if text.startswith("'") else text


def write_atomic(path, text):
    """A killed job leaves either the whole file or none. The text goes to a new file of a
    name of its own (never through a link), which then takes the name."""
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part",
                               dir=os.path.dirname(path) or ".")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def runs_text(meta, rows):
    out = io.StringIO()
    out.write(RUNS_MAGIC + json.dumps(meta, sort_keys=True) + "\n")
    w = csv.writer(out, lineterminator="\n")
    w.writerow(RUN_COLUMNS)
    for r in rows:
        w.writerow([cell(r[c]) for c in RUN_COLUMNS])
    return out.getvalue()


class RunsFile:
    """The per-run file of a simulation as it is played: rewritten whole with the rows kept so
    far, then each finished run appended and flushed at once, so that a crash or Ctrl-C of the
    tool leaves every finished run in it."""

    def __init__(self, path, meta, rows):
        self.path, self.meta, self.rows = path, meta, list(rows)
        fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part",
                                   dir=os.path.dirname(path))
        try:
            os.write(fd, runs_text(meta, self.rows).encode())
            os.replace(tmp, path)
        except BaseException:
            os.close(fd)
            try:
                os.unlink(tmp)
            except OSError:
                pass
            raise
        self.fd = fd  # the file now named `path`

    def add(self, row):
        line = io.StringIO()
        csv.writer(line, lineterminator="\n").writerow([cell(row[c]) for c in RUN_COLUMNS])
        os.write(self.fd, line.getvalue().encode())
        self.rows.append(row)

    def close(self):
        """Closes the file, its rows in plan order."""
        os.close(self.fd)
        self.rows.sort(key=row_order)
        write_atomic(self.path, runs_text(self.meta, self.rows))


META_KEYS = {"levels", "runs", "seed_base", "frames", "fps", "shard", "game_sha256",
             "content_sha256", "players", "campaign"}


def row_order(r):
    """Plan order: fresh-store runs by player, level and run; then campaigns by player and
    run, each in the order it played."""
    if r["mode"] == "fresh":
        return 0, PLAYERS.index(r["player"]), r["level"], r["run"], 1
    return 1, PLAYERS.index(r["player"]), r["run"], r["level"], r["attempt"]
HASH_KEYS = ("game_sha256", "content_sha256")
SHA256 = re.compile(r"[0-9a-f]{64}")


def is_int(v, lo, hi):
    return type(v) is int and lo <= v <= hi


def check_meta(meta, path):
    """The first line's description of the simulation, every field in its range."""
    def bad(what):
        raise Failure("%s: the first line does not describe a simulation: %s" % (path, what))
    if not isinstance(meta, dict):
        bad("not a JSON object")
    if not any(key in meta for key in HASH_KEYS):
        raise Failure("%s: made by an older tools/balance that did not record the game's and the "
                      "content's hashes, so what it played cannot be told; play it again" % path)
    if "players" not in meta:
        raise Failure("%s: made by an older tools/balance that played one player kind and "
                      "recorded none; play it again" % path)
    for key in sorted(META_KEYS - set(meta)):
        bad("it lacks %r" % key)
    for key in sorted(set(meta) - META_KEYS):
        bad("%r is not one of its fields" % key[:40])
    levels = meta["levels"]
    if not isinstance(levels, list) or not 1 <= len(levels) <= MAX_LEVELS:
        bad("levels: expected a list of 1 to %d [level, kind] pairs" % MAX_LEVELS)
    for i, lk in enumerate(levels):
        if not (isinstance(lk, list) and len(lk) == 2 and is_int(lk[0], 1, MAX_LEVELS)
                and isinstance(lk[1], str) and 0 < len(lk[1]) <= MAX_KIND and lk[1].isprintable()):
            bad("levels: item %d is not a [level, kind] pair (level 1 to %d, kind a line of up "
                "to %d characters)" % (i + 1, MAX_LEVELS, MAX_KIND))
        if i and lk[0] <= levels[i - 1][0]:
            bad("levels: not in rising order")
    if not is_int(meta["runs"], 1, MAX_RUNS):
        bad("runs: expected a whole number from 1 to %d" % MAX_RUNS)
    if len(levels) * meta["runs"] > MAX_TOTAL_RUNS:
        bad("%d levels of %d runs: more than %d runs" % (len(levels), meta["runs"], MAX_TOTAL_RUNS))
    players = meta["players"]
    if not (isinstance(players, list) and players and all(p in PLAYERS for p in players)
            and players == [p for p in PLAYERS if p in players]):
        bad("players: expected some of %s, once each, in that order" % ", ".join(PLAYERS))
    if type(meta["campaign"]) is not bool:
        bad("campaign: expected true or false")
    if meta["campaign"] and [lk[0] for lk in levels] != list(range(1, len(levels) + 1)):
        bad("levels: a campaign plays levels 1 to N")
    span = meta["runs"] * (CAMPAIGN_ATTEMPTS if meta["campaign"] else 1)
    if not is_int(meta["seed_base"], 0, SEED_MAX - span + 1):
        bad("seed_base: expected a whole number whose seeds stay within 0 to %d" % SEED_MAX)
    if not is_int(meta["frames"], 1, MAX_FRAMES):
        bad("frames: expected a whole number from 1 to %d" % MAX_FRAMES)
    if not is_int(meta["fps"], 1, 1000):
        bad("fps: expected a whole number from 1 to 1000")
    for key in HASH_KEYS:
        if not (isinstance(meta[key], str) and SHA256.fullmatch(meta[key])):
            bad("%s: expected a SHA-256 in hex" % key)
    shard = meta["shard"]
    if not (isinstance(shard, list) and len(shard) == 2 and is_int(shard[1], 1, MAX_SHARDS)
            and is_int(shard[0], 1, shard[1])):
        bad("shard: expected [K, N] with 1 <= K <= N <= %d" % MAX_SHARDS)
    return meta


TIME = re.compile(r"[0-9]{1,12}(\.[0-9]{1,12})?([eE][-+]?[0-9]{1,3})?")


def run_row(r, meta, kinds):
    """A runs.csv row as values; ValueError naming the first bad cell."""
    def bad(column, what):
        raise ValueError("%s %r: expected %s" % (column, r[column][:40], what))
    mode = uncell(r["mode"])
    if mode not in MODES or (mode == "campaign" and not meta["campaign"]):
        bad("mode", "fresh%s" % (" or campaign" if meta["campaign"] else ""))
    player = uncell(r["player"])
    if player not in meta["players"]:
        bad("player", "one of the simulation's players (%s)" % ", ".join(meta["players"]))
    attempt = whole(r["attempt"], 1, CAMPAIGN_ATTEMPTS if mode == "campaign" else 1)
    if attempt is None:
        bad("attempt", "1%s" % (" to %d" % CAMPAIGN_ATTEMPTS if mode == "campaign" else ""))
    level = whole(r["level"], 1, MAX_LEVELS)
    if level not in kinds:
        bad("level", "one of the simulation's levels")
    if uncell(r["kind"]) != kinds[level]:
        bad("kind", "%r, level %d's kind in the simulation" % (kinds[level], level))
    run = whole(r["run"], 1, meta["runs"])
    if run is None:
        bad("run", "a whole number from 1 to %d" % meta["runs"])
    seed = whole(r["seed"], 0, SEED_MAX)
    if seed is None:
        bad("seed", "a whole number from 0 to %d" % SEED_MAX)
    flags = {}
    for column in ("won", "unfinished", "finish_fight"):
        if r[column] not in ("0", "1"):
            bad(column, "0 or 1")
        flags[column] = r[column] == "1"
    values = {}
    for column in ("run_time_s", "player_units_left", "rival_units_left"):
        if flags["unfinished"]:
            if r[column]:
                bad(column, "nothing: the run is unfinished")
            values[column] = None
        elif column == "run_time_s":
            if not TIME.fullmatch(r[column]) or not 0 <= float(r[column]) <= MAX_RUN_TIME:
                bad(column, "seconds from 0 to %d" % MAX_RUN_TIME)
            values[column] = float(r[column])
        elif r[column]:
            values[column] = whole(r[column], 0, MAX_UNITS)
            if values[column] is None:
                bad(column, "a whole number from 0 to %d, or nothing" % MAX_UNITS)
        else:
            values[column] = None
    if flags["unfinished"] and flags["won"]:
        bad("won", "0: the run is unfinished")
    fps = whole(r["fps"], 1, 1000)
    if fps is None:
        bad("fps", "a whole number from 1 to 1000")
    if flags["unfinished"] and flags["finish_fight"]:
        bad("finish_fight", "0: the run is unfinished")
    return dict(mode=mode, player=player, level=level, kind=kinds[level], run=run,
                attempt=attempt, seed=seed, fps=fps, **flags, **values)


def read_runs(path, resuming=False):
    """A per-run file's simulation and rows, each checked; fails naming the file and line. When
    resuming, a last line without its line end (the tool stopped while writing it) is left out,
    so that its run is played again."""
    data = read_regular(path, MAX_RUNS_FILE, "per-run file")
    try:
        text = data.decode("utf-8")
    except ValueError:
        raise Failure("%s: not a per-run file of tools/balance (not UTF-8 text)" % path)
    first, _, rest = text.partition("\n")
    if resuming and rest and not rest.endswith("\n"):
        print("balance: %s: its last line is cut short; that run is played again" % path,
              file=sys.stderr)
        rest = rest[:rest.rfind("\n") + 1]
    if not first.startswith(RUNS_MAGIC):
        raise Failure("%s: not a per-run file of tools/balance" % path)
    try:
        meta = json.loads(first[len(RUNS_MAGIC):])
    except ValueError as e:
        raise Failure("%s: the first line does not describe a simulation: %s" % (path, e))
    except RecursionError:
        raise Failure("%s: the first line does not describe a simulation: nested too deep"
                      % path)
    check_meta(meta, path)
    kinds = dict((level, kind) for level, kind in meta["levels"])
    reader = csv.reader(io.StringIO(rest, newline=""), strict=True)
    rows = []
    try:
        head = next(reader, None)
        if head != RUN_COLUMNS:
            raise Failure("%s: columns %s, expected %s"
                          % (path, head if head is None else [h[:40] for h in head[:20]],
                             RUN_COLUMNS))
        for cells in reader:
            n = reader.line_num + 1
            if len(cells) != len(RUN_COLUMNS):
                raise Failure("%s: line %d has %d cells, expected %d"
                              % (path, n, len(cells), len(RUN_COLUMNS)))
            try:
                rows.append(run_row(dict(zip(RUN_COLUMNS, cells)), meta, kinds))
            except ValueError as e:
                raise Failure("%s: line %d: %s" % (path, n, e))
            if rows[-1]["fps"] != meta["fps"]:
                raise Failure("%s: line %d was played at %d fps, the file's simulation at %s"
                              % (path, n, rows[-1]["fps"], meta["fps"]))
    except csv.Error as e:  # a cell past the csv module's limit, a stray quote
        raise Failure("%s: line %d: %s" % (path, reader.line_num + 1, e))
    return meta, rows


def campaign_whole(rows, levels):
    """Whether a campaign's rows (in play order) are all of it: every level in order, each
    lost attempt followed by the next until a win or the last attempt."""
    at = 0
    for level in levels:
        for attempt in range(1, CAMPAIGN_ATTEMPTS + 1):
            if at >= len(rows) or (rows[at]["level"], rows[at]["attempt"]) != (level, attempt):
                return False
            at += 1
            if rows[at - 1]["won"]:
                break
    return at == len(rows)


def shard_rows(path, meta, rows, resuming=False):
    """Checks that `rows` are runs of the file's shard, each once; returns (the rows kept, the
    shard's items {(mode, player, level, run): seed} that the rows lack). A campaign cut short
    is left out when resuming (it is played again from level 1) and refused otherwise."""
    k, n = meta["shard"]
    levels = [level for level, _ in meta["levels"]]
    items = plan(levels, meta["runs"], meta["seed_base"], meta["players"], meta["campaign"])
    want = {x[:4]: x[4] for x in shard_of(items, k, n)}
    seen, campaigns = set(), {}
    for r in rows:
        where = "%s level %d run %d" % (r["player"], r["level"], r["run"])
        if r["mode"] == "campaign":
            key = ("campaign", r["player"], 0, r["run"])
            seed = want.get(key)
            if seed is None or attempt_seed(seed, r["attempt"], meta["runs"]) != r["seed"]:
                raise Failure("%s: campaign %s attempt %d seed %d is not one of shard %d/%d's "
                              "runs" % (path, where, r["attempt"], r["seed"], k, n))
            mine = campaigns.setdefault(key, [])
            if any((o["level"], o["attempt"]) == (r["level"], r["attempt"]) for o in mine):
                raise Failure("%s: campaign %s attempt %d is in it twice"
                              % (path, where, r["attempt"]))
            mine.append(r)
            continue
        key = r["mode"], r["player"], r["level"], r["run"]
        if key in seen:
            raise Failure("%s: %s is in it twice" % (path, where))
        if want.get(key) != r["seed"]:
            raise Failure("%s: %s seed %d is not one of shard %d/%d's runs"
                          % (path, where, r["seed"], k, n))
        seen.add(key)
    kept = [r for r in rows if r["mode"] == "fresh"]
    for key, mine in campaigns.items():
        mine.sort(key=row_order)
        if campaign_whole(mine, levels):
            kept += mine
            seen.add(key)
        elif not resuming:
            raise Failure("%s: campaign %s run %d is cut short (%d attempts, up to level %d)"
                          % (path, key[1], key[3], len(mine), mine[-1]["level"]))
    return sorted(kept, key=row_order), {key: seed for key, seed in want.items()
                                         if key not in seen}


def hash_difference(meta, other):
    """What differs between two simulations' game and content hashes, as words; "" if none."""
    names = {"game_sha256": "game binaries", "content_sha256": "content"}
    return " and ".join("%s (%s... and %s...)" % (names[k], other[k][:12], meta[k][:12])
                        for k in HASH_KEYS if meta[k] != other[k])


def simulation(meta):
    """What must agree between shards of one simulation."""
    return {k: v for k, v in meta.items() if k != "shard"}


def merge(files):
    """Joins shard files into the rows of one simulation; fails naming what is missing or given
    twice, and a file whose name is not its shard's."""
    if not files:
        raise Failure("no per-run files to merge")
    shards = {}
    first_meta = None
    for path in files:
        meta, rows = read_runs(path)
        k, n = meta["shard"]
        if os.path.basename(path) != runs_name(k, n):
            raise Failure("%s: its first line says shard %d/%d, whose file is %s: a stray or "
                          "renamed file" % (path, k, n, runs_name(k, n)))
        if first_meta is None:
            first_path, first_meta = path, meta
        if meta["fps"] != first_meta["fps"]:
            # Another step is another simulation: the physics and every timer differ.
            raise Failure("%s was played at %s fps and %s at %s fps: runs at different steps "
                          "are not one simulation and are not merged"
                          % (first_path, first_meta["fps"], path, meta["fps"]))
        played = hash_difference(meta, first_meta)
        if played:
            raise Failure("%s and %s were played with different %s: runs of different builds are "
                          "not one simulation and are not merged" % (first_path, path, played))
        if simulation(meta) != simulation(first_meta) or n != first_meta["shard"][1]:
            diff = sorted(k for k in set(meta) | set(first_meta)
                          if k != "shard" and meta.get(k) != first_meta.get(k)) or ["shard count"]
            raise Failure("%s and %s belong to different simulations (they differ in: %s)"
                          % (first_path, path, ", ".join(diff)))
        if k in shards:
            raise Failure("shard %d/%d is given twice: %s and %s" % (k, n, shards[k][0], path))
        shards[k] = (path, rows)
    n = first_meta["shard"][1]
    missing = [k for k in range(1, n + 1) if k not in shards]
    if missing:
        shown = missing[:10]
        raise Failure("shard%s %s%s of %d missing (%s%s)" % (
            "s" if len(missing) > 1 else "", ",".join(map(str, shown)),
            ",..." if len(missing) > 10 else "", n,
            ", ".join(runs_name(k, n) for k in shown), ", ..." if len(missing) > 10 else ""))
    all_rows = []
    for k in range(1, n + 1):
        path, rows = shards[k]
        rows, lacking = shard_rows(path, dict(first_meta, shard=[k, n]), rows)
        lacking = sorted(lacking)
        if lacking:
            want = len(shard_of(plan([lv for lv, _ in first_meta["levels"]], first_meta["runs"],
                                     first_meta["seed_base"], first_meta["players"],
                                     first_meta["campaign"]), k, n))
            raise Failure("%s: shard %d/%d lacks %d of its %d runs (%s)" % (
                path, k, n, len(lacking), want,
                ", ".join(("%s campaign run %d" % (p, r)) if m == "campaign" else
                          "%s level %d run %d" % (p, lv, r) for m, p, lv, r in lacking[:5])
                + (", ..." if len(lacking) > 5 else "")))
        all_rows += rows
    return first_meta, sorted(all_rows, key=row_order)


RUNS_FILE_NAME = re.compile(r"runs-([0-9]{1,6})-of-([0-9]{1,6})\.csv")


def find_run_files(dirs):
    files = []
    for d in dirs:
        if not os.path.isdir(d):
            raise Failure("%s: not a folder" % d)
        try:
            names = os.listdir(d)
        except OSError as e:
            raise Failure("%s: %s" % (d, e.strerror or e))
        found = []
        for f in sorted(names):
            if f == "runs.csv":
                found.append(os.path.join(d, f))
            elif f.startswith("runs-") and f.endswith(".csv"):
                m = RUNS_FILE_NAME.fullmatch(f)
                if not m or not 1 <= int(m.group(1)) <= int(m.group(2)) <= MAX_SHARDS:
                    raise Failure("%s: not a per-run file's name (runs.csv or runs-K-of-N.csv "
                                  "with 1 <= K <= N): a stray file" % os.path.join(d, f))
                found.append(os.path.join(d, f))
        if not found:
            raise Failure("%s: no per-run files (runs.csv, runs-K-of-N.csv) in it" % d)
        files += found
    return files


# ---------------------------------------------------------------------------------------------
# The report

def mean(values):
    values = [v for v in values if v is not None]
    return sum(values) / len(values) if values else None


def summarise(meta, rows):
    """One line per mode, player and level. A campaign's line is of its first attempts (the
    level as the save reached it), with every attempt counted in `attempts`. Run time and
    units left are means over the runs that finished."""
    summary = []
    groups = {}
    for r in rows:
        groups.setdefault((r["mode"], r["player"], r["level"]), []).append(r)
    for mode in MODES[:2 if meta["campaign"] else 1]:
        for player in meta["players"]:
            for level, kind in meta["levels"]:
                every = groups.get((mode, player, level), [])
                mine = [r for r in every if r["attempt"] == 1]
                done = [r for r in mine if not r["unfinished"]]
                wins = sum(r["won"] for r in mine)
                lo, hi = wilson(wins, len(mine))
                fights = sum(r["finish_fight"] for r in mine)
                summary.append({
                    "mode": mode, "player": player, "level": level, "kind": kind,
                    "runs": len(mine), "wins": wins, "attempts": len(every),
                    "win_rate": wins / len(mine) if mine else 0.0, "win_rate_lo": lo,
                    "win_rate_hi": hi, "finish_fights": fights,
                    "finish_fight_rate": fights / len(mine) if mine else 0.0,
                    "mean_run_time_s": mean(r["run_time_s"] for r in done),
                    "mean_player_units_left": mean(r["player_units_left"] for r in done),
                    "mean_rival_units_left": mean(r["rival_units_left"] for r in done),
                    "unfinished": sum(r["unfinished"] for r in mine), "fps": meta["fps"]})
    return summary


def formatted(s):
    """A summary line as the CSV and the table show it."""
    two = lambda v: "" if v is None else "%.2f" % v
    return {"mode": s["mode"], "player": s["player"],
            "level": str(s["level"]), "kind": s["kind"], "runs": str(s["runs"]),
            "wins": str(s["wins"]), "attempts": str(s["attempts"]),
            "finish_fight_rate": "%.3f" % s["finish_fight_rate"],
            "win_rate": "%.3f" % s["win_rate"],
            "win_rate_lo": "%.3f" % s["win_rate_lo"], "win_rate_hi": "%.3f" % s["win_rate_hi"],
            "mean_run_time_s": two(s["mean_run_time_s"]),
            "mean_player_units_left": two(s["mean_player_units_left"]),
            "mean_rival_units_left": two(s["mean_rival_units_left"]),
            "unfinished": str(s["unfinished"]), "fps": str(s["fps"])}


def write_summary(path, summary):
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(SUMMARY_COLUMNS)
    for s in summary:
        line = formatted(s)
        w.writerow([cell(line[c]) for c in SUMMARY_COLUMNS])
    write_atomic(path, out.getvalue())


def in_band(s, summary):
    """The table's word for a line: campaigns are shown, not judged."""
    if s["mode"] != "fresh":
        return "not judged"
    v = relative_verdict(s, summary) if verdict(s) == "unbanded" else verdict(s)
    if v is None or v == "unbanded":
        return "no average" if s["player"] == "novice" else "-"
    return {"inside": "yes", "outside": "NO", "undecided": "too few runs"}[v]


def table(summary):
    """The summary with each level's band; the step, the same on every line, goes above it."""
    heads = [c for c in SUMMARY_COLUMNS if c != "fps"] + ["band", "in_band"]
    lines = [dict(formatted(s), band=band_text(s["player"], s["level"], s["kind"]),
                  in_band=in_band(s, summary)) for s in summary]
    widths = {h: max([len(h)] + [len(l[h]) for l in lines]) for h in heads}
    fps = summary[0]["fps"] if summary else DEFAULT_FPS
    rows = ["each run at %d fps (a fixed step of 1/%d s)" % (fps, fps)]
    rows += ["  ".join(h.rjust(widths[h]) for h in heads)]
    rows += ["  ".join(l[h].rjust(widths[h]) for h in heads) for l in lines]
    return "\n".join(rows)


# The plot's colours: a bar's colour tells its level's kind (lighter for a campaign's first
# attempts), its band is the span behind it.
ORDINARY_COLOUR = "#3182bd"
BOSS_COLOUR = "#e6550d"
CAMPAIGN_ORDINARY_COLOUR = "#9ecae1"
CAMPAIGN_BOSS_COLOUR = "#fdae6b"
BAND_COLOUR = "#a1d99b"
AVERAGE_MARK_COLOUR = "#756bb1"
OUTSIDE_COLOUR = "#de2d26"
PLOT_DPI = 110
BAR_WIDTH = 0.36  # two bars a level: fresh left, campaign right


def plot_title(meta):
    game = meta.get("game_sha256")
    return "Autopilot win rate per level and player, 95 %% intervals: %d runs each%s\nseed " \
        "base %d, game %s" % (meta["runs"], " and as many campaigns" if meta.get("campaign")
                              else "", meta["seed_base"], game[:12] if game else "unknown")


def bar_place(i, mode):
    """A bar's centre: the fresh bar left of the level's place, the campaign's right."""
    return i - BAR_WIDTH / 2 if mode == "fresh" else i + BAR_WIDTH / 2


def panel_band(s, summary):
    """The span a panel draws behind a level: its band, novice's up to average's rate (its
    upper mark), or None."""
    b = band(s["player"], s["level"], s["kind"])
    if b is None and s["player"] == "novice":
        avg = average_rate(summary, s["level"])
        return None if avg is None else (0.0, avg)
    return b


def figure(summary, title):
    """The plot as a matplotlib figure: one panel per player kind, each level's win rate as a
    bar (fresh stores, and beside it a campaign's first attempts) with its interval as an
    error bar, over its band drawn as a shaded span behind it. Returns (figure, {player:
    axes}), or None when matplotlib is missing."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib.patches import Patch
    except ImportError:
        return None
    players = [p for p in PLAYERS if any(s["player"] == p for s in summary)]
    campaign = any(s["mode"] == "campaign" for s in summary)
    levels = sorted({s["level"] for s in summary})
    count = len(levels)
    fig, axes = plt.subplots(len(players), 1, squeeze=False, dpi=PLOT_DPI,
                             figsize=(max(6, 0.9 * count + 2), 3.6 * len(players)))
    axes = {p: row[0] for p, row in zip(players, axes)}
    for player, ax in axes.items():
        for s in summary:
            if s["player"] != player:
                continue
            i = levels.index(s["level"])
            boss = s["kind"] == "boss"
            if s["mode"] == "fresh":
                span = panel_band(s, summary)
                if span is not None:
                    ax.axhspan(span[0] * 100, span[1] * 100, xmin=(i + 0.6 - 0.45) / (count + 0.2),
                               xmax=(i + 0.6 + 0.45) / (count + 0.2), color=BAND_COLOUR, lw=0,
                               zorder=0)
                if player == "novice" and span is not None and s["level"] > 1:
                    ax.hlines(span[1] * 100, i - 0.45, i + 0.45, colors=AVERAGE_MARK_COLOUR,
                              linewidth=2, zorder=1)
                out = verdict(s) == "outside" or relative_verdict(s, summary) == "outside"
                colour = BOSS_COLOUR if boss else ORDINARY_COLOUR
            else:
                out = False
                colour = CAMPAIGN_BOSS_COLOUR if boss else CAMPAIGN_ORDINARY_COLOUR
            if not s["runs"]:
                continue
            x = bar_place(i, s["mode"]) if campaign else i
            ax.bar(x, s["win_rate"] * 100, width=BAR_WIDTH if campaign else 0.6, zorder=2,
                   color=colour, edgecolor=OUTSIDE_COLOUR if out else "none",
                   linewidth=2.5 if out else 0)
            ax.errorbar(x, s["win_rate"] * 100,
                        yerr=[[(s["win_rate"] - s["win_rate_lo"]) * 100],
                              [(s["win_rate_hi"] - s["win_rate"]) * 100]],
                        fmt="none", ecolor="black", elinewidth=1.2, capsize=3, zorder=3)
            ax.text(x, s["win_rate_hi"] * 100 + 1.5, "%d/%d" % (s["wins"], s["runs"]),
                    ha="center", fontsize=6 if campaign else 8, zorder=4)
        kinds = {s["level"]: s["kind"] for s in summary}
        ax.set_xticks(range(count))
        ax.set_xticklabels(["%d%s" % (lv, "\nboss" if kinds[lv] == "boss" else "")
                            for lv in levels])
        ax.set_xlim(-0.6, count - 0.4)
        ax.set_ylim(0, 112)
        ax.set_xlabel("level")
        ax.set_ylabel("win rate (%)")
        ax.set_title("%s player" % player, fontsize=9)
        handles = [Patch(color=BAND_COLOUR, label="target band"),
                   Patch(color=ORDINARY_COLOUR, label="ordinary level"),
                   Patch(color=BOSS_COLOUR, label="boss level")]
        if campaign:
            handles += [Patch(color=CAMPAIGN_ORDINARY_COLOUR, label="campaign, 1st attempt"),
                        Patch(color=CAMPAIGN_BOSS_COLOUR, label="campaign boss, 1st attempt")]
        if player == "novice":
            handles.append(Patch(color=AVERAGE_MARK_COLOUR, label="average's rate"))
        handles.append(Patch(facecolor="white", edgecolor=OUTSIDE_COLOUR, linewidth=2.5,
                             label="outside band"))
        ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.01, 1.0), fontsize=7,
                  frameon=False)
    fig.suptitle(title, fontsize=9)
    fig.tight_layout()
    return fig, axes


def plot(path, summary, title):
    """Writes the figure as a PNG; False when matplotlib is missing."""
    made = figure(summary, title)
    if made is None:
        return False
    fig, _ = made
    import matplotlib.pyplot as plt
    png = io.BytesIO()
    fig.savefig(png, format="png", dpi=PLOT_DPI)
    plt.close(fig)
    write_atomic(path, png.getvalue())
    return True


def report(meta, rows, out, check):
    """Writes balance.csv and balance.png into out, prints the table; returns the exit code."""
    summary = summarise(meta, rows)
    write_summary(os.path.join(out, "balance.csv"), summary)
    png = os.path.join(out, "balance.png")
    if not plot(png, summary, plot_title(meta)):
        print("balance: no plot: Python's matplotlib is missing (Debian package "
              "python3-matplotlib, which tools/balance installs); wrote the CSV only", file=sys.stderr)
        png = None
    print(table(summary))
    print("report: %s%s" % (os.path.join(out, "balance.csv"), " and " + png if png else ""))
    problems, notes = band_problems(summary)
    lines, overall = summary_checks(summary)
    if lines:
        print("average's checks across levels (fresh stores, point rates):\n  "
              + "\n  ".join(lines))
    if meta["campaign"]:
        print("campaign lines are first attempts (every attempt in `attempts`), shown and "
              "not judged")
    problems += overall
    if check and notes:
        print("balance check: too few runs to decide:\n  " + "\n  ".join(notes))
    if check and problems:
        print("balance check failed:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 3
    if check:
        print("balance check: no level's interval lies outside its band, and average's checks "
              "across levels hold"
              + ("" if notes else "; every level is in its band"))
    return 0


# ---------------------------------------------------------------------------------------------
# Outputs

def game_data_dir():
    """The game's data dir when it is given none (DefaultDataDir): the player's own store."""
    xdg = os.environ.get("XDG_DATA_HOME", "")
    if xdg.startswith("/"):
        return os.path.join(xdg, "frontmarch")
    home = os.environ.get("HOME", "")
    if home:
        return os.path.join(home, ".local", "share", "frontmarch")
    return os.path.abspath("frontmarch-data")


def identity(path):
    try:
        st = os.stat(path)
    except (OSError, ValueError):
        return None
    return st.st_dev, st.st_ino


def inside(path, folder):
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def store_family(name):
    """The store and every file SQLite keeps beside it (-wal, -shm, -journal), and the
    analytics log, in a data dir."""
    return name.startswith("settings.db") or name == "analytics.jsonl"


class Guard:
    """What the tool's outputs never land on, after following every link (a dangling one too):
    the game's store family, any file of the content folder (compared as files, so a hard link
    counts), the game, the files being read, and one another."""

    def __init__(self, content_dirs, inputs):
        self.store = os.path.realpath(game_data_dir())
        self.folders = [(os.path.realpath(d), "inside the content folder %s" % d)
                        for d in content_dirs]
        self.files = {}  # identity -> what it is
        try:
            names = [f for f in os.listdir(self.store) if store_family(f)]
        except OSError:
            names = []
        for f in names:
            self.add(os.path.join(self.store, f), "the game's store file %s"
                     % os.path.join(self.store, f))
        for d in content_dirs:
            for top, _, names in os.walk(d):
                for f in names:
                    self.add(os.path.join(top, f), "the content file %s" % os.path.join(top, f))
        for path, what in inputs:
            self.add(path, what)

    def add(self, path, what):
        ident = identity(path)
        if ident:
            self.files.setdefault(ident, what)

    def check(self, outputs):
        """Fails naming the first output that would land on a guarded file or another output,
        or that is a folder or other non-file."""
        seen = []
        for path in outputs:
            real, ident = os.path.realpath(path), identity(path)
            why = None
            if os.path.dirname(real) == self.store and store_family(os.path.basename(real)):
                why = "is the game's store family (%s)" % real
            for folder, what in self.folders:
                if why is None and inside(real, folder):
                    why = "is %s" % what
            if why is None and ident in self.files:
                why = "is %s" % self.files[ident]
            for other, oreal, oident in seen:
                if why is None and (real == oreal or (ident and ident == oident)):
                    why = "is the same file as %s, another output" % other
            if why is None and os.path.isdir(path):
                why = "is a folder"
            if why is None and os.path.exists(path) and not os.path.isfile(path):
                why = "is not a regular file"
            if why:
                raise Failure("%s %s: refused as an output" % (path, why))
            seen.append((path, real, ident))


def out_folder(path, guard, names):
    """Makes the output folder for the files `names`, refusing what cannot be one and outputs
    that `guard` refuses; before any run is played."""
    if not path:
        raise Failure("--out '': expected a folder")
    real = os.path.realpath(path)
    if inside(real, "/proc") or inside(real, "/sys"):
        raise Failure("--out %s: is in the kernel's %s, not a folder for files"
                      % (path, "/proc" if inside(real, "/proc") else "/sys"))
    if os.path.lexists(path) and not os.path.isdir(path):
        raise Failure("--out %s: not a folder" % path)
    guard.check([os.path.join(path, name) for name in names])
    try:
        os.makedirs(path, exist_ok=True)
        fd, probe = tempfile.mkstemp(prefix=".balance-probe-", dir=path)
        os.close(fd)
        os.unlink(probe)
    except OSError as e:
        raise Failure("--out %s: cannot write files in it: %s" % (path, e.strerror or e))


# ---------------------------------------------------------------------------------------------
# Command line

class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        raise Failure(message)


def positive(name, lo=1, hi=None):
    def parse(text):
        value = whole(text, lo, SEED_MAX if hi is None else hi)
        if value is None:
            raise argparse.ArgumentTypeError(
                "%s %r: expected a whole number %s" % (name, text, "from %d to %d" % (lo, hi)
                                                       if hi is not None else "of at least %d" % lo))
        return value
    return parse


def seconds(text):
    """A time in seconds: ASCII digits with an optional fraction, above 0."""
    if not re.fullmatch(r"[0-9]{1,8}(\.[0-9]{1,3})?", text) or not 0 < float(text) <= MAX_TIMEOUT:
        raise argparse.ArgumentTypeError("--run-timeout %r: expected seconds above 0 and at most "
                                         "%d, e.g. 120 or 0.5" % (text, MAX_TIMEOUT))
    return float(text)


def default_timeout(frames):
    """A run that has not ended this long after its start is taken as hung: a minute, and 10 ms
    per frame of the cap (the headless game steps far faster than 100 frames a second)."""
    return 60 + frames / 100


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def simulate_args(argv):
    p = Parser(prog="tools/balance", description="Plays every level of the level list many "
               "times with each autopilot player kind and reports win rates against each "
               "kind's target bands (README, Balance). "
               "Merge shard outputs with: tools/balance merge DIR... [--out DIR] [--check]")
    p.add_argument("--runs", type=positive("--runs", 1, MAX_RUNS), default=50,
                   help="runs per level (50, at most %d)" % MAX_RUNS)
    p.add_argument("--jobs", type=positive("--jobs", 1, MAX_JOBS), default=min(cores(), MAX_JOBS),
                   help="games played at once (the core count, %d)" % cores())
    p.add_argument("--levels", help="levels to play, e.g. 1,4,7-9 (all)")
    p.add_argument("--seed-base", type=positive("--seed-base", 0, SEED_MAX), default=1,
                   help="run R of a level plays seed SEED_BASE+R-1 (1)")
    p.add_argument("--frames", type=positive("--frames", 1, MAX_FRAMES), default=15000,
                   help="frame cap of a run; a run that reaches it is a loss, counted as "
                   "unfinished (15000)")
    p.add_argument("--fps", type=positive("--fps", 1, 1000), default=DEFAULT_FPS,
                   help="the game's --fps for every run: a fixed step of 1/N s (%d)" % DEFAULT_FPS)
    p.add_argument("--game", help="the game binary (default build/release/frontmarch, built "
                   "first with the release preset as ./play does)")
    p.add_argument("--content-dir", help="content folder for the level list and the game "
                   "(the content the game loads: the one compiled into --game, this checkout's "
                   "for the default game)")
    p.add_argument("--out", default=DEFAULT_OUT, help="folder for runs.csv, balance.csv and "
                   "balance.png (build/balance)")
    p.add_argument("--shard", help="play only slice K of N of the (level, seed) list and write "
                   "runs-K-of-N.csv; join the slices with the merge command")
    p.add_argument("--run-timeout", type=seconds, metavar="S", help="a run still going S seconds "
                   "after its start is killed and counted as unfinished (60 + CAP/100)")
    p.add_argument("--resume", action="store_true", help="play only the runs missing from the "
                   "per-run file in --out, made with the same options")
    p.add_argument("--player", default=",".join(PLAYERS), metavar="KINDS",
                   help="the autopilot's player kinds to play, a comma list of %s (all)"
                   % ",".join(PLAYERS))
    p.add_argument("--campaign", action="store_true", help="also play, per seed and player, "
                   "one save through levels 1..N in order, a lost level tried up to %d times"
                   % CAMPAIGN_ATTEMPTS)
    p.add_argument("--check", action="store_true", help="exit 3 when a fresh-store level's 95 %% "
                   "interval lies wholly outside its band or average's checks across levels fail")
    a = p.parse_args(argv)
    if a.shard and a.check:
        raise Failure("--check needs the whole simulation: use it on the merge command")
    return a


def merge_args(argv):
    p = Parser(prog="tools/balance merge", description="Joins the per-run files of shards "
               "(runs-K-of-N.csv in each DIR) into one report, as one unsharded run makes.")
    p.add_argument("dirs", nargs="+", metavar="DIR")
    p.add_argument("--out", help="folder for balance.csv and balance.png (the first DIR)")
    p.add_argument("--check", action="store_true", help="exit 3 when a level is outside its band")
    return p.parse_args(argv)


def build_game():
    """The default game is built as ./play builds it (tools/deps.sh's fm_build_game)."""
    code = subprocess.run(["bash", "-c", ". tools/deps.sh && fm_build_game"], cwd=ROOT,
                          stdout=sys.stderr).returncode
    if code != 0:
        raise Failure("building the game failed (exit %d)" % code)


class Interrupted(Exception):
    """Ctrl-C: the message says what was kept."""


def simulate(argv):
    a = simulate_args(argv)
    started = time.monotonic()
    game = os.path.abspath(a.game or DEFAULT_GAME)
    if a.game is not None and (not os.path.isfile(game) or not os.access(game, os.X_OK)):
        raise Failure("--game %s: not an executable file" % game)
    # The level list comes from the content the game plays: the default game is built from
    # this checkout's content/, another loads its own built-in folder.
    if a.content_dir:
        content = os.path.abspath(a.content_dir)
    elif a.game is not None:
        content = game_content(game)
    else:
        content = os.path.join(ROOT, "content")
    k, n = parse_shard(a.shard) if a.shard else (1, 1)
    players = parse_players(a.player)
    span = a.runs * (CAMPAIGN_ATTEMPTS if a.campaign else 1)
    if a.seed_base + span - 1 > SEED_MAX:
        raise Failure("--seed-base %d with --runs %d%s: the last run's seed %d is past the game's "
                      "largest seed %d" % (a.seed_base, a.runs, " and --campaign's retries"
                                           if a.campaign else "", a.seed_base + span - 1,
                                           SEED_MAX))
    runs_file = os.path.join(a.out, runs_name(k, n))
    out_folder(a.out, Guard([content], [(game, "the game %s" % game)]),
               [runs_name(k, n)] + ([] if n > 1 else ["balance.csv", "balance.png"]))
    kinds = level_kinds(content)
    levels = parse_levels(a.levels, len(kinds)) if a.levels is not None else sorted(kinds)
    if a.campaign and levels != list(range(1, len(levels) + 1)):
        raise Failure("--campaign plays levels 1 to N in order: --levels %s does not start at 1 "
                      "or leaves levels out" % a.levels)
    if len(levels) * a.runs * len(players) * (1 + a.campaign * CAMPAIGN_ATTEMPTS) \
            > MAX_TOTAL_RUNS:
        raise Failure("--runs %d of %d levels: more than %d runs in one simulation"
                      % (a.runs, len(levels), MAX_TOTAL_RUNS))
    if a.game is None:
        build_game()
    if not os.path.isfile(game) or not os.access(game, os.X_OK):
        raise Failure("--game %s: not an executable file" % game)
    items = shard_of(plan(levels, a.runs, a.seed_base, players, a.campaign), k, n)
    meta = {"levels": [[level, kinds[level]] for level in levels], "runs": a.runs,
            "seed_base": a.seed_base, "frames": a.frames, "fps": a.fps, "shard": [k, n],
            "players": players, "campaign": a.campaign,
            "game_sha256": file_sha256(game, "game"), "content_sha256": content_sha256(content)}
    kept = []
    if a.resume:
        if not os.path.lexists(runs_file):
            raise Failure("--resume: no %s to resume" % runs_file)
        old, kept = read_runs(runs_file, resuming=True)
        played = hash_difference(meta, old)
        if played:
            raise Failure("--resume: %s was played with other %s than this run's: runs of "
                          "different builds are not one simulation" % (runs_file, played))
        if old != meta:
            diff = sorted(f for f in META_KEYS if old.get(f) != meta.get(f))
            raise Failure("--resume: %s is of another simulation (it differs in: %s); give the "
                          "options it was played with" % (runs_file, ", ".join(diff)))
        kept, missing = shard_rows(runs_file, meta, kept, resuming=True)
        items = [x for x in items if x[:4] in missing]
        print("resuming %s: %d runs kept, %d to play" % (runs_file, len(kept), len(items)))
    jobs = max(1, min(a.jobs, len(items)))
    timeout = a.run_timeout or default_timeout(a.frames)
    kept_file = RunsFile(runs_file, meta, kept)
    try:
        with tempfile.TemporaryDirectory(prefix="frontmarch-balance-") as work:
            progress = Progress([progress_key(x) for x in items])
            runs = Runs(game, a.content_dir and content, a.frames, a.fps, work, timeout,
                        kept_file.add, progress.note, a.runs)
            runs.play_all(items, kinds, jobs, progress, levels)
    except KeyboardInterrupt:
        os.close(kept_file.fd)
        raise Interrupted("interrupted; %s keeps the %d finished runs, and --resume with the "
                          "same options plays the rest" % (runs_file, len(kept_file.rows)))
    except BaseException:
        os.close(kept_file.fd)
        raise
    kept_file.close()
    rows = kept_file.rows
    wall = time.monotonic() - started
    print("%d %s in %s wall time on %d cores (of %d)"
          % (len(items), "runs and campaigns" if a.campaign else "runs", "%.1f s" % wall if wall < 60 else clock(wall), jobs, cores()))
    print("per-run results: %s" % runs_file)
    if runs.hung:
        print("%d runs hung and were counted as unfinished: %s" % (len(runs.hung), ", ".join(
            "%s level %d seed %d" % x for x in sorted(runs.hung)[:10])
            + (", ..." if len(runs.hung) > 10 else "")))
    if runs.failed:
        for player, level, seed, message in sorted(runs.failed)[:10]:
            print("balance: %s level %d seed %d: %s" % (player, level, seed, message.rstrip()),
                  file=sys.stderr)
        raise Failure("%d of %d runs failed (%s); %s keeps the %d finished runs, and --resume "
                      "with the same options plays the rest" % (
                          len(runs.failed), len(items), ", ".join(
                              "%s level %d seed %d" % (p, l, sd)
                              for p, l, sd, _ in sorted(runs.failed)[:5])
                          + (", ..." if len(runs.failed) > 5 else ""), runs_file, len(rows)))
    if n > 1:
        print("shard %d/%d only; join the shards with: tools/balance merge %s ..." % (k, n, a.out))
        print(table([s for s in summarise(meta, rows) if s["runs"]]))
        return 0
    return report(meta, rows, a.out, a.check)


def merge_main(argv):
    a = merge_args(argv)
    out = a.dirs[0] if a.out is None else a.out
    files = find_run_files(a.dirs)
    guard = Guard([os.path.join(ROOT, "content")],
                  [(f, "the per-run file %s being merged" % f) for f in files])
    meta, rows = merge(files)
    out_folder(out, guard, ["balance.csv", "balance.png"])
    return report(meta, rows, out, a.check)


def main(argv):
    try:
        if argv[:1] == ["merge"]:
            return merge_main(argv[1:])
        if argv[:1] == ["worth"]:
            # The duel mode (tools/worth.py) imports this module: give it this very one, so
            # that its failures are the ones caught here.
            sys.modules.setdefault("balance", sys.modules[__name__])
            import worth
            return worth.worth_main(argv[1:])
        return simulate(argv)
    except Failure as e:
        print("balance: %s" % e, file=sys.stderr)
        return 1
    except OSError as e:  # writing a report: a full disk, a folder taken away
        print("balance: %s" % e, file=sys.stderr)
        return 1
    except Interrupted as e:
        print("\nbalance: %s" % e, file=sys.stderr)
        return 130
    except KeyboardInterrupt:
        print("\nbalance: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
