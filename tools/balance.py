#!/usr/bin/env python3
"""Balance simulator: plays every level of the gameplay scene's level list many times with the
autopilot, headless and in parallel, and reports per level the win rate against its target
band, the mean run time and the units left on each side (README, "Balance").

  tools/balance [--runs N] [--jobs N] [--levels 1,4,7-9] [--seed-base S] [--frames CAP]
                [--fps N] [--game PATH] [--content-dir DIR] [--out DIR] [--shard K/N] [--check]
  tools/balance merge DIR... [--out DIR] [--check]

Exit codes: 0 done; 1 bad arguments, a run that failed, or shard files that do not make up one
simulation; 3 --check found levels outside their bands.
"""
import argparse
import concurrent.futures
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_GAME = os.path.join(ROOT, "build", "release", "frontmarch")
DEFAULT_OUT = os.path.join(ROOT, "build", "balance")
GAMEPLAY_SCENE = "Frontmarch_B"  # what Start loads with --samples none

SUMMARY_COLUMNS = ["level", "kind", "runs", "wins", "win_rate", "mean_run_time_s",
                   "mean_player_units_left", "mean_rival_units_left", "unfinished", "fps"]
RUN_COLUMNS = ["level", "kind", "run", "seed", "won", "unfinished", "run_time_s",
               "player_units_left", "rival_units_left", "fps"]
DEFAULT_FPS = 60  # the game's own default step
RUNS_MAGIC = "# frontmarch balance runs "


class Failure(Exception):
    """Ends the tool with a message and exit 1."""


# ---------------------------------------------------------------------------------------------
# Levels and their target bands

def band(level, kind):
    """The win-rate band (inclusive) a level should land in."""
    if level == 1:
        return 0.95, 1.0
    return (0.40, 0.70) if kind == "boss" else (0.60, 0.90)


def band_text(level, kind):
    lo, hi = band(level, kind)
    return "at least %d %%" % round(lo * 100) if hi >= 1 else "%d-%d %%" % (lo * 100, hi * 100)


def band_problems(summary):
    """Messages for the levels outside their band, and for any level after 3 at 0 % or 100 %."""
    problems = []
    for s in summary:
        level, kind, rate = s["level"], s["kind"], s["win_rate"]
        lo, hi = band(level, kind)
        if not lo - 1e-9 <= rate <= hi + 1e-9:
            problems.append("level %d (%s): win rate %.1f %% is outside its band, %s"
                            % (level, kind, rate * 100, band_text(level, kind)))
        if level > 3 and rate in (0.0, 1.0):
            problems.append("level %d (%s): win rate %d %%; no level after 3 may be always won "
                            "or always lost" % (level, kind, rate * 100))
    return problems


def read_json(path, what):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise Failure("%s %s: %s" % (what, path, e))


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
# Arguments

def parse_levels(spec, count):
    """"1,4,7-9" -> [1, 4, 7, 8, 9], each within 1..count."""
    levels = set()
    for part in spec.split(","):
        part = part.strip()
        lo, sep, hi = part.partition("-")
        if not lo.isdigit() or (sep and not hi.isdigit()):
            raise Failure("--levels %r: expected numbers and ranges like 1,4,7-9" % spec)
        lo, hi = int(lo), int(hi) if sep else int(lo)
        if lo > hi:
            raise Failure("--levels %r: the range %s goes backwards" % (spec, part))
        if lo < 1 or hi > count:
            raise Failure("--levels %r: the level list has levels 1 to %d" % (spec, count))
        levels.update(range(lo, hi + 1))
    return sorted(levels)


def parse_shard(spec):
    k, sep, n = spec.partition("/")
    if not sep or not k.isdigit() or not n.isdigit() or not 1 <= int(k) <= int(n):
        raise Failure("--shard %r: expected K/N with 1 <= K <= N, e.g. 2/8" % spec)
    return int(k), int(n)


def plan(levels, runs, seed_base):
    """Every (level, run, seed) of a simulation, in a fixed order. Run r of a level plays seed
    seed_base + r - 1 whatever other levels are chosen, so a level's runs repeat exactly."""
    return [(level, run, seed_base + run - 1) for level in levels for run in range(1, runs + 1)]


