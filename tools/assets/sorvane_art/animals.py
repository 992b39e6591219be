"""Category 2: friendly animals made of circles, on pastel polka-dot backdrops."""

import random

from .canvas import INK, PINK, WHITE, darker, lighter, mix, rgba

# name, body colour, belly/muzzle colour, ears, extras, backdrop colour
ANIMALS = [
    ("고양이 나비", (255, 176, 102), (255, 236, 210), "pointed", ("whiskers", "stripes", "tail"), (255, 226, 200)),
    ("강아지 초코", (214, 160, 112), (250, 230, 206), "floppy", ("spot", "tail"), (206, 232, 250)),
    ("토끼 솜이", (250, 248, 250), (255, 224, 232), "long", ("whiskers",), (214, 240, 214)),
    ("곰돌이 보리", (176, 122, 90), (232, 196, 160), "round", (), (255, 236, 190)),
    ("여우 단풍", (250, 140, 80), (255, 246, 236), "pointed", ("tail",), (236, 226, 250)),
    ("펭귄 뽀뽀", (84, 100, 150), (255, 255, 255), "none", ("beak", "flippers"), (210, 234, 250)),
    ("부엉이 달이", (170, 130, 100), (240, 222, 196), "tufts", ("owl_eyes", "beak"), (70, 80, 140)),
    ("병아리 삐약", (255, 220, 90), (255, 240, 170), "none", ("beak", "tuft"), (200, 236, 210)),
    ("개구리 퐁당", (130, 206, 120), (220, 246, 200), "frog", (), (200, 230, 246)),
    ("판다 동글", (255, 255, 255), (255, 255, 255), "round_dark", ("patches",), (206, 236, 200)),
    ("돼지 꿀꿀", (255, 184, 196), (255, 214, 222), "pointed", ("snout",), (255, 244, 214)),
    ("고래 파랑", (120, 170, 236), (220, 236, 255), "whale", ("spout",), (180, 222, 250)),
]


def _backdrop(c, x0, y0, w, h, color, rng, night=False):
    c.vgradient(lighter(color, 0.35), color, (x0, y0, x0 + w, y0 + h))
    dot = rgba(WHITE, 70 if not night else 40)
    step = 60
    for j in range(int(h / step) + 2):
        for i in range(int(w / step) + 2):
            x = x0 + i * step + (step / 2 if j % 2 else 0)
            y = y0 + j * step
            if x < x0 + w + 10 and y < y0 + h + 10:
                c.circle(x, y, 9, fill=dot)
    if night:
        for _ in range(30):
            c.circle(x0 + rng.uniform(0, w), y0 + rng.uniform(0, h * 0.6), rng.uniform(1, 3), fill=rgba(WHITE, 200))
        c.circle(x0 + w * 0.8, y0 + h * 0.15, 36, fill=(255, 244, 200, 255))
    # a soft floor
    c.ellipse(x0 + w * 0.08, y0 + h * 0.78, x0 + w * 0.92, y0 + h * 0.96, fill=rgba(darker(color, 0.08), 255))
    c.ellipse(x0 + w * 0.14, y0 + h * 0.8, x0 + w * 0.86, y0 + h * 0.92, fill=rgba(lighter(color, 0.15), 255))


def _heart(c, x, y, s, col):
    c.circle(x - s * 0.5, y, s * 0.55, fill=col)
    c.circle(x + s * 0.5, y, s * 0.55, fill=col)
    c.polygon([(x - s * 1.02, y + s * 0.15), (x + s * 1.02, y + s * 0.15), (x, y + s * 1.25)], fill=col)


def _whale(c, cx, cy, u, body, belly):
    def E(a, b, e, f, col):
        c.ellipse(cx + a * u, cy + b * u, cx + e * u, cy + f * u, fill=rgba(col))

    # tail
    c.polygon([(cx + 50 * u, cy + 10 * u), (cx + 92 * u, cy - 34 * u), (cx + 98 * u, cy + 4 * u)], fill=rgba(body))
    c.polygon([(cx + 50 * u, cy + 10 * u), (cx + 96 * u, cy + 40 * u), (cx + 98 * u, cy + 4 * u)], fill=rgba(darker(body, 0.08)))
    E(-70, -46, 64, 50, body)
    E(-60, 6, 50, 46, belly)
    for k in range(4):
        c.arc(cx - 40 * u + k * 18 * u, cy + 14 * u, cx - 28 * u + k * 18 * u, cy + 40 * u, 100, 260, fill=rgba(darker(belly, 0.12)), width=2 * u)
    E(-46, -16, -30, 2, INK)
    E(-42, -13, -37, -8, WHITE)
    E(-60, 0, -46, 10, mix(PINK, body, 0.3))
    c.arc(cx - 66 * u, cy - 4 * u, cx - 40 * u, cy + 16 * u, 30, 150, fill=rgba(INK), width=3 * u)
    E(-4, 30, 28, 46, darker(belly, 0.06))  # flipper


