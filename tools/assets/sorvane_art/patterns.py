"""Category 4: colourful geometric patterns."""

import math
import random

from .canvas import WHITE, lighter, mix, rgba

PATTERNS = [
    ("동글동글 물방울", ((255, 214, 200), (255, 150, 140), (255, 200, 110), (126, 184, 240))),
    ("파도 물결", ((214, 236, 252), (126, 184, 240), (90, 150, 220), (255, 255, 255))),
    ("반짝 별빛", ((60, 60, 120), (255, 220, 120), (255, 255, 255), (184, 162, 240))),
    ("꽃 타일", ((255, 244, 226), (255, 158, 196), (120, 214, 190), (255, 209, 102))),
    ("만다라 꽃", ((240, 232, 255), (184, 162, 240), (255, 138, 122), (255, 209, 102))),
    ("색종이 조각", ((255, 250, 240), (255, 138, 122), (120, 214, 190), (126, 184, 240), (255, 209, 102), (184, 162, 240))),
    ("무지개 줄무늬", ((255, 150, 150), (255, 196, 130), (255, 228, 130), (160, 220, 160), (130, 190, 246), (184, 162, 240))),
    ("벌집 육각형", ((255, 240, 200), (255, 209, 102), (250, 176, 70), (255, 255, 255))),
]


def _star(c, x, y, r, col, points=5, inner=0.45, rot=-math.pi / 2):
    pts = []
    for k in range(points * 2):
        rr = r if k % 2 == 0 else r * inner
        a = rot + k * math.pi / points
        pts.append((x + rr * math.cos(a), y + rr * math.sin(a)))
    c.polygon(pts, fill=col)


def _flower(c, x, y, r, petal, centre, n=6):
    for k in range(n):
        a = k * math.tau / n
        c.circle(x + r * 0.55 * math.cos(a), y + r * 0.55 * math.sin(a), r * 0.45, fill=rgba(petal))
    c.circle(x, y, r * 0.35, fill=rgba(centre))