def shard_of(items, k, n):
    """The K-th of N slices: every N-th item from the K-th, so each slice gets a mix of levels
    and the slices differ in size by at most one."""
    return items[k - 1::n]


# ---------------------------------------------------------------------------------------------
# Playing

class Runs:
    """Plays runs of the game in parallel and stops every process it started when one fails."""

    def __init__(self, game, content_dir, frames, fps, workdir):
        self.game, self.content_dir, self.frames, self.workdir = game, content_dir, frames, workdir
        self.fps = fps
        self.lock = threading.Lock()
        self.live = set()
        self.stopping = False
        self.scripts = {}

    def write_script(self, level):
        """The start script: Start's scene reads the level after the script's first step."""
        path = os.path.join(self.workdir, "start-%d.json" % level)
        with open(path, "w") as f:
            json.dump([{"store": {"level": level}}, {"autopilot": True}], f)
        self.scripts[level] = path

    def play(self, level, kind, run, seed):
        data = tempfile.mkdtemp(prefix="level%d-seed%d-" % (level, seed), dir=self.workdir)
        cmd = [self.game, "--headless", "--scene", "Start", "--samples", "none",
               "--seed", str(seed), "--data-dir", data, "--script", self.scripts[level],
               "--frames", str(self.frames), "--fps", str(self.fps), "--trace", "-"]
        if self.content_dir:
            cmd += ["--content-dir", self.content_dir]
        where = "level %d seed %d" % (level, seed)
        with tempfile.TemporaryFile("w+", dir=self.workdir) as err:
            try:
                proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=err, text=True)
            except OSError as e:
                raise Failure("%s: cannot start %s: %s" % (where, self.game, e))
            with self.lock:
                if self.stopping:
                    proc.kill()
                self.live.add(proc)
            try:
                started, row = self.read_trace(proc.stdout, level, where)
                if row is not None:
                    proc.kill()  # the autopilot would go on to the next level
                code = proc.wait()
                if row is None and code != 0:
                    err.seek(0)
                    tail = "".join(err.readlines()[-15:])
                    raise Failure("%s: the game exited %d before the level finished:\n%s"
                                  % (where, code, tail))
                if row is None and not started:
                    raise Failure("%s: the trace ended without a level_started report" % where)
                if row is None:  # the frame cap came first: a loss, counted apart
                    row = {"won": False, "unfinished": True, "run_time_s": None,
                           "player_units_left": None, "rival_units_left": None}
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
                proc.stdout.close()
                with self.lock:
                    self.live.discard(proc)
        shutil.rmtree(data, ignore_errors=True)
        row.update(level=level, kind=kind, run=run, seed=seed, fps=self.fps)
        return row

    @staticmethod
    def read_trace(stream, level, where):
        """Reads the trace up to the first level_finished of `level` and the rest of that frame.
        Returns (whether the level started, the run's result or None if it never finished)."""
        started = finished = armies = None
        for n, line in enumerate(stream, 1):
            try:
                ev = json.loads(line)
                frame, kind = ev["frame"], ev["ev"]
            except (ValueError, KeyError, TypeError):
                raise Failure("%s: trace line %d is not a trace event: %r" % (where, n, line[:200]))
            if finished is not None and frame > finished["frame"]:
                break
            if kind == "armies":
                armies = ev
            elif kind == "report" and ev.get("kind") == "level_started" and started is None:
                if ev.get("level") != level:
                    raise Failure("%s: the game started level %s; the store step did not take"
                                  % (where, ev.get("level")))
                started = ev
            elif kind == "report" and ev.get("kind") == "level_finished" and started and not finished:
                finished = ev
        if finished is None:
            return started is not None, None
        return True, {"won": finished.get("won") is True, "unfinished": False,
                      "run_time_s": round(finished["t"] - started["t"], 6),
                      "player_units_left": armies["player"] if armies else None,
                      "rival_units_left": armies["rival"] if armies else None}

    def stop(self):
        with self.lock:
            self.stopping = True
            for proc in self.live:
                proc.kill()

    def play_all(self, items, kinds, jobs, progress):
        for level in sorted({level for level, _, _ in items}):
            self.write_script(level)
        rows = []
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
        try:
            futures = [pool.submit(self.play, level, kinds[level], run, seed)
                       for level, run, seed in items]
            for f in concurrent.futures.as_completed(futures):
                rows.append(f.result())
                progress.advance()
        except BaseException:
            self.stop()
            pool.shutdown(wait=True, cancel_futures=True)
            raise
        pool.shutdown()
        return sorted(rows, key=lambda r: (r["level"], r["run"]))


