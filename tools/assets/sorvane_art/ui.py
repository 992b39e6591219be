"""Buttons, panels, badges and indicators in one rounded, soft style.

Every pressed variant is the normal one pushed down a few pixels, with a shorter shadow
and darker colours, so all buttons of the app react the same way."""

import math

from PIL import Image, ImageChops

from .canvas import (COIN, COIN_DARK, CORAL, INK, INK_SOFT, PAPER, WHITE, Canvas, darken_image,
                     darker, lighter, rgba)

SHADOW = (90, 60, 110)
PRESS_SHIFT = 3
PRESS_DARKEN = 0.16


def soft_card(c, x0, y0, x1, y1, r, fill, pressed=False, shadow=True, border=None):
    """A rounded card with a soft drop shadow; returns its mask (for clipping content)."""
    dy = PRESS_SHIFT if pressed else 0
    mask = c.rrect_mask(x0, y0 + dy, x1, y1 + dy, r)
    if shadow:
        c.shadow(mask, offset=(0, 1.5 if pressed else 4), blur=2.5 if pressed else 3.5, color=SHADOW,
                 alpha=60 if pressed else 80)
    col = darker(fill, PRESS_DARKEN * 0.6) if pressed else fill
    if isinstance(col, tuple):
        c.fill_mask(mask, rgba(col))
    if border:
        c.rrect(x0, y0 + dy, x1, y1 + dy, r, outline=rgba(border), width=2)
    return mask


def gloss(c, x0, y0, x1, y1, r, alpha=60):
    """A light band along the top half, which makes a flat card read as a soft button."""
    c.rrect(x0 + 4, y0 + 3, x1 - 4, y0 + (y1 - y0) * 0.48, max(r - 3, 2), fill=rgba(WHITE, alpha))


def pressed_version(img, darken=PRESS_DARKEN, shift=PRESS_SHIFT):
    """The pressed look of a finished button picture: shifted down and darker."""
    out = Image.new("RGBA", img.size, (0, 0, 0, 0))
    out.paste(darken_image(img, darken), (0, shift))
    return out


def close_button(size, color=CORAL, pressed=False, dark=False):
    """A round button with a white cross."""
    c = Canvas(size, size)
    m = 4
    dy = PRESS_SHIFT if pressed else 0
    r = size / 2 - m
    cx, cy = size / 2, size / 2 - 1 + dy
    mask = c.shape_mask(lambda d, s: d.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], fill=255))
    if not pressed:
        c.shadow(mask, offset=(0, 2), blur=2, color=SHADOW, alpha=80)
    if dark:
        c.fill_mask(mask, (40, 36, 56, 200 if not pressed else 235))
    else:
        c.fill_mask(mask, rgba(darker(color, PRESS_DARKEN) if pressed else color))
    c.circle(cx, cy, r, outline=(255, 255, 255, 255), width=max(2.5, size / 24))
    k = r * 0.42
    wdt = max(4, size / 11)
    c.line([(cx - k, cy - k), (cx + k, cy + k)], fill=(255, 255, 255, 255), width=wdt)
    c.line([(cx + k, cy - k), (cx - k, cy + k)], fill=(255, 255, 255, 255), width=wdt)
    return c.finish()


def coin(c, cx, cy, r):
    c.circle(cx, cy + r * 0.12, r, fill=rgba(COIN_DARK))
    c.circle(cx, cy, r, fill=rgba(COIN))
    c.circle(cx, cy, r * 0.72, outline=rgba(lighter(COIN, 0.45)), width=max(1.5, r * 0.12))
    c.text(cx, cy + r * 0.04, "C", r * 1.0, fill=rgba(COIN_DARK))


def padlock(c, cx, cy, s, color):
    """A padlock drawn in color, centred on (cx, cy), s = body width."""
    c.arc(cx - s * 0.32, cy - s * 0.78, cx + s * 0.32, cy - s * 0.1, 180, 360, fill=rgba(darker(color, 0.25)), width=s * 0.14)
    c.rrect(cx - s * 0.32 - s * 0.07, cy - s * 0.45, cx - s * 0.32 + s * 0.07, cy - s * 0.1, s * 0.05, fill=rgba(darker(color, 0.25)))
    c.rrect(cx + s * 0.32 - s * 0.07, cy - s * 0.45, cx + s * 0.32 + s * 0.07, cy - s * 0.1, s * 0.05, fill=rgba(darker(color, 0.25)))
    c.rrect(cx - s * 0.5, cy - s * 0.2, cx + s * 0.5, cy + s * 0.45, s * 0.14, fill=rgba(color))
    c.circle(cx, cy + s * 0.06, s * 0.1, fill=(255, 255, 255, 255))
    c.rrect(cx - s * 0.04, cy + s * 0.06, cx + s * 0.04, cy + s * 0.28, s * 0.03, fill=(255, 255, 255, 255))


# The item card geometry, shared by item buttons and lock marks so the veil fits exactly.
ITEM = 189
ITEM_CARD = (6, 4, 183, 180)
ITEM_RADIUS = 28