def draw_animal(c, kind, cx, cy, size):
    name, body, belly, ears, extras, _ = ANIMALS[kind]
    u = size / 100.0

    def E(a, b, e, f, col, outline=None, width=0):
        c.ellipse(cx + a * u, cy + b * u, cx + e * u, cy + f * u, fill=rgba(col) if col else None,
                  outline=outline, width=width * u if width else 0)

    if ears == "whale":
        _whale(c, cx, cy, u, body, belly)
        if "spout" in extras:
            for k, (dx, dy, r) in enumerate(((-36, -54, 9), (-44, -70, 7), (-28, -72, 7), (-36, -84, 6))):
                c.circle(cx + dx * u, cy + dy * u, r * u, fill=(255, 255, 255, 230))
        return name

    shade = darker(body, 0.12)
    if body == (255, 255, 255):
        shade = (230, 230, 236)
    dark = (60, 60, 72)
    # tail behind everything
    if "tail" in extras:
        if ears == "pointed" and "stripes" not in extras:  # fox: big brush tail with a white tip
            c.polygon([(cx + 24 * u, cy + 50 * u), (cx + 78 * u, cy - 10 * u), (cx + 60 * u, cy + 60 * u)], fill=rgba(body))
            E(48, -22, 92, 16, body)
            E(70, -24, 92, -4, WHITE)
        else:
            c.line([(cx + 30 * u, cy + 50 * u), (cx + 62 * u, cy + 30 * u), (cx + 66 * u, cy)], fill=rgba(shade), width=10 * u)
    # body
    E(-40, 4, 40, 78, body)
    E(-24, 20, 24, 74, belly)
    if "flippers" in extras:
        E(-52, 14, -30, 56, shade)
        E(30, 14, 52, 56, shade)
    else:
        E(-44, 26, -22, 50, shade)
        E(22, 26, 44, 50, shade)
    E(-34, 66, -8, 84, shade)
    E(8, 66, 34, 84, shade)
    if "patches" in extras:
        E(-44, 26, -22, 50, dark)
        E(22, 26, 44, 50, dark)
        E(-34, 66, -8, 84, dark)
        E(8, 66, 34, 84, dark)
    # ears
    inner = mix(PINK, body, 0.35)
    if ears == "pointed":
        for sgn in (-1, 1):
            c.polygon([(cx + sgn * 18 * u, cy - 72 * u), (cx + sgn * 44 * u, cy - 98 * u), (cx + sgn * 46 * u, cy - 52 * u)], fill=rgba(body))
            c.polygon([(cx + sgn * 26 * u, cy - 70 * u), (cx + sgn * 41 * u, cy - 88 * u), (cx + sgn * 42 * u, cy - 60 * u)], fill=rgba(inner))
    elif ears == "long":
        for sgn in (-1, 1):
            E(sgn * 22 - 11, -132, sgn * 22 + 11, -60, body)
            E(sgn * 22 - 5, -124, sgn * 22 + 5, -68, inner)
    elif ears in ("round", "round_dark"):
        col = dark if ears == "round_dark" else body
        for sgn in (-1, 1):
            E(sgn * 34 - 16, -98, sgn * 34 + 16, -66, col)
            if ears == "round":
                E(sgn * 34 - 8, -90, sgn * 34 + 8, -74, mix(inner, body, 0.4))
    elif ears == "tufts":
        for sgn in (-1, 1):
            c.polygon([(cx + sgn * 16 * u, cy - 80 * u), (cx + sgn * 42 * u, cy - 100 * u), (cx + sgn * 44 * u, cy - 64 * u)], fill=rgba(shade))
    elif ears == "frog":
        for sgn in (-1, 1):
            E(sgn * 26 - 16, -104, sgn * 26 + 16, -72, body)
    # head
    E(-48, -92, 48, 4, body)
    if ears == "floppy":
        for sgn in (-1, 1):
            E(sgn * 46 - 14, -84, sgn * 46 + 14, -30, shade)
    if "spot" in extras:
        E(10, -78, 38, -52, shade)
    if "stripes" in extras:
        for k in (-10, 0, 10):
            c.rrect(cx + (k - 3) * u, cy - 92 * u, cx + (k + 3) * u, cy - 76 * u, 3 * u, fill=rgba(shade))
    if "tuft" in extras:
        for k in (-6, 0, 6):
            E(k - 5, -102, k + 5, -86, body)
    if "patches" in extras:
        for sgn in (-1, 1):
            E(sgn * 20 - 12, -58, sgn * 20 + 12, -34, dark)
    if "flippers" in extras:  # the penguin's white face
        E(-40, -74, 4, -12, belly)
        E(-4, -74, 40, -12, belly)
        E(-32, -44, 32, -4, belly)
    # muzzle / face disc
    if ears in ("pointed", "floppy", "round", "round_dark") and "snout" not in extras:
        E(-22, -40, 22, -8, belly if belly != body else WHITE)
    # eyes
    if ears == "frog":
        for sgn in (-1, 1):
            E(sgn * 26 - 9, -97, sgn * 26 + 9, -79, INK)
            E(sgn * 26 - 4, -94, sgn * 26 + 1, -89, WHITE)
        c.arc(cx - 24 * u, cy - 50 * u, cx + 24 * u, cy - 18 * u, 15, 165, fill=rgba(INK), width=3.5 * u)
    elif "owl_eyes" in extras:
        for sgn in (-1, 1):
            E(sgn * 20 - 17, -64, sgn * 20 + 17, -30, belly)
            E(sgn * 20 - 8, -55, sgn * 20 + 8, -39, INK)
            E(sgn * 20 - 4, -52, sgn * 20, -48, WHITE)
    else:
        ey = -50
        for sgn in (-1, 1):
            col = WHITE if "patches" in extras else INK
            E(sgn * 20 - 6, ey - 8, sgn * 20 + 6, ey + 8, INK if col == INK else dark)
            E(sgn * 20 - 2.5, ey - 5, sgn * 20 + 2, ey, WHITE)
        # cheeks
        E(-40, -34, -26, -24, mix(PINK, body, 0.2))
        E(26, -34, 40, -24, mix(PINK, body, 0.2))
    if "snout" in extras:
        E(-16, -36, 16, -14, darker(body, 0.08))
        E(-8, -29, -3, -21, darker(body, 0.35))
        E(3, -29, 8, -21, darker(body, 0.35))
    elif "beak" in extras:
        c.polygon([(cx - 8 * u, cy - 34 * u), (cx + 8 * u, cy - 34 * u), (cx, cy - 22 * u)], fill=(255, 170, 70, 255))
    elif ears != "frog":
        E(-5, -34, 5, -27, INK)  # nose
        c.arc(cx - 10 * u, cy - 32 * u, cx, cy - 20 * u, 20, 160, fill=rgba(INK), width=2.2 * u)
        c.arc(cx, cy - 32 * u, cx + 10 * u, cy - 20 * u, 20, 160, fill=rgba(INK), width=2.2 * u)
    if "whiskers" in extras:
        for sgn in (-1, 1):
            for dy in (-4, 3):
                c.line([(cx + sgn * 24 * u, cy + (-26 + dy) * u), (cx + sgn * 46 * u, cy + (-29 + dy * 1.6) * u)],
                       fill=rgba(darker(body, 0.4), 200), width=1.6 * u)
    return name