class Progress:
    """Runs done of the total, elapsed time and ETA on stderr: one line redrawn with \\r on a
    terminal, otherwise a line at every tenth of the way (and at most every 30 s between)."""

    def __init__(self, total, stream=sys.stderr):
        self.total, self.done, self.stream = total, 0, stream
        self.start = self.last_line = time.monotonic()
        self.tty = stream.isatty()
        self.next_tenth = 1
        self.width = 0
        self.show()

    def advance(self):
        self.done += 1
        self.show()

    def text(self):
        elapsed = time.monotonic() - self.start
        eta = "--:--" if self.done == 0 else clock(elapsed / self.done * (self.total - self.done))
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


def cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(value)


def write_atomic(path, text):
    """A killed job leaves either the whole file or none."""
    tmp = path + ".part"
    with open(tmp, "w", newline="") as f:
        f.write(text)
    os.replace(tmp, path)


def write_runs(path, meta, rows):
    out = io.StringIO()
    out.write(RUNS_MAGIC + json.dumps(meta, sort_keys=True) + "\n")
    w = csv.writer(out, lineterminator="\n")
    w.writerow(RUN_COLUMNS)
    for r in rows:
        w.writerow([cell(r[c]) for c in RUN_COLUMNS])
    write_atomic(path, out.getvalue())


def read_runs(path):
    try:
        with open(path, newline="") as f:
            first = f.readline()
            if not first.startswith(RUNS_MAGIC):
                raise Failure("%s: not a per-run file of tools/balance" % path)
            meta = json.loads(first[len(RUNS_MAGIC):])
            reader = csv.DictReader(f)
            if reader.fieldnames != RUN_COLUMNS:
                raise Failure("%s: columns %s, expected %s" % (path, reader.fieldnames, RUN_COLUMNS))
            rows = []
            for n, r in enumerate(reader, 3):
                try:
                    rows.append({
                        "level": int(r["level"]), "kind": r["kind"], "run": int(r["run"]),
                        "seed": int(r["seed"]), "won": r["won"] == "1",
                        "unfinished": r["unfinished"] == "1",
                        "run_time_s": float(r["run_time_s"]) if r["run_time_s"] else None,
                        "player_units_left": int(r["player_units_left"]) if r["player_units_left"] else None,
                        "rival_units_left": int(r["rival_units_left"]) if r["rival_units_left"] else None,
                        "fps": int(r["fps"])})
                except (TypeError, ValueError) as e:
                    raise Failure("%s: line %d: %s" % (path, n, e))
                if rows[-1]["fps"] != meta.get("fps"):
                    raise Failure("%s: line %d was played at %d fps, the file's simulation at %s"
                                  % (path, n, rows[-1]["fps"], meta.get("fps")))
    except OSError as e:
        raise Failure("%s: %s" % (path, e))
    except ValueError as e:
        raise Failure("%s: the first line does not describe the simulation: %s" % (path, e))
    return meta, rows


def simulation(meta):
    """What must agree between shards of one simulation."""
    return {k: v for k, v in meta.items() if k != "shard"}


