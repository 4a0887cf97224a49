#!/usr/bin/env python3
"""The game in a real window (under Xvfb): a scripted drag, then --screenshot. Checks the PNG
shows a scene (not a blank frame) and that the player's runner moved left on screen."""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from trace_events import events, has_event, parse_trace

SKIP = 77


def read_png(path):
    """8-bit RGB or RGBA, not interlaced (what stb_image_write produces): rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and ctype in (2, 6) and interlace == 0, "unsupported PNG"
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        ftype, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            a = cur[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                cur[i] = (cur[i] + a) & 255
            elif ftype == 2:
                cur[i] = (cur[i] + b) & 255
            elif ftype == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif ftype == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(cur[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = cur
    return w, h, rows


def centroid_x(rows, test, top):
    xs = [x for y, row in enumerate(rows) if y >= top for x, p in enumerate(row) if test(p)]
    return (sum(xs) / len(xs), len(xs)) if xs else (None, 0)


def blue(p):  # the player's army and runner
    r, g, b = p
    return b > 170 and r < 110 and g < 150 and b - r > 90


def yellow(p):  # the runner's helmet and flag
    r, g, b = p
    return r > 200 and g > 150 and b < 100 and r > g  # grass has more green than red


def run(a, tmp, name, steps, scene="RenderDemo", extra=(), screen="1280x1024"):
    script = os.path.join(tmp, name + ".json")
    with open(script, "w") as f:
        json.dump(steps, f)
    png = os.path.join(a.out, name + ".png")
    if os.path.exists(png):
        os.remove(png)
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    cmd = ["xvfb-run", "-a", "-s", f"-screen 0 {screen}x24", a.game, "--scene", scene,
           "--samples", "none", "--script", script, "--screenshot", png, "--data-dir", os.path.join(tmp, "data"),
           "--trace", os.path.join(tmp, name + ".trace")] + list(extra)
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=280, env=env)
    if p.returncode != 0:
        fail(f"{name}: exit {p.returncode}\n{p.stdout}\n{p.stderr}")
    if not os.path.exists(png):
        fail(f"{name}: no screenshot written\n{p.stderr}")
    with open(os.path.join(tmp, name + ".trace")) as f:
        return png, parse_trace(f.read())


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def case_screenshot(a, tmp):
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    still_png, _ = run(a, tmp, "still", [{"frames": 40}, {"probe": "Player"}])
    drag_png, ev = run(a, tmp, "drag_left", [
        {"frames": 20}, {"drag": [-400, 0], "frames": 40}, {"frames": 10}, {"probe": "Player"}])
    probe = events(ev, "probe")[0]
    if probe["position"][0] > -2:
        fail(f"the drag did not steer the runner left: {probe}")
    if not has_event(ev, "sound"):
        fail("no sound was traced in the windowed run")

    w, h, still = read_png(still_png)
    if (w, h) != (540, 960):
        fail(f"screenshot is {w}x{h}, expected the default 540x960")
    colours = {p for row in still[::8] for p in row[::8]}
    print(f"distinct colours (every 8th pixel): {len(colours)}")
    if len(colours) < 50:
        fail(f"the frame looks blank: only {len(colours)} colours")
    _, _, dragged = read_png(drag_png)
    # The lower part of the screen: the armies (not the gate panels or the helicopter).
    top = h // 3
    for what, test in (("blue army", blue), ("yellow runner", yellow)):
        x0, n0 = centroid_x(still, test, top)
        x1, n1 = centroid_x(dragged, test, top)
        print(f"{what}: centre x {x0} ({n0} px) still, {x1} ({n1} px) after the drag")
        if n0 < 20 or n1 < 20:
            fail(f"the {what} is not on screen")
        if not x1 < w / 2 or not x1 < x0 - 40:
            fail(f"the {what} should be left of centre and left of where it stood")



def red(p):  # the rival's crowd and runner
    r, g, b = p
    return r > 170 and g < 90 and b < 90


def green_panel(p):  # a gate that grows a crowd
    r, g, b = p
    return g > 140 and r < 140 and b < 150 and g - r > 50 and g - b > 30


def red_panel(p):  # a gate that shrinks one
    r, g, b = p
    return r > 150 and g < 130 and b < 130 and r - g > 60


def case_crowd_screenshots(a, tmp):
    """The crowd run mid-way (both kinds of gate in view, told apart by colour) and at the
    finish, where both crowds stand in the arena."""
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    start = [{"until": "scene:Crowd", "timeout": 2}, {"frames": 1}, {"tap": "StartButton"},
             {"drag": [-70, 0], "frames": 10}, {"frames": 390}, {"drag": [140, 0], "frames": 10}]
    mid_png, _ = run(a, tmp, "crowd_mid", start + [{"frames": 80}], "Crowd")
    fight_png, ev = run(a, tmp, "crowd_fight", start + [
        {"frames": 440}, {"drag": [-140, 0], "frames": 10}, {"until": "finish", "timeout": 60},
        {"frames": 45}], "Crowd")
    crowds = events(ev, "crowds")
    if not crowds or crowds[-1]["player"] < 20 or crowds[-1]["rival"] < 20:
        fail("both crowds should still stand at the fight: %s" % crowds[-1:])
    counts = {}
    for name, png in (("mid", mid_png), ("fight", fight_png)):
        w, h, rows = read_png(png)
        upper, lower = rows[100:h * 2 // 3], rows[h // 3:]
        counts[name] = {
            "grow gates": sum(green_panel(p) for row in upper for p in row),
            "shrink gates": sum(red_panel(p) for row in upper for p in row),
            "player crowd": sum(blue(p) for row in lower for p in row),
            "rival crowd": sum(red(p) for row in lower for p in row)}
        print(name, counts[name])
    if counts["mid"]["grow gates"] < 8000 or counts["mid"]["shrink gates"] < 8000:
        fail("mid-run, both kinds of gate should be in view in their colours")
    for side in ("player crowd", "rival crowd"):
        if counts["fight"][side] < 2000 or counts["fight"][side] < 2 * counts["mid"][side]:
            fail("at the fight the %s should fill the arena" % side)


MIN_CONTRAST = 4.5


def contrast_screens():
    """Each screen: (name, scene, script steps). The store steps set up a player past the
    first level with stock, so the shop and both ability buttons show."""
    past = {"store": {"FirstStart": 1, "level": 2, "money": 300, "grenade": 3, "airstrike": 2}}
    gameplay = {"until": "scene:Frontmarch_B", "timeout": 2}
    return [
        ("start_shop", "Start", [past, gameplay, {"frames": 30}]),
        ("run_level1", "Start", [{"store": {"level": 1, "FirstStart": 0}}, gameplay,
                                 {"frames": 1}, {"tap": "StartButton"}, {"frames": 330},
                                 {"probe": "PlayerCount"}, {"probe": "RivalCount"}]),
        ("run_level12", "Start", [past, {"store": {"level": 12}}, gameplay, {"frames": 1},
                                  {"tap": "StartButton"}, {"autopilot": True}, {"frames": 420},
                                  {"probe": "PlayerCount"}, {"probe": "RivalCount"}]),
        ("victory", "Start", [{"store": {"level": 1}}, gameplay, {"frames": 1},
                              {"tap": "StartButton"}, {"autopilot": True},
                              {"until": "victory", "timeout": 90}, {"frames": 40}]),
        ("defeat", "Start", [{"store": {"level": 1}}, gameplay, {"frames": 1},
                             {"tap": "StartButton"}, {"frames": 50}, {"drag": [70, 0], "frames": 10},
                             {"until": "fail", "timeout": 90}, {"frames": 40}]),
        ("reward", "Start", [past, gameplay, {"frames": 1}, {"tap": "ShowRewardButton"},
                             {"frames": 20}]),
        ("crowd_run", "Crowd", [{"until": "scene:Crowd", "timeout": 2}, {"frames": 1},
                                {"tap": "StartButton"}, {"drag": [-70, 0], "frames": 10},
                                {"frames": 300}, {"probe": "PlayerCount"},
                                {"probe": "RivalCount"}]),
    ]


def case_contrast(a, tmp):
    """Every label on each screen against what is behind it, measured on the screenshot at
    the rectangle the game traced for it: WCAG ratio at least 4.5:1. The army counts hold
    their army's size in the screenshot's frame, over both runners."""
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from contrast import measure_screen
    low, unseen = [], []
    for name, scene, steps in contrast_screens():
        png, ev = run(a, tmp, "contrast_" + name, steps, scene, ["--seed", "2", "--size", "540x960"])
        labels = events(ev, "labels")
        if len(labels) != 1:
            fail(f"{name}: expected one labels event with the screenshot, got {len(labels)}")
        w, h, rows = read_png(png)
        if labels[0]["window"] != [w, h]:
            fail(f"{name}: labels traced for {labels[0]['window']}, screenshot {w}x{h}")
        figures = measure_screen(rows, labels[0])
        print(f"{name}: {len(figures)} labels")
        for obj, text, r, n, m in figures:
            shown = "not seen" if r is None else f"{r:5.2f}:1"
            print(f"  {obj:28s} {text[:28]!r:32s} {shown}  ({n} text px, {m} behind)")
            if r is None:
                unseen.append((name, obj))
            elif r < MIN_CONTRAST:
                low.append(f"{name}: {obj} {text!r} {r:.2f}:1")
        drawn = {t["object"]: t for t in labels[0]["texts"]}
        if name.startswith(("run_", "crowd_")):
            check_counts(name, ev, drawn)
        if name == "defeat":
            check_wipe_out(ev)
    if unseen:
        print("covered by something drawn later (not measured):", unseen)
    if low:
        fail("texts under %.1f:1:\n  " % MIN_CONTRAST + "\n  ".join(low))


def check_wipe_out(ev):
    """The player's army wiped out at the finish: its line shows in the frame the army's size
    reaches 0."""
    gone = [e["frame"] for e in events(ev, "armies") if e["player"] == 0]
    shown = [e["frame"] for e in events(ev, "ui") if e["object"] == "PlayerWipedOut" and e["active"]]
    if not gone or not shown or shown[-1] != gone[-1]:
        fail(f"defeat: the wipe-out line should show once, when the army ends: army empty at "
             f"frames {gone}, line shown at {shown}")
    print(f"defeat: the army ended at frame {gone[-1]} and its wipe-out line showed then")


def check_counts(name, ev, drawn):
    """Both counts are on screen and hold the last traced army sizes."""
    kind = "crowds" if name.startswith("crowd_") else "armies"
    sizes = events(ev, kind)
    if not sizes:
        fail(f"{name}: no {kind} event")
    last = sizes[-1]
    for obj, side in (("PlayerCount", "player"), ("RivalCount", "rival")):
        probe = [e for e in events(ev, "probe") if e["name"] == obj]
        if not probe or probe[-1]["fields"].get("Label.Text") != str(last[side]):
            fail(f"{name}: {obj} should read {last[side]}: {probe[-1:]}")
        if obj not in drawn or drawn[obj]["text"] != str(last[side]):
            fail(f"{name}: {obj} is not on screen with {last[side]}: {drawn.get(obj)}")
    print(f"{name}: counts on screen: player {last['player']}, rival {last['rival']}")


SOFTWARE_NAMES = ("llvmpipe", "softpipe", "swrast", "software rasterizer")


def case_render_path(a, tmp):
    """Under Xvfb the GL renderer is Mesa's software one: the game says so in one log line and
    draws without MSAA; --msaa 4 asks for it by hand and its edges show blended samples."""
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    steps = [{"frames": 30}]
    lines, colours = {}, {}
    for name, extra in (("auto", []), ("msaa0", ["--msaa", "0"]), ("msaa4", ["--msaa", "4"])):
        png, ev = run(a, tmp, "path_" + name, steps, extra=extra)
        said = [e for e in events(ev, "log") if e["text"].startswith("render: ")]
        if len(said) != 1 or said[0]["level"] != "info" or said[0]["frame"] != 0:
            fail(f"{name}: expected one info line 'render: ...' at frame 0, got {said}")
        lines[name] = said[0]["text"]
        w, h, rows = read_png(png)
        colours[name] = len({p for row in rows for p in row})
        print(f"{name}: {lines[name]}; {colours[name]} distinct colours")
    renderer = lines["auto"][len("render: "):lines["auto"].rfind(" (software): ")]
    if not any(n in renderer.lower() for n in SOFTWARE_NAMES):
        fail(f"the renderer under Xvfb should be a software one: {lines['auto']}")
    cheap = ", plain shading, coarse meshes"
    for name, choice in (("auto", ": MSAA off" + cheap), ("msaa0", ": MSAA off as asked" + cheap),
                         ("msaa4", ": 4x MSAA as asked" + cheap)):
        if not lines[name].endswith(" (software)" + choice) or renderer not in lines[name]:
            fail(f"{name}: '{lines[name]}' should name {renderer} (software){choice}")
    # Multisampled edges blend into each other: many more in-between colours.
    if colours["msaa4"] < colours["msaa0"] * 1.2:
        fail(f"--msaa 4 should draw smoother edges than --msaa 0: {colours}")


def case_screenshot_failures(a, tmp):
    """A screenshot that cannot be written fails the run with the reason; no folder is made
    for it."""
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    missing = os.path.join(tmp, "missing", "deeper")
    for png, reason in (("/dev/full", "No space left on device"),
                        (os.path.join(missing, "x.png"), "No such file or directory")):
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", a.game, "--scene", "RenderDemo",
               "--frames", "2", "--screenshot", png, "--data-dir", os.path.join(tmp, "data")]
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=280, env=env)
        # The run's own last word names the file and the reason.
        said = [l for l in p.stderr.splitlines() if l.startswith("frontmarch: ")]
        if p.returncode != 1 or not said or png not in said[-1] or reason not in said[-1]:
            fail(f"{png}: exit {p.returncode}, expected 1 naming the file and '{reason}':\n{p.stderr}")
        print(f"{png}: exit 1: {said[-1]}")
    if os.path.exists(os.path.join(tmp, "missing")):
        fail("--screenshot created the folder it was given")


def close_window(display, window, game):
    """Asks the window to close as a window manager would; returns the game's exit code."""
    display.ask_to_close(window)
    display.close_display()
    try:
        return game.wait(timeout=120)
    except subprocess.TimeoutExpired:
        game.kill()
        fail("the window did not close")


