"""Category 1: calm landscapes built from layered soft shapes."""

import math
import random

from PIL import ImageChops

from .canvas import WHITE, darker, lighter, mix, rgba

# name, sky top, sky bottom, sun colour, is night, hill colours far to near, extras
SCENES = [
    ("햇살 가득한 언덕", (140, 196, 246), (214, 236, 252), (255, 222, 120), False,
     [(160, 214, 170), (120, 196, 140), (96, 176, 122)], ("clouds", "flowers")),
    ("노을 지는 바다", (255, 150, 130), (255, 214, 160), (255, 244, 200), False,
     [(232, 128, 140)], ("sea", "clouds")),
    ("별이 빛나는 밤", (40, 44, 96), (104, 90, 160), (250, 244, 210), True,
     [(70, 66, 130), (52, 50, 104)], ("stars", "houses")),
    ("눈 덮인 산", (170, 206, 240), (232, 242, 252), (255, 250, 230), False,
     [(200, 214, 236), (170, 190, 224)], ("peaks", "snow", "pines")),
    ("초록 숲길", (176, 224, 214), (232, 248, 232), (255, 240, 170), False,
     [(126, 196, 150), (92, 170, 124), (70, 146, 104)], ("pines", "clouds")),
    ("사막의 오후", (255, 200, 140), (255, 236, 196), (255, 250, 226), False,
     [(240, 176, 112), (226, 150, 96)], ("cactus",)),
    ("벚꽃 피는 봄", (200, 226, 255), (255, 236, 244), (255, 236, 170), False,
     [(190, 226, 170), (156, 206, 140)], ("blossoms", "clouds")),
    ("호숫가의 아침", (180, 214, 246), (240, 236, 250), (255, 226, 170), False,
     [(150, 170, 214), (120, 180, 160)], ("lake", "pines")),
    ("무지개 뜬 날", (150, 204, 250), (226, 242, 255), (255, 224, 120), False,
     [(170, 220, 160), (136, 202, 140)], ("rainbow", "clouds")),
    ("가을 들판", (250, 214, 170), (255, 240, 214), (255, 236, 190), False,
     [(240, 180, 96), (222, 144, 80), (196, 116, 70)], ("trees",)),
    ("구름 위 열기구", (120, 180, 244), (200, 230, 255), (255, 226, 140), False,
     [(236, 244, 255)], ("balloons", "clouds")),
    ("달빛 바다", (34, 52, 104), (70, 104, 160), (244, 240, 214), True,
     [(40, 70, 120)], ("sea", "stars")),
]


def _ridge(c, rng, y_base, amp, color, w, h, bumps=3):
    """A smooth hill line filled down to the bottom edge."""
    phases = [rng.uniform(0, math.tau) for _ in range(bumps)]
    freqs = [rng.uniform(0.6, 1.6) * (i + 1) for i in range(bumps)]
    pts = []
    for i in range(0, 65):
        x = w * i / 64
        y = y_base + sum(amp / (k + 1) * math.sin(freqs[k] * x / w * math.tau + phases[k]) for k in range(bumps))
        pts.append((x, y))
    c.polygon(pts + [(w, h), (0, h)], fill=rgba(color))
    return pts


def _cloud(c, x, y, s, alpha=235):
    col = rgba(WHITE, alpha)
    for dx, dy, r in ((0, 0, 1.0), (-1.1, 0.35, 0.7), (1.1, 0.35, 0.75), (0.5, -0.45, 0.8)):
        c.circle(x + dx * s, y + dy * s, r * s, fill=col)
    c.rrect(x - 1.7 * s, y + 0.2 * s, x + 1.8 * s, y + 1.05 * s, 0.42 * s, fill=col)


def _pine(c, x, y, s, color):
    c.rrect(x - 0.08 * s, y - 0.2 * s, x + 0.08 * s, y + 0.15 * s, 0.04 * s, fill=(150, 104, 80, 255))
    for k in range(3):
        top = y - s * (1.1 - 0.28 * k)
        c.polygon([(x, top - 0.3 * s), (x - 0.42 * s + 0.06 * k * s, y - 0.15 * s - 0.28 * k * s),
                   (x + 0.42 * s - 0.06 * k * s, y - 0.15 * s - 0.28 * k * s)], fill=rgba(color))


def _round_tree(c, x, y, s, color):
    c.rrect(x - 0.08 * s, y - 0.5 * s, x + 0.08 * s, y, 0.05 * s, fill=(150, 104, 80, 255))
    c.circle(x, y - 0.75 * s, 0.42 * s, fill=rgba(color))
    c.circle(x - 0.12 * s, y - 0.88 * s, 0.16 * s, fill=rgba(lighter(color, 0.25)))


def _house(c, x, y, s, wall, roof):
    c.rrect(x - 0.5 * s, y - 0.7 * s, x + 0.5 * s, y, 0.06 * s, fill=rgba(wall))
    c.polygon([(x - 0.65 * s, y - 0.65 * s), (x, y - 1.2 * s), (x + 0.65 * s, y - 0.65 * s)], fill=rgba(roof))
    c.rrect(x - 0.15 * s, y - 0.45 * s, x + 0.15 * s, y - 0.15 * s, 0.04 * s, fill=(255, 226, 130, 255))


