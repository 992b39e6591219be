"""The app's character: a round, sunny little painter with a coral beret."""

from .canvas import CORAL, INK, PINK, WHITE, darker, mix

BODY = (255, 214, 120)
BODY_SHADE = (246, 186, 92)
BELLY = (255, 240, 200)


def draw_mascot(c, cx, cy, size, wave=True, brush=True):
    """Draws the character centred on (cx, cy); size is the body's width."""
    u = size / 100.0  # one unit = 1 % of the body width

    def P(x, y):
        return cx + x * u, cy + y * u

    def E(x0, y0, x1, y1, fill, outline=None, width=0):
        a, b = P(x0, y0)
        e, f = P(x1, y1)
        c.ellipse(a, b, e, f, fill=fill, outline=outline, width=width * u if width else 0)

    # ground shadow
    E(-38, 44, 38, 56, (90, 70, 110, 40))
    # feet
    E(-30, 34, -8, 50, BODY_SHADE)
    E(8, 34, 30, 50, BODY_SHADE)
    # arms: the left one waves
    if wave:
        E(-62, -26, -38, -2, BODY_SHADE)
    else:
        E(-58, 2, -36, 24, BODY_SHADE)
    E(38, 2, 60, 24, BODY_SHADE)
    # ears
    E(-42, -62, -16, -36, BODY_SHADE)
    E(16, -62, 42, -36, BODY_SHADE)
    E(-36, -56, -22, -42, PINK)
    E(22, -56, 36, -42, PINK)
    # body
    E(-50, -50, 50, 46, BODY)
    E(-30, 2, 30, 42, BELLY)
    # beret, tilted to one side, with its stalk
    a, b = P(-34, -66)
    e, f = P(26, -40)
    c.ellipse(a, b, e, f, fill=CORAL)
    c.circle(*P(-2, -66), 5 * u, fill=darker(CORAL, 0.12))
    # eyes with highlights
    for ex in (-19, 19):
        E(ex - 7, -22, ex + 7, -4, INK)
        E(ex - 3, -19, ex + 2, -13, WHITE)
    # cheeks
    E(-38, -6, -24, 4, mix(PINK, BODY, 0.25))
    E(24, -6, 38, 4, mix(PINK, BODY, 0.25))
    # smile
    a, b = P(-9, -10)
    e, f = P(9, 6)
    c.arc(a, b, e, f, 20, 160, fill=INK, width=3.2 * u)
    if brush:
        # a paintbrush held in the right hand, tip dipped in blue
        x0, y0 = P(50, 16)
        x1, y1 = P(72, -26)
        c.line([(x0, y0), (x1, y1)], fill=(176, 120, 84), width=5 * u)
        c.circle(*P(74, -30), 6 * u, fill=(126, 184, 240))
        E(42, 6, 60, 24, BODY_SHADE)
