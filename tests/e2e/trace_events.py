"""The game's trace read back as events: JSON lines, each an object starting with frame, t
and ev. Checks compare fields of parsed events, never the text."""
import json


def parse_trace(text, partial=False):
    """Every line of the trace as an event, checking the line contract. With partial, a last
    line without its newline (a trace still being written) is left out."""
    lines = text.split("\n")
    if lines and lines[-1] == "" or partial:
        lines = lines[:-1]
    events = []
    for n, line in enumerate(lines, 1):
        ev = json.loads(line)  # every line is a JSON object of its own
        for key in ("frame", "t", "ev"):
            assert key in ev, f"line {n} lacks {key}: {line}"
        assert list(ev)[:3] == ["frame", "t", "ev"], f"line {n} starts with other keys: {line}"
        events.append(ev)
    frames = [e["frame"] for e in events]
    assert frames == sorted(frames), "frames go backwards"
    return events


def positions(ev, kind, /, **fields):
    """Where in the trace the events of one kind having every given field with that value
    stand, in order."""
    return [i for i, e in enumerate(ev)
            if e["ev"] == kind and all(k in e and e[k] == v for k, v in fields.items())]


def events(ev, kind, /, **fields):
    """The events of one kind having every given field with that value, in order."""
    return [ev[i] for i in positions(ev, kind, **fields)]


def has_event(ev, kind, /, **fields):
    """Whether any event of that kind has every given field with that value."""
    return bool(events(ev, kind, **fields))


def logged_errors(ev):
    """The text of every error the run logged."""
    return [e["text"] for e in events(ev, "log", level="error")]


def event_fields(e):
    """An event's own fields, without frame, t and ev."""
    return {k: v for k, v in e.items() if k not in ("frame", "t", "ev")}