def item_button(thumb, number, accent, pressed=False):
    """A 189 x 189 item: the picture's thumbnail in a white card with a number badge."""
    c = Canvas(ITEM, ITEM)
    x0, y0, x1, y1 = ITEM_CARD
    dy = PRESS_SHIFT if pressed else 0
    soft_card(c, x0, y0, x1, y1, ITEM_RADIUS, WHITE, pressed=pressed)
    inset = 8
    tw, th = int(x1 - x0 - 2 * inset), int(y1 - y0 - 2 * inset)
    t = thumb.resize((tw, th), Image.LANCZOS)
    if pressed:
        t = darken_image(t, PRESS_DARKEN + 0.08)
    tx, ty = x0 + inset, y0 + inset + dy
    clip = c.rrect_mask(tx, ty, tx + tw, ty + th, ITEM_RADIUS - inset + 2)
    big = t.resize((tw * 3, th * 3), Image.LANCZOS)
    layer = c.layer()
    layer.paste(big, (c.s(tx), c.s(ty)))
    layer.putalpha(ImageChops.multiply(layer.getchannel("A"), clip))
    c.paste_layer(layer)
    if pressed:  # inner shadow along the top edge reads as pushed in
        c.rrect(tx, ty, tx + tw, ty + 10, 8, fill=(40, 30, 60, 50))
    # number badge
    bx, by = x0 + 24, y0 + 24 + dy
    c.circle(bx, by + 1.5, 17, fill=(60, 40, 80, 60))
    c.circle(bx, by, 17, fill=rgba(darker(accent, PRESS_DARKEN) if pressed else accent))
    c.circle(bx, by, 17, outline=(255, 255, 255, 255), width=2.5)
    c.text(bx, by + 1, str(number), 17 if number < 10 else 15, fill=(255, 255, 255, 255))
    return c.finish()


LOCK_COLOURS = {
    "blue": (92, 150, 236),
    "red": (240, 96, 96),
    "yellow": (246, 184, 40),
    "pink": (246, 120, 176),
}


def lock_mark(colour):
    """A 189 x 189 overlay: a translucent veil over the item card with a padlock badge."""
    col = LOCK_COLOURS[colour]
    c = Canvas(ITEM, ITEM)
    x0, y0, x1, y1 = ITEM_CARD
    c.rrect(x0, y0, x1, y1, ITEM_RADIUS, fill=rgba(col, 150))
    c.rrect(x0, y0, x1, y1, ITEM_RADIUS, outline=rgba(darker(col, 0.1), 230), width=3)
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2 - 12
    mask = c.shape_mask(lambda d, s: d.ellipse([s(cx - 40), s(cy - 40), s(cx + 40), s(cy + 40)], fill=255))
    c.shadow(mask, offset=(0, 3), blur=3, color=darker(col, 0.5), alpha=90)
    c.circle(cx, cy, 40, fill=(255, 255, 255, 255))
    padlock(c, cx, cy + 6, 40, col)
    # price tag
    py = y1 - 30
    c.rrect(cx - 44, py - 16, cx + 44, py + 16, 16, fill=(255, 255, 255, 240))
    coin(c, cx - 24, py, 10)
    c.text(cx + 10, py + 1, "100원", 17, fill=rgba(darker(col, 0.35)))
    return c.finish()


def spinner(size=80):
    """Twelve dots fading round a circle: reads as turning when the app rotates it."""
    c = Canvas(size, size)
    cx = cy = size / 2
    r = size * 0.36
    n = 12
    for k in range(n):
        a = -math.pi / 2 + k * math.tau / n
        t = k / (n - 1)
        dot = size * (0.045 + 0.045 * t)
        col = (int(255 - (255 - CORAL[0]) * t), int(255 - (255 - CORAL[1]) * t), int(255 - (255 - CORAL[2]) * t))
        c.circle(cx + r * math.cos(a), cy + r * math.sin(a), dot + 1.5, fill=(255, 255, 255, int(90 + 130 * t)))
        c.circle(cx + r * math.cos(a), cy + r * math.sin(a), dot, fill=rgba(col, int(70 + 185 * t)))
    return c.finish()


def refresh_icon(size=80):
    """A round white badge with a circular arrow."""
    c = Canvas(size, size)
    cx = cy = size / 2
    mask = c.shape_mask(lambda d, s: d.ellipse([s(4), s(3), s(size - 4), s(size - 5)], fill=255))
    c.shadow(mask, offset=(0, 2), blur=2, color=SHADOW, alpha=80)
    c.fill_mask(mask, (255, 255, 255, 255))
    r = size * 0.24
    w = size * 0.09
    c.arc(cx - r, cy - 1 - r, cx + r, cy - 1 + r, 320, 250 + 360, fill=rgba(CORAL), width=w)
    # arrow head at the arc's end (250 degrees: upper left, pointing right-ish)
    a = math.radians(250)
    hx, hy = cx + r * math.cos(a), cy - 1 + r * math.sin(a)
    hs = size * 0.13
    c.polygon([(hx + hs * 1.1, hy), (hx - hs * 0.3, hy - hs * 0.9), (hx - hs * 0.3, hy + hs * 0.9)], fill=rgba(CORAL))
    return c.finish()