def recorded_frames(path):
    """Frames in a recording so far (it reads as a whole script at any moment)."""
    try:
        with open(path) as f:
            steps = json.load(f)
    except (OSError, ValueError):
        return 0
    return sum(s.get("frames", 0) + ("input" in s) for s in steps[1:])


def wait_for(what, test, seconds=60):
    end = time.time() + seconds
    while not test():
        if time.time() > end:
            fail(f"timed out waiting for {what}")
        time.sleep(0.05)


# Lines only a run with a window logs, when its devices open: not part of the session.
DEVICE_LINES = ("vsync is not available", "no sound:", "no game controllers:", "render: ")


def in_display(a, case):
    """Runs the case again in a display of its own under Xvfb, with its exit code."""
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    p = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable, __file__,
                        "--game", a.game, "--out", a.out, case], timeout=500)
    if p.returncode != 0:
        sys.exit(p.returncode)


def open_window(a, args, rec):
    """Starts the game in a window recording to rec; returns the game, the X display and the
    window once 30 frames are recorded."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import xevents
    env = dict(os.environ, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"))
    game = subprocess.Popen([a.game] + args + ["--record", rec], env=env, stderr=subprocess.PIPE,
                            text=True)
    display = xevents.Display()
    window = None

    def found():
        nonlocal window
        window = display.find("Frontmarch")
        return window or game.poll() is not None
    wait_for("the window", found)
    wait_for("30 frames", lambda: recorded_frames(rec) >= 30 or game.poll() is not None)
    if game.poll() is not None:
        fail(f"the game ended early: {game.stderr.read()}")
    return game, display, window


def case_record_window(a, tmp):
    """The mouse plays in a real window (X events sent to it under Xvfb): the start button is
    clicked, the army dragged, the window closed. The recording replays headless to the
    window's trace, but for the lines the window's devices logged when they opened."""
    in_display(a, "record_window_in_display")


def case_record_window_in_display(a, tmp):
    rec, trace = os.path.join(tmp, "played.json"), os.path.join(tmp, "played.trace")
    game, display, window = open_window(a, ["--scene", "Start", "--samples", "none", "--data-dir",
                                            os.path.join(tmp, "data"), "--trace", trace], rec)

    def clicked():
        with open(trace) as f:
            return has_event(parse_trace(f.read(), partial=True), "click", object="StartButton")
    # Each event waits for the game to record a frame after the one before, so however slowly
    # a loaded machine draws, the press, the moves and the release land in frames of their own.
    def next_frame(what):
        at = recorded_frames(rec)
        wait_for(what, lambda: recorded_frames(rec) > at or game.poll() is not None)
    # "TAP TO PLAY": bottom centre, 190 pixels up in a 540 x 960 window.
    display.move(window, 270, 770)
    next_frame("a frame after the move")
    display.press(window, 270, 770)
    next_frame("a frame after the press")
    display.release(window, 270, 770)
    wait_for("the start button's click", clicked, 30)
    display.move(window, 270, 600)
    display.press(window, 270, 600)
    for i in range(1, 21):
        next_frame("a frame of the drag")
        display.move(window, 270 - 5 * i, 600, held=True)
    next_frame("a frame after the drag")
    display.release(window, 170, 600)
    at = recorded_frames(rec)
    wait_for("60 more frames", lambda: recorded_frames(rec) >= at + 60)
    code = close_window(display, window, game)
    err = game.stderr.read()
    if code != 0:
        fail(f"the windowed session: exit {code}: {err}")

    with open(rec) as f:
        steps = json.load(f)
    inputs = [e for s in steps if "input" in s for e in s["input"].get("events", [])]
    phases = [e[0] for e in inputs]
    mouse = [t for s in steps if "input" in s for t in s["input"].get("touches", []) if t[0] == 0]
    windows = [s["input"]["window"] for s in steps if "window" in s.get("input", {})]
    print(f"recorded {len(steps)} steps, {recorded_frames(rec)} frames: {phases.count('press')} "
          f"presses, {phases.count('move')} moves, {len(mouse)} frames of a held mouse")
    if steps[0]["session"]["scripted"] or phases.count("press") != 2 or phases.count("release") != 2:
        fail("the clicks and the drag were not recorded: %s" % inputs)
    if len(mouse) < 5 or sum(t[3] for t in mouse) > -90 or windows != [[540, 960]]:
        fail(f"the drag's touches {mouse} or the window {windows}")

    replayed = replay_headless(a, tmp, rec, trace)
    if not has_event(replayed, "click", object="StartButton"):
        fail("the replay did not click the start button")


def replay_headless(a, tmp, rec, trace):
    """Replays the recording headless; fails unless its trace is the window's, but for the
    lines the window's devices logged when they opened. Returns the replay's events."""
    replayed = subprocess.run([a.game, "--headless", "--script", rec, "--trace", "-",
                               "--data-dir", os.path.join(tmp, "replay")],
                              capture_output=True, text=True, timeout=280)
    if replayed.returncode != 0:
        fail(f"the replay: exit {replayed.returncode}: {replayed.stderr}")
    with open(trace) as f:
        played = f.read().splitlines()
    parsed = parse_trace("\n".join(played))
    said = [e for e in events(parsed, "log") if e["text"].startswith(DEVICE_LINES)]
    for e in said:
        if e["frame"] != 0:
            fail("a device line after the start: %s" % e)
    device = [l for l, e in zip(played, parsed) if any(e is d for d in said)]
    session = [l for l in played if l not in device]
    if replayed.stdout.splitlines() != session:
        diff = [(x, y) for x, y in zip(session, replayed.stdout.splitlines()) if x != y][:1]
        fail(f"the replay's trace differs ({len(session)} and "
             f"{len(replayed.stdout.splitlines())} lines): {diff}")
    print(f"the headless replay gives the window's {len(session)} trace lines; left out: {device}")
    return parse_trace(replayed.stdout)


def tail(trace):
    """The flow's last events in a trace being written."""
    with open(trace) as f:
        ev = parse_trace(f.read(), partial=True)
    return [e for e in ev if e["ev"] in ("click", "ad", "ui", "timescale", "log")][-8:]