def draw_landscape(c, index, x0, y0, w, h):
    """Draws landscape number index (0-based) into the box (x0, y0, w, h) of canvas c."""
    name, top, bottom, sun, night, hills, extras = SCENES[index]
    rng = random.Random(1000 + index)
    c.vgradient(top, bottom, (x0, y0, x0 + w, y0 + h))

    class Sub:  # translates drawing calls into the box
        def __getattr__(self, k):
            return getattr(c, k)

    sub = Sub()

    def T(pts):
        return [(x0 + x, y0 + y) for x, y in pts]

    sub.polygon = lambda pts, **kw: c.polygon(T(pts), **kw)
    sub.circle = lambda x, y, r, **kw: c.circle(x0 + x, y0 + y, r, **kw)
    sub.rrect = lambda a, b, e, f, r, **kw: c.rrect(x0 + a, y0 + b, x0 + e, y0 + f, r, **kw)
    sub.line = lambda pts, **kw: c.line(T(pts), **kw)
    sub.arc = lambda a, b, e, f, s, t, **kw: c.arc(x0 + a, y0 + b, x0 + e, y0 + f, s, t, **kw)

    if "stars" in extras:
        for _ in range(60):
            sx, sy = rng.uniform(0, w), rng.uniform(0, h * 0.55)
            sub.circle(sx, sy, rng.uniform(0.8, 2.6), fill=rgba(WHITE, rng.randint(120, 255)))
    # sun or moon with a soft halo
    sx, sy = w * rng.uniform(0.62, 0.8), h * rng.uniform(0.14, 0.22)
    if "sea" in extras and not night:
        sx, sy = w * 0.5, h * 0.6
    for k, a in ((2.2, 14), (1.5, 26)):
        sub.circle(sx, sy, 40 * k, fill=rgba(sun, a))
    if night:
        ax, ay = x0 + sx, y0 + sy
        disc = c.shape_mask(lambda d, s: d.ellipse([s(ax - 40), s(ay - 40), s(ax + 40), s(ay + 40)], fill=255))
        bite = c.shape_mask(lambda d, s: d.ellipse([s(ax - 22), s(ay - 52), s(ax + 58), s(ay + 28)], fill=255))
        c.fill_mask(ImageChops.subtract(disc, bite), rgba(sun))
    else:
        sub.circle(sx, sy, 40, fill=rgba(sun))
    if "rainbow" in extras:
        cols = [(255, 140, 140), (255, 190, 120), (255, 230, 130), (150, 220, 150), (130, 190, 250), (180, 160, 240)]
        for k, col in enumerate(cols):
            r = w * 0.55 - k * 18
            sub.arc(w * 0.5 - r, h * 0.62 - r, w * 0.5 + r, h * 0.62 + r, 180, 360, fill=rgba(col, 220), width=18)
    if "clouds" in extras:
        for _ in range(3):
            _cloud(sub, rng.uniform(0.1, 0.9) * w, rng.uniform(0.1, 0.4) * h, rng.uniform(22, 38))
    if "balloons" in extras:
        for k, (bx, by, col) in enumerate(((0.25, 0.35, (255, 140, 130)), (0.7, 0.5, (255, 210, 110)), (0.45, 0.62, (150, 200, 250)))):
            x, y, s = w * bx, h * by, 48 - 8 * k
            sub.line([(x - 0.5 * s, y + 0.9 * s), (x - 0.25 * s, y + 1.5 * s)], fill=(140, 110, 100, 255), width=2)
            sub.line([(x + 0.5 * s, y + 0.9 * s), (x + 0.25 * s, y + 1.5 * s)], fill=(140, 110, 100, 255), width=2)
            sub.circle(x, y, s, fill=rgba(col))
            sub.polygon([(x - 0.78 * s, y + 0.6 * s), (x + 0.78 * s, y + 0.6 * s), (x, y + 1.15 * s)], fill=rgba(col))
            sub.rrect(x - 0.5 * s, y - s, x - 0.2 * s, y + 0.95 * s, 0.15 * s, fill=rgba(WHITE, 70))
            sub.rrect(x - 0.3 * s, y + 1.45 * s, x + 0.3 * s, y + 1.85 * s, 0.08 * s, fill=(176, 120, 84, 255))
    if "peaks" in extras:
        for k, col in enumerate(((186, 196, 230), (156, 170, 214))):
            base = h * (0.62 + 0.05 * k)
            xs = [-0.1 + 0.38 * i + 0.12 * k for i in range(4)]
            for px in xs:
                pw, ph = w * 0.3, h * rng.uniform(0.24, 0.34)
                cx = px * w
                sub.polygon([(cx - pw, base), (cx, base - ph), (cx + pw, base)], fill=rgba(col))
                sub.polygon([(cx - pw * 0.28, base - ph * 0.72), (cx, base - ph), (cx + pw * 0.28, base - ph * 0.72),
                             (cx + pw * 0.1, base - ph * 0.66), (cx - pw * 0.08, base - ph * 0.74)], fill=rgba(WHITE))
    n = len(hills)
    for k, col in enumerate(hills):
        y_base = h * (0.6 + 0.12 * k) if n > 1 else h * 0.7
        _ridge(sub, rng, y_base, h * 0.035, col, w, h)
        if "sea" in extras or "lake" in extras:
            break
    if "sea" in extras or "lake" in extras:
        horizon = h * (0.62 if "sea" in extras else 0.7)
        water = lighter(hills[0], 0.1) if "sea" in extras else (150, 196, 236)
        c.vgradient(water, darker(water, 0.25), (x0, y0 + horizon, x0 + w, y0 + h))
        # sun reflection and waves
        for k in range(9):
            yy = horizon + 14 + k * (h - horizon) / 9
            ww = 90 - 8 * k if k < 8 else 20
            sub.rrect(sx - ww, yy, sx + ww, yy + 6, 3, fill=rgba(sun, 150))
        for k in range(14):
            wx, wy = rng.uniform(0, w), rng.uniform(horizon + 20, h - 10)
            sub.arc(wx - 16, wy - 6, wx + 16, wy + 6, 200, 340, fill=rgba(WHITE, 140), width=3)
        if "lake" in extras:
            for k, col in enumerate(hills[1:]):
                _ridge(sub, rng, h * 0.92, h * 0.02, col, w, h)
    if "snow" in extras:
        for _ in range(70):
            sub.circle(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(1.5, 4), fill=rgba(WHITE, 220))
    if "pines" in extras:
        for k in range(7):
            px = rng.uniform(0.03, 0.97) * w
            s = rng.uniform(70, 120)
            base = h * rng.uniform(0.82, 0.97)
            _pine(sub, px, base, s, darker(hills[-1], 0.15 + 0.05 * (k % 2)))
    if "trees" in extras:
        for k in range(6):
            px = (0.08 + 0.17 * k + rng.uniform(-0.03, 0.03)) * w
            _round_tree(sub, px, h * rng.uniform(0.8, 0.95), rng.uniform(80, 120),
                        ((236, 120, 80), (250, 176, 70), (214, 96, 70))[k % 3])
    if "houses" in extras:
        for k in range(4):
            px = (0.15 + 0.23 * k) * w
            _house(sub, px, h * (0.86 + 0.03 * (k % 2)), 70, (120, 110, 170), (90, 80, 140))
    if "cactus" in extras:
        for k, (px, s) in enumerate(((0.22, 1.0), (0.74, 0.75))):
            x, y, s = px * w, h * 0.9, 150 * s
            col = (110, 176, 120, 255)
            sub.rrect(x - 0.14 * s, y - s, x + 0.14 * s, y, 0.14 * s, fill=col)
            sub.rrect(x - 0.45 * s, y - 0.7 * s, x - 0.25 * s, y - 0.35 * s, 0.1 * s, fill=col)
            sub.rrect(x - 0.45 * s, y - 0.45 * s, x - 0.05 * s, y - 0.3 * s, 0.07 * s, fill=col)
            sub.rrect(x + 0.25 * s, y - 0.85 * s, x + 0.45 * s, y - 0.5 * s, 0.1 * s, fill=col)
            sub.rrect(x + 0.05 * s, y - 0.6 * s, x + 0.45 * s, y - 0.45 * s, 0.07 * s, fill=col)
            sub.circle(x, y - s, 0.09 * s, fill=(255, 150, 170, 255))
    if "flowers" in extras or "blossoms" in extras:
        cols = ((255, 150, 170), (255, 220, 110), (255, 255, 255), (190, 160, 240))
        for k in range(26 if "flowers" in extras else 0):
            fx, fy = rng.uniform(0, w), rng.uniform(h * 0.8, h * 0.98)
            col = cols[k % len(cols)]
            for a in range(5):
                ang = a * math.tau / 5
                sub.circle(fx + 6 * math.cos(ang), fy + 6 * math.sin(ang), 5, fill=rgba(col))
            sub.circle(fx, fy, 4, fill=(255, 200, 80, 255))
    if "blossoms" in extras:
        for k, px in enumerate((0.2, 0.78)):
            x, y = px * w, h * 0.86
            sub.line([(x, y), (x - 10, y - 150)], fill=(150, 104, 90, 255), width=18)
            sub.line([(x - 6, y - 100), (x + 50, y - 170)], fill=(150, 104, 90, 255), width=10)
            for _ in range(16):
                bx, by = x + rng.uniform(-110, 110), y - 180 + rng.uniform(-70, 60)
                sub.circle(bx, by, rng.uniform(26, 44), fill=rgba(mix((255, 182, 206), (255, 214, 230), rng.random()), 235))
        for _ in range(40):
            sub.circle(rng.uniform(0, w), rng.uniform(0, h), rng.uniform(2, 4), fill=(255, 190, 214, 230))
    return name