def merge(files):
    """Joins shard files into the rows of one simulation; fails naming what is missing or given
    twice."""
    if not files:
        raise Failure("no per-run files to merge")
    shards = {}
    first_meta = None
    for path in files:
        meta, rows = read_runs(path)
        if first_meta is None:
            first_path, first_meta = path, meta
        if meta.get("fps") != first_meta.get("fps"):
            # Another step is another simulation: the physics and every timer differ.
            raise Failure("%s was played at %s fps and %s at %s fps: runs at different steps "
                          "are not one simulation and are not merged"
                          % (first_path, first_meta.get("fps"), path, meta.get("fps")))
        if simulation(meta) != simulation(first_meta) or meta["shard"][1] != first_meta["shard"][1]:
            diff = sorted(k for k in set(meta) | set(first_meta)
                          if k != "shard" and meta.get(k) != first_meta.get(k)) or ["shard count"]
            raise Failure("%s and %s belong to different simulations (they differ in: %s)"
                          % (first_path, path, ", ".join(diff)))
        k, n = meta["shard"]
        if k in shards:
            raise Failure("shard %d/%d is given twice: %s and %s" % (k, n, shards[k][0], path))
        shards[k] = (path, rows)
    n = first_meta["shard"][1]
    missing = [k for k in range(1, n + 1) if k not in shards]
    if missing:
        raise Failure("shard%s %s of %d missing (%s)" % (
            "s" if len(missing) > 1 else "", ",".join(map(str, missing)), n,
            ", ".join(runs_name(k, n) for k in missing)))
    levels = [level for level, _ in first_meta["levels"]]
    items = plan(levels, first_meta["runs"], first_meta["seed_base"])
    all_rows = []
    for k in range(1, n + 1):
        path, rows = shards[k]
        want = {(level, run): seed for level, run, seed in shard_of(items, k, n)}
        seen = set()
        for r in rows:
            key = (r["level"], r["run"])
            if key in seen:
                raise Failure("%s: level %d run %d is in it twice" % (path, *key))
            if want.get(key) != r["seed"]:
                raise Failure("%s: level %d run %d seed %d is not one of shard %d/%d's runs"
                              % (path, r["level"], r["run"], r["seed"], k, n))
            seen.add(key)
        lacking = sorted(set(want) - seen)
        if lacking:
            raise Failure("%s: shard %d/%d lacks %d of its %d runs (%s)" % (
                path, k, n, len(lacking), len(want),
                ", ".join("level %d run %d" % x for x in lacking[:5]) + (", ..." if len(lacking) > 5 else "")))
        all_rows += rows
    return first_meta, sorted(all_rows, key=lambda r: (r["level"], r["run"]))


def find_run_files(dirs):
    files = []
    for d in dirs:
        if not os.path.isdir(d):
            raise Failure("%s: not a folder" % d)
        found = sorted(os.path.join(d, f) for f in os.listdir(d)
                       if f == "runs.csv" or (f.startswith("runs-") and f.endswith(".csv")))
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
    """One line per level. Run time and units left are means over the runs that finished."""
    summary = []
    for level, kind in meta["levels"]:
        mine = [r for r in rows if r["level"] == level]
        done = [r for r in mine if not r["unfinished"]]
        wins = sum(r["won"] for r in mine)
        summary.append({
            "level": level, "kind": kind, "runs": len(mine), "wins": wins,
            "win_rate": wins / len(mine) if mine else 0.0,
            "mean_run_time_s": mean(r["run_time_s"] for r in done),
            "mean_player_units_left": mean(r["player_units_left"] for r in done),
            "mean_rival_units_left": mean(r["rival_units_left"] for r in done),
            "unfinished": sum(r["unfinished"] for r in mine), "fps": meta["fps"]})
    return summary


def formatted(s):
    """A summary line as the CSV and the table show it."""
    two = lambda v: "" if v is None else "%.2f" % v
    return {"level": str(s["level"]), "kind": s["kind"], "runs": str(s["runs"]),
            "wins": str(s["wins"]), "win_rate": "%.3f" % s["win_rate"],
            "mean_run_time_s": two(s["mean_run_time_s"]),
            "mean_player_units_left": two(s["mean_player_units_left"]),
            "mean_rival_units_left": two(s["mean_rival_units_left"]),
            "unfinished": str(s["unfinished"]), "fps": str(s["fps"])}


def write_summary(path, summary):
    out = io.StringIO()
    w = csv.DictWriter(out, SUMMARY_COLUMNS, lineterminator="\n")
    w.writeheader()
    for s in summary:
        w.writerow(formatted(s))
    write_atomic(path, out.getvalue())