def case_keys_window(a, tmp):
    """Keys play in a real window (X key events sent to it under Xvfb): Space starts the run,
    Esc closes the interstitial once it may be closed, then pauses and resumes the run, 1
    throws. The recording holds them as actions and replays headless to the window's trace."""
    in_display(a, "keys_window_in_display")


def case_keys_window_in_display(a, tmp):
    import xevents
    rec, trace = os.path.join(tmp, "played.json"), os.path.join(tmp, "played.trace")
    data = os.path.join(tmp, "data")
    os.makedirs(data)
    # A stock to throw from, written by a headless run into the data dir first.
    stock = os.path.join(tmp, "stock.json")
    with open(stock, "w") as f:
        json.dump([{"store": {"FirstStart": 1, "grenade": 2}}], f)
    subprocess.run([a.game, "--headless", "--scene", "CoreDemo", "--data-dir", data, "--script",
                    stock], check=True, capture_output=True, timeout=120)
    game, display, window = open_window(a, ["--scene", "Start", "--samples", "none", "--seed", "2",
                                            "--data-dir", data, "--trace", trace], rec)

    def clicked(name):
        with open(trace) as f:
            return [e for e in parse_trace(f.read(), partial=True)
                    if e["ev"] == "click" and e["object"] == name]

    def after_frames(n, key):
        at = recorded_frames(rec)
        wait_for(f"{n} more frames", lambda: recorded_frames(rec) >= at + n)
        display.key(window, key)
    after_frames(10, xevents.XK_SPACE)
    wait_for(f"the start (the trace: {tail(trace)})", lambda: clicked("StartButton"), 30)
    with open(trace) as f:
        ads = events(parse_trace(f.read(), partial=True), "ad", kind="interstitial")
    if [e["shown"] for e in ads] != [True]:
        fail("a first run in a window starts with an interstitial: %s" % ads)
    # Esc during its countdown goes nowhere (not to the pause button behind it); once its
    # close button shows, Esc closes it.
    after_frames(10, xevents.XK_ESCAPE)
    after_frames(int(60 * 3.5), xevents.XK_ESCAPE)
    for key, name in ((xevents.XK_ESCAPE, "PauseButton"), (xevents.XK_ESCAPE, "ResumeButton"),
                      (xevents.XK_1, "TrowGrenadeButton")):
        after_frames(10, key)
        wait_for(f"the click of {name} (the trace: {tail(trace)})", lambda: clicked(name), 30)
    code = close_window(display, window, game)
    if code != 0:
        fail(f"the windowed session: exit {code}: {game.stderr.read()}")

    with open(rec) as f:
        steps = json.load(f)
    actions = [e[1] for s in steps if "input" in s for e in s["input"].get("events", [])
               if e[0] == "action"]
    if actions != ["primary", "back", "back", "back", "back", "ability1"]:
        fail("the keys were not recorded as their actions: %s" % actions)
    clicks = [e["object"] for e in events(replay_headless(a, tmp, rec, trace), "click")]
    if clicks != ["StartButton", "PauseButton", "ResumeButton", "TrowGrenadeButton"]:
        fail("the replay's clicks: %s" % clicks)