def draw_animal_scene(c, kind, x0, y0, w, h):
    rng = random.Random(2000 + kind)
    backdrop = ANIMALS[kind][5]
    night = kind == 6
    _backdrop(c, x0, y0, w, h, backdrop, rng, night)
    # a few floating hearts and sparkles
    for k in range(5):
        x, y = x0 + rng.uniform(0.08, 0.92) * w, y0 + rng.uniform(0.06, 0.4) * h
        if k % 2:
            _heart(c, x, y, rng.uniform(10, 16), rgba(lighter(PINK, 0.2), 220))
        else:
            s = rng.uniform(8, 14)
            c.polygon([(x, y - s * 1.6), (x + s * 0.4, y - s * 0.4), (x + s * 1.6, y), (x + s * 0.4, y + s * 0.4),
                       (x, y + s * 1.6), (x - s * 0.4, y + s * 0.4), (x - s * 1.6, y), (x - s * 0.4, y - s * 0.4)],
                      fill=rgba(WHITE, 220))
    size = min(w, h) * 0.5
    u = size / 100.0
    if kind == 11:
        return draw_animal(c, kind, x0 + w / 2 - 14 * u, y0 + h * 0.55, size)
    return draw_animal(c, kind, x0 + w / 2, y0 + h * 0.9 - 84 * u, size)