def in_band(s):
    lo, hi = band(s["level"], s["kind"])
    return lo - 1e-9 <= s["win_rate"] <= hi + 1e-9


def table(summary):
    """The summary with each level's band; the step, the same on every line, goes above it."""
    heads = [c for c in SUMMARY_COLUMNS if c != "fps"] + ["band", "in_band"]
    lines = [dict(formatted(s), band=band_text(s["level"], s["kind"]),
                  in_band="yes" if in_band(s) else "NO") for s in summary]
    widths = {h: max([len(h)] + [len(l[h]) for l in lines]) for h in heads}
    fps = summary[0]["fps"] if summary else DEFAULT_FPS
    rows = ["each run at %d fps (a fixed step of 1/%d s)" % (fps, fps)]
    rows += ["  ".join(h.rjust(widths[h]) for h in heads)]
    rows += ["  ".join(l[h].rjust(widths[h]) for h in heads) for l in lines]
    return "\n".join(rows)


def plot(path, summary, runs):
    """Win rate per level as bars over each level's target band; False when matplotlib is
    missing."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib.patches import Patch
    except ImportError:
        return False
    fig, ax = plt.subplots(figsize=(max(6, 0.9 * len(summary) + 2), 4.5))
    for i, s in enumerate(summary):
        lo, hi = band(s["level"], s["kind"])
        ax.fill_between([i - 0.45, i + 0.45], lo * 100, hi * 100, color="#9ecae1", alpha=0.5, lw=0)
        ax.bar(i, s["win_rate"] * 100, width=0.6, color="#31a354" if in_band(s) else "#de2d26")
        ax.text(i, s["win_rate"] * 100 + 1.5, "%d/%d" % (s["wins"], s["runs"]), ha="center",
                fontsize=8)
    ax.set_xticks(range(len(summary)))
    ax.set_xticklabels(["%d%s" % (s["level"], "\nboss" if s["kind"] == "boss" else "")
                        for s in summary])
    ax.set_xlim(-0.6, len(summary) - 0.4)
    ax.set_ylim(0, 108)
    ax.set_xlabel("level")
    ax.set_ylabel("win rate (%)")
    ax.set_title("Autopilot win rate per level (%d runs each)" % runs)
    ax.legend(handles=[Patch(color="#9ecae1", alpha=0.5, label="target band"),
                       Patch(color="#31a354", label="in band"),
                       Patch(color="#de2d26", label="outside band")],
              loc="upper right", fontsize=8, framealpha=0.9)
    fig.tight_layout()
    fig.savefig(path + ".part.png", dpi=110)
    plt.close(fig)
    os.replace(path + ".part.png", path)
    return True


def report(meta, rows, out, check):
    """Writes balance.csv and balance.png into out, prints the table; returns the exit code."""
    summary = summarise(meta, rows)
    os.makedirs(out, exist_ok=True)
    write_summary(os.path.join(out, "balance.csv"), summary)
    png = os.path.join(out, "balance.png")
    if not plot(png, summary, meta["runs"]):
        print("balance: no plot: Python's matplotlib is missing (Debian package "
              "python3-matplotlib, which tools/balance installs); wrote the CSV only", file=sys.stderr)
        png = None
    print(table(summary))
    print("report: %s%s" % (os.path.join(out, "balance.csv"), " and " + png if png else ""))
    problems = band_problems(summary)
    if check and problems:
        print("balance check failed:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 3
    if check:
        print("balance check: every level is in its band")
    return 0


# ---------------------------------------------------------------------------------------------
# Command line

class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.print_usage(sys.stderr)
        raise Failure(message)


def positive(name, lo=1, hi=None):
    def parse(text):
        if not text.isdigit() or not lo <= int(text) <= (hi if hi is not None else int(text)):
            raise argparse.ArgumentTypeError(
                "%s %r: expected a whole number %s" % (name, text, "from %d to %d" % (lo, hi)
                                                       if hi is not None else "of at least %d" % lo))
        return int(text)
    return parse


def cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def simulate_args(argv):
    p = Parser(prog="tools/balance", description="Plays every level of the level list many "
               "times with the autopilot and reports win rates against their target bands "
               "(level 1 at least 95 %, ordinary levels 60-90 %, boss levels 40-70 %). "
               "Merge shard outputs with: tools/balance merge DIR... [--out DIR] [--check]")
    p.add_argument("--runs", type=positive("--runs"), default=50, help="runs per level (50)")
    p.add_argument("--jobs", type=positive("--jobs"), default=cores(),
                   help="games played at once (the core count, %d)" % cores())
    p.add_argument("--levels", help="levels to play, e.g. 1,4,7-9 (all)")
    p.add_argument("--seed-base", type=positive("--seed-base", 0, 2**64 - 1), default=1,
                   help="run R of a level plays seed SEED_BASE+R-1 (1)")
    p.add_argument("--frames", type=positive("--frames", 1, 100000000), default=15000,
                   help="frame cap of a run; a run that reaches it is a loss, counted as "
                   "unfinished (15000)")
    p.add_argument("--fps", type=positive("--fps", 1, 1000), default=DEFAULT_FPS,
                   help="the game's --fps for every run: a fixed step of 1/N s (%d)" % DEFAULT_FPS)
    p.add_argument("--game", help="the game binary (default build/release/frontmarch, built "
                   "first with the release preset as ./play does)")
    p.add_argument("--content-dir", help="content folder for the level list and the game "
                   "(the repository's content/)")
    p.add_argument("--out", default=DEFAULT_OUT, help="folder for runs.csv, balance.csv and "
                   "balance.png (build/balance)")
    p.add_argument("--shard", help="play only slice K of N of the (level, seed) list and write "
                   "runs-K-of-N.csv; join the slices with the merge command")
    p.add_argument("--check", action="store_true", help="exit 3 when a level is outside its band")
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


def simulate(argv):
    a = simulate_args(argv)
    started = time.monotonic()
    content = os.path.abspath(a.content_dir) if a.content_dir else os.path.join(ROOT, "content")
    kinds = level_kinds(content)
    levels = parse_levels(a.levels, len(kinds)) if a.levels is not None else sorted(kinds)
    k, n = parse_shard(a.shard) if a.shard else (1, 1)
    if a.game is None:
        build_game()
    game = os.path.abspath(a.game or DEFAULT_GAME)
    if not os.path.isfile(game) or not os.access(game, os.X_OK):
        raise Failure("--game %s: not an executable file" % game)
    items = shard_of(plan(levels, a.runs, a.seed_base), k, n)
    meta = {"levels": [[level, kinds[level]] for level in levels], "runs": a.runs,
            "seed_base": a.seed_base, "frames": a.frames, "fps": a.fps, "shard": [k, n]}
    os.makedirs(a.out, exist_ok=True)
    jobs = max(1, min(a.jobs, len(items)))
    with tempfile.TemporaryDirectory(prefix="frontmarch-balance-") as work:
        runs = Runs(game, a.content_dir and content, a.frames, a.fps, work)
        rows = runs.play_all(items, kinds, jobs, Progress(len(items)))
    runs_file = os.path.join(a.out, runs_name(k, n))
    write_runs(runs_file, meta, rows)
    wall = time.monotonic() - started
    print("%d runs in %s wall time on %d cores (of %d)"
          % (len(items), "%.1f s" % wall if wall < 60 else clock(wall), jobs, cores()))
    print("per-run results: %s" % runs_file)
    if n > 1:
        print("shard %d/%d only; join the shards with: tools/balance merge %s ..." % (k, n, a.out))
        print(table([s for s in summarise(meta, rows) if s["runs"]]))
        return 0
    return report(meta, rows, a.out, a.check)


def main(argv):
    try:
        if argv[:1] == ["merge"]:
            a = merge_args(argv[1:])
            meta, rows = merge(find_run_files(a.dirs))
            return report(meta, rows, a.out or a.dirs[0], a.check)
        return simulate(argv)
    except Failure as e:
        print("balance: %s" % e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("\nbalance: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