def loading_bar():
    """1 x 16: the app stretches it across the screen."""
    img = Image.new("RGBA", (1, 16))
    top, mid, bottom = lighter(CORAL, 0.35), CORAL, darker(CORAL, 0.12)
    px = []
    for y in range(16):
        t = y / 15
        if t < 0.5:
            col = tuple(int(a + (b - a) * t * 2) for a, b in zip(top, mid))
        else:
            col = tuple(int(a + (b - a) * (t - 0.5) * 2) for a, b in zip(mid, bottom))
        px.append(col + (255,))
    img.putdata(px)
    return img


def pill_button(w, h, label, colour, pressed=False, size=None, icon=None, text_colour=WHITE):
    c = Canvas(w, h)
    m = 4
    soft_card(c, m, m - 1, w - m, h - m - 2, (h - 2 * m) / 2, colour, pressed=pressed)
    dy = PRESS_SHIFT if pressed else 0
    if not pressed:
        gloss(c, m, m - 1, w - m, h - m - 2, (h - 2 * m) / 2, alpha=55)
    fs = size or (h - 2 * m) * 0.42
    tx = w / 2
    if icon:
        tw = c.text_width(label, fs)
        ix = w / 2 - (tw + fs * 1.3) / 2 + fs * 0.5
        icon(c, ix, h / 2 - 2 + dy, fs * 0.55)
        tx = ix + fs * 0.8 + tw / 2
    c.text(tx, h / 2 - 1 + dy, label, fs, fill=rgba(darker(text_colour, PRESS_DARKEN) if pressed and text_colour != WHITE else text_colour))
    return c.finish()


def panel(w, h, header_colour=None, header_h=0, radius=36):
    """A cream panel with a soft shadow and an optional coloured header band."""
    c = Canvas(w, h)
    m = 10
    mask = soft_card(c, m, m - 4, w - m, h - m, radius, PAPER)
    if header_colour:
        band = c.layer()
        hb = Canvas(w, h)
        hb.vgradient(lighter(header_colour, 0.25), header_colour, (0, 0, w, m - 4 + header_h))
        band = hb.img
        band.putalpha(ImageChops.multiply(band.getchannel("A"), mask))
        c.paste_layer(band)
    c.rrect(m, m - 4, w - m, h - m, radius, outline=rgba(lighter(INK_SOFT, 0.6)), width=1.5)
    return c


def popup_panel(w=560, h=380, btn_h=90):
    c = Canvas(w, h)
    r = 30
    c.rrect(0, 0, w, h, r, fill=(255, 255, 255, 250))
    # a thin accent line under the title and the button row's separators
    tint = Canvas(w, h)
    tint.vgradient(rgba(lighter(CORAL, 0.8), 255), rgba(lighter(CORAL, 0.8), 0), (0, 0, w, 130))
    band = tint.img
    band.putalpha(ImageChops.multiply(band.getchannel("A"), c.rrect_mask(0, 0, w, h, r)))
    c.paste_layer(band)
    c.rrect(1, h - btn_h - 1, w - 1, h - btn_h + 1, 0, fill=rgba(lighter(INK_SOFT, 0.6)))
    c.rrect(0, 0, w, h, r, outline=rgba(lighter(INK_SOFT, 0.55)), width=2)
    return c.finish()


def popup_button(side, pressed, w=280, h=90, r=30):
    """One half of the popup's bottom row; only its outer bottom corner is rounded, like the
    panel's, so the two halves tile the panel's bottom edge."""
    c = Canvas(w, h)
    col = (222, 230, 244, 255) if pressed else (248, 250, 255, 255)
    if side == "left":
        c.rrect(1, -r, w + r, h - 1, r - 1, fill=col)
    else:
        c.rrect(-r, -r, w - 1, h - 1, r - 1, fill=col)
    c.rrect(0, 0, w, 2, 0, fill=rgba(lighter(INK_SOFT, 0.55)))
    inner = w - 1 if side == "left" else 0
    c.rrect(inner, 14, inner + 1, h - 14, 0, fill=rgba(lighter(INK_SOFT, 0.55)))
    return c.finish()


def speech_bubble(w, h, text, colour=WHITE):
    c = Canvas(w, h)
    bh = h - 16
    mask = c.rrect_mask(4, 3, w - 4, bh, bh / 2 - 2)
    tail = c.shape_mask(lambda d, s: d.polygon([(s(w * 0.62), s(bh - 4)), (s(w * 0.8), s(bh - 4)), (s(w * 0.7), s(h - 2))], fill=255))
    m = ImageChops.lighter(mask, tail)
    c.shadow(m, offset=(0, 2), blur=2, color=SHADOW, alpha=70)
    c.fill_mask(m, rgba(colour))
    c.text(w / 2, bh / 2 + 1, text, bh * 0.42, fill=rgba(INK))
    return c.finish()

