#!/usr/bin/env python3
"""The UI demo scene driven by tests/e2e/ui_demo.json, headless: taps, scripted rewarded
outcomes, an animation event, HUD and service trace events, analytics and kept samples.

    ui_demo_check.py --game build/frontmarch --source .
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

from trace_events import event_fields, parse_trace
from trace_events import events as events_of


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def run(game, data_dir, args):
    p = subprocess.run([game, "--headless", "--data-dir", data_dir] + args,
                       capture_output=True, text=True, timeout=240)
    return p.returncode, p.stdout, p.stderr


def events(text, kind):
    """The own fields of a trace's events of one kind, in order."""
    return [event_fields(e) for e in events_of(parse_trace(text), kind)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--game", required=True)
    ap.add_argument("--source", required=True)
    a = ap.parse_args()
    script = os.path.join(a.source, "tests/e2e/ui_demo.json")
    with tempfile.TemporaryDirectory() as tmp:
        code, out, err = run(a.game, tmp, ["--scene", "UiDemo", "--script", script, "--trace", "-"])
        if code != 0:
            fail(f"exit {code}: {err}")
        ads = events(out, "ad")
        want = [{"kind": "interstitial", "delay": -1.0, "force": False, "shown": False},
                {"kind": "rewarded", "ok": False}, {"kind": "rewarded", "ok": True}]
        if ads != want:
            fail(f"ad events {ads}")
        ui = [(e["object"], e["active"]) for e in events(out, "ui")]
        if ui != [("RewardToast", True), ("FlyoverDone", True), ("RewardToast", False)]:
            fail(f"ui events {ui}")
        reports = events(out, "report")
        if [r["kind"] for r in reports] != ["level_started", "level_finished", "level_started"]:
            fail(f"reports {reports}")
        if events(out, "haptic") != [{"pattern": "light"}] or len(events(out, "shake")) != 1:
            fail("the flyover's event did not reach its component")
        probes = {p["name"]: p for p in events(out, "probe")}
        hud = probes["HUD"]["fields"]
        for k, v in (("UiDemo.Rewards", 1), ("UiDemo.Skipped", 1), ("UiDemo.Interstitials", 1),
                     ("UiDemo.Arrivals", 1), ("UiDemo.Money", 500), ("UiDemo.Level", 2)):
            if hud[k] != v:
                fail(f"{k} is {hud[k]}, expected {v}")
        if probes["ShopArea"]["fields"]["CarouselDemo.Focus"] != 2:
            fail("the carousel did not snap to the third card")
        samples = events(out, "samples")[0]

        # A second run: the samples are kept, the session counts, analytics append.
        code, out2, err = run(a.game, tmp, ["--scene", "UiDemo", "--script", script, "--seed", "5",
                                            "--trace", "-"])
        if code != 0:
            fail(f"second run: exit {code}: {err}")
        again = events(out2, "samples")[0]
        if (again["design"], again["bonus"]) != (samples["design"], samples["bonus"]):
            fail(f"samples changed between runs: {samples} then {again}")
        if again["session"] != 2 or again["from"] != "kept":
            fail(f"second session not recognised: {again}")
        with open(os.path.join(tmp, "analytics.jsonl")) as f:
            lines = [json.loads(l) for l in f if l.strip()]
        if len(lines) != 6 or lines[3]["session"] != 2:
            fail(f"analytics.jsonl: {lines}")

        # --samples fixes the assignment for one run; a bad value is a command-line error.
        code, out3, err = run(a.game, tmp, ["--scene", "UiDemo", "--frames", "1", "--trace", "-",
                                            "--samples", "none"])
        s = events(out3, "samples")[0]
        if code != 0 or (s["design"], s["bonus"], s["from"]) != (False, False, "--samples"):
            fail(f"--samples none: exit {code}, {s}")
        code, _, err = run(a.game, tmp, ["--scene", "UiDemo", "--frames", "1", "--samples", "design,nope"])
        if code != 1 or "nope" not in err:
            fail(f"--samples design,nope: exit {code}: {err}")
    print("ok ui_demo")


if __name__ == "__main__":
    main()