def draw_pattern(c, kind, x0, y0, w, h):
    name, cols = PATTERNS[kind]
    rng = random.Random(4000 + kind)
    c.rrect(x0, y0, x0 + w, y0 + h, 0, fill=rgba(cols[0]))
    if kind == 0:  # dots of several sizes on a diagonal grid
        step = 80
        for j in range(-1, int(h / step) + 2):
            for i in range(-1, int(w / step) + 2):
                x = x0 + i * step + (j % 2) * step / 2
                y = y0 + j * step * 0.9
                col = cols[1 + (i + j) % 3]
                c.circle(x, y, 22 + 8 * ((i * 7 + j * 3) % 3), fill=rgba(col))
                c.circle(x - 8, y - 8, 6, fill=rgba(WHITE, 120))
    elif kind == 1:  # stacked waves
        band = 56
        for j in range(int(h / band) + 2):
            col = mix(cols[1], cols[2], (j % 4) / 3) if j % 2 else lighter(cols[1], 0.5)
            base = y0 + j * band
            pts = [(x0 + w * i / 60, base + 16 * math.sin(i / 60 * math.tau * 3 + j * 0.8)) for i in range(61)]
            c.polygon(pts + [(x0 + w, y0 + h), (x0, y0 + h)], fill=rgba(col))
            for i in range(0, 60, 10):
                x, y = pts[i]
                c.circle(x + 14, y + 10, 5, fill=rgba(WHITE, 150))
    elif kind == 2:  # night sky of stars
        c.vgradient(cols[0], mix(cols[0], cols[3], 0.6), (x0, y0, x0 + w, y0 + h))
        for _ in range(90):
            c.circle(x0 + rng.uniform(0, w), y0 + rng.uniform(0, h), rng.uniform(1, 2.6), fill=rgba(WHITE, rng.randint(110, 230)))
        for _ in range(22):
            _star(c, x0 + rng.uniform(20, w - 20), y0 + rng.uniform(20, h - 20), rng.uniform(14, 34),
                  rgba(cols[1] if rng.random() < 0.7 else cols[3]), rot=rng.uniform(0, 1))
    elif kind == 3:  # flower tiles on a checker
        step = 100
        for j in range(int(h / step) + 1):
            for i in range(int(w / step) + 1):
                x, y = x0 + i * step, y0 + j * step
                if (i + j) % 2:
                    c.rrect(x + 4, y + 4, x + step - 4, y + step - 4, 18, fill=rgba(lighter(cols[2], 0.6)))
                _flower(c, x + step / 2, y + step / 2, 34, cols[1 if (i + j) % 2 == 0 else 2], cols[3])
    elif kind == 4:  # a rosette in the middle, echoed in rings
        cx, cy = x0 + w / 2, y0 + h / 2
        for ring in range(9, 0, -1):
            r = ring * 46
            col = cols[1 + ring % 3]
            n = 8 + ring * 2
            for k in range(n):
                a = k * math.tau / n + ring * 0.2
                c.circle(cx + r * math.cos(a), cy + r * math.sin(a), 10 + ring * 2.2, fill=rgba(lighter(col, 0.15 * (ring % 2))))
        for k in range(12):
            a = k * math.tau / 12
            c.ellipse(cx + 50 * math.cos(a) - 26, cy + 50 * math.sin(a) - 26, cx + 50 * math.cos(a) + 26,
                      cy + 50 * math.sin(a) + 26, fill=rgba(cols[2]))
        c.circle(cx, cy, 40, fill=rgba(cols[3]))
        c.circle(cx, cy, 18, fill=rgba(WHITE))
    elif kind == 5:  # confetti
        for _ in range(120):
            x, y = x0 + rng.uniform(0, w), y0 + rng.uniform(0, h)
            col = rgba(cols[1 + rng.randrange(len(cols) - 1)])
            t = rng.random()
            s = rng.uniform(13, 26)
            if t < 0.35:
                c.circle(x, y, s * 0.7, fill=col)
            elif t < 0.7:
                a = rng.uniform(0, math.tau)
                c.polygon([(x + s * math.cos(a + k * math.tau / 3), y + s * math.sin(a + k * math.tau / 3)) for k in range(3)], fill=col)
            else:
                a = rng.uniform(0, math.pi)
                dx, dy = s * math.cos(a), s * math.sin(a)
                c.line([(x - dx, y - dy), (x + dx, y + dy)], fill=col, width=9)
    elif kind == 6:  # rainbow arches stacked in rows
        c.rrect(x0, y0, x0 + w, y0 + h, 0, fill=(255, 248, 236, 255))
        r0 = 110
        for j in range(int(h / 150) + 2):
            for i in range(-1, int(w / (2 * r0)) + 2):
                cx = x0 + i * 2 * r0 + (j % 2) * r0
                cy = y0 + j * 150 + 60
                for k, col in enumerate(cols):
                    r = r0 - k * 16
                    c.pieslice(cx - r, cy - r, cx + r, cy + r, 180, 360, fill=rgba(col))
                c.pieslice(cx - r0 + 96, cy - r0 + 96, cx + r0 - 96, cy + r0 - 96, 180, 360, fill=rgba(WHITE))
    elif kind == 7:  # honeycomb
        r = 46
        dx, dy = r * math.sqrt(3), r * 1.5
        for j in range(int(h / dy) + 2):
            for i in range(-1, int(w / dx) + 2):
                x = x0 + i * dx + (j % 2) * dx / 2
                y = y0 + j * dy
                col = cols[1] if (i * 3 + j * 5) % 7 else cols[2]
                pts = [(x + (r - 4) * math.cos(math.pi / 6 + k * math.pi / 3), y + (r - 4) * math.sin(math.pi / 6 + k * math.pi / 3)) for k in range(6)]
                c.polygon(pts, fill=rgba(col))
                c.circle(x - 12, y - 14, 7, fill=rgba(WHITE, 110))
        # a small bee for company
        bx, by = x0 + w * 0.66, y0 + h * 0.38
        c.ellipse(bx - 30, by - 60, bx + 4, by - 14, fill=(255, 255, 255, 200))
        c.ellipse(bx - 4, by - 60, bx + 30, by - 14, fill=(255, 255, 255, 200))
        c.ellipse(bx - 44, by - 28, bx + 44, by + 28, fill=(255, 214, 90, 255))
        for k in (-14, 12):
            c.rrect(bx + k - 7, by - 26, bx + k + 7, by + 26, 6, fill=(90, 70, 80, 255))
        c.circle(bx - 28, by - 6, 5, fill=(74, 63, 92, 255))
    return name

