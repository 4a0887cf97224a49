"""Contrast of on-screen texts, measured on a screenshot with the rectangles the game traced
for it (the `labels` event written with --screenshot).

A text's own pixels are those within a small distance of its fill colour inside its traced
rectangle; what stands behind it is the ring of pixels just past the glyphs' blurred edge (an
outline, a backing, or the scene itself): 1.5 to 2.5 pixels away from them, or from 3 % of the
text's height on for large text. The figure is the WCAG contrast ratio between the fill and
the ring, taken at the ring's 10th percentile, so nine tenths of what borders the text reaches
it."""

TEXT_DISTANCE = 40  # largest channel difference from the fill for a pixel of the text
RING = (1.5, 2.5)  # distance in pixels from the text that counts as behind it
BLUR_PER_HEIGHT = 0.03  # large text: the ring starts this share of the text's height out
PERCENTILE = 0.10


def channel(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def ratio(l1, l2):
    hi, lo = max(l1, l2), min(l1, l2)
    return (hi + 0.05) / (lo + 0.05)


def drop_specks(core, crosses):
    """Without the clusters of fill-coloured pixels that are not glyphs: small ones (a white
    flag at the rectangle's edge; under 2 % of the text's pixels, and under 6 pixels) and those
    that run on past the rectangle (a lane line crossing it): `crosses` tells of a pixel."""
    left, kept = set(core), set()
    limit = max(6, 0.02 * len(core))
    while left:
        todo, part = [left.pop()], []
        while todo:
            x, y = todo.pop()
            part.append((x, y))
            for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1),
                      (x + 1, y + 1), (x - 1, y - 1), (x + 1, y - 1), (x - 1, y + 1)):
                if q in left:
                    left.remove(q)
                    todo.append(q)
        if len(part) >= limit and not any(crosses(q) for q in part):
            kept.update(part)
    return kept


def measure(rows, text):
    """(ratio, text pixels, ring pixels) of one traced text; ratio None when too few of its
    pixels are on screen to tell (the text is covered)."""
    h, w = len(rows), len(rows[0])
    x0, y0, x1, y1 = text["rect"]
    x0, y0 = max(0, int(x0)), max(0, int(y0))
    x1, y1 = min(w, int(x1 + 1)), min(h, int(y1 + 1))
    fill = tuple(round(255 * c) for c in text["fill"][:3])
    def like_fill(x, y):
        if not (0 <= x < w and 0 <= y < h):
            return False
        p = rows[y][x]
        return max(abs(p[0] - fill[0]), abs(p[1] - fill[1]), abs(p[2] - fill[2])) <= TEXT_DISTANCE

    core = {(x, y) for y in range(y0, y1) for x in range(x0, x1) if like_fill(x, y)}
    def crosses(q):
        x, y = q
        return ((x == x0 and like_fill(x - 1, y)) or (x == x1 - 1 and like_fill(x + 1, y)) or
                (y == y0 and like_fill(x, y - 1)) or (y == y1 - 1 and like_fill(x, y + 1)))
    core = drop_specks(core, crosses)
    if len(core) < 12:
        return None, len(core), 0
    # Large text is scaled up from the font atlas, and its edges blur over more pixels.
    near = max(RING[0], BLUR_PER_HEIGHT * (y1 - y0))
    far = near + RING[1] - RING[0]
    reach = int(far) + 1
    offsets = [(dx, dy, (dx * dx + dy * dy) ** 0.5) for dy in range(-reach, reach + 1)
               for dx in range(-reach, reach + 1)]
    within = {}
    for (x, y) in core:
        for dx, dy, d in offsets:
            q = (x + dx, y + dy)
            if d <= far and d < within.get(q, far + 1):
                within[q] = d
    ring = [q for q, d in within.items()
            if d >= near and q not in core and 0 <= q[0] < w and 0 <= q[1] < h]
    if not ring:
        return None, len(core), 0
    lt = luminance(fill)
    ratios = sorted(ratio(lt, luminance(rows[y][x])) for x, y in ring)
    return ratios[int(PERCENTILE * (len(ratios) - 1))], len(core), len(ring)


def measure_screen(rows, labels, skip=lambda t: False):
    """Every label text of one screenshot: [(object, text, ratio, text px, ring px)]."""
    out = []
    for t in labels["texts"]:
        if t["glyph"] or t["world"] or not t["object"] or not t["text"].strip() or skip(t):
            continue
        r, n, m = measure(rows, t)
        out.append((t["object"], t["text"], r, n, m))
    return out