def box(rows, test):
    """The bounding box (x0, y0, x1, y1) of the pixels that pass, or None."""
    pts = [(x, y) for y, row in enumerate(rows) for x, p in enumerate(row) if test(p)]
    if not pts:
        return None
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def start_green(p):  # "TAP TO PLAY" (cacti and the grenade are darker)
    r, g, b = p
    return abs(r - 47) < 8 and abs(g - 168) < 8 and abs(b - 79) < 8


def buy_orange(p):  # "BUY" and the card's stock badge
    r, g, b = p
    return abs(r - 232) < 8 and abs(g - 145) < 8 and abs(b - 45) < 8


def case_window_sizes(a, tmp):
    """Real windows of other shapes: the same share of the window's width steers the runner as
    far at 540 and 1080 wide, and in landscape the start button sits below the shop's buy
    button rather than over it."""
    if not shutil.which("xvfb-run"):
        print("SKIP: xvfb-run is not installed")
        sys.exit(SKIP)
    xs = []
    for w, h in ((540, 960), (1080, 1920)):
        dx = -90 * w / 540
        _, ev = run(a, tmp, f"steer_{w}", [{"frames": 20}, {"drag": [dx, 0], "frames": 20},
                                           {"frames": 5}, {"probe": "Player"}],
                    extra=["--size", f"{w}x{h}"], screen=f"{w}x{h}")
        xs.append(events(ev, "probe")[0]["position"][0])
    print(f"runner x after a drag of a sixth of the width: {xs[0]} at 540, {xs[1]} at 1080")
    if not xs[0] < -1 or abs(xs[0] - xs[1]) > 0.02:
        fail(f"the same share of the width should steer as far: {xs}")

    shop = [{"store": {"FirstStart": 1, "money": 500, "grenade": 2}}, {"frames": 30}]
    png, _ = run(a, tmp, "start_1280x720", shop, scene="Start", extra=["--size", "1280x720"])
    w, h, rows = read_png(png)
    green, orange = box(rows, start_green), box(rows, buy_orange)
    print(f"{w}x{h}: start button {green}, buy button and badge {orange}")
    if (w, h) != (1280, 720) or not green or not orange:
        fail("the start screen's buttons are not on screen")
    if orange[3] >= green[1]:
        fail(f"the start button covers the buy button: {green} over {orange}")


def case_headless_screenshot(a, tmp):
    p = subprocess.run([a.game, "--headless", "--scene", "RenderDemo", "--frames", "1",
                        "--screenshot", os.path.join(tmp, "x.png"), "--data-dir", tmp],
                       capture_output=True, text=True, timeout=60)
    if p.returncode != 1 or "--screenshot needs a window" not in p.stderr:
        fail(f"headless --screenshot should be refused: exit {p.returncode}, {p.stderr}")
    if os.path.exists(os.path.join(tmp, "x.png")):
        fail("headless run wrote a screenshot anyway")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--out", required=True, help="where the screenshots stay for a look")
    ap.add_argument("case")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        globals()["case_" + a.case](a, tmp)
    print("ok")


if __name__ == "__main__":
    main()
