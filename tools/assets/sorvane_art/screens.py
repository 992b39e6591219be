"""Full-screen backgrounds, the main menu's pieces, the offer layer and the content
server's sample pictures."""

import math
import random

from PIL import Image, ImageChops

from .canvas import (CATEGORY, COIN, CORAL, CREAM, INK, INK_SOFT, LAVENDER, MINT, PAPER, PEACH, PINK, SKY, SUN,
                     WHITE, Canvas, darker, lighter, rgba)
from .content import NAMES, emblem
from .landscapes import _cloud
from .mascot import draw_mascot
from .ui import PRESS_SHIFT, close_button, coin, gloss, soft_card

W, H = 720, 1280
APP_NAME = "Sorvane"
TAGLINE = "매일 만나는 따뜻한 그림 한 장"


def _sky(c, top=(255, 226, 214), bottom=CREAM):
    c.vgradient(top, bottom)


def _confetti_dots(c, rng, n, box, alpha=120):
    x0, y0, x1, y1 = box
    cols = (CORAL, SUN, MINT, SKY, LAVENDER, PINK)
    for k in range(n):
        c.circle(rng.uniform(x0, x1), rng.uniform(y0, y1), rng.uniform(3, 7), fill=rgba(cols[k % len(cols)], alpha))


def _hills(c, y, colours, w=W, h=H, seed=7):
    rng = random.Random(seed)
    for k, col in enumerate(colours):
        base = y + k * 46
        ph = rng.uniform(0, math.tau)
        pts = [(w * i / 48, base + 22 * math.sin(i / 48 * math.tau * 1.3 + ph) + 10 * math.sin(i / 48 * math.tau * 3.1 + ph * 2))
               for i in range(49)]
        c.polygon(pts + [(w, h), (0, h)], fill=rgba(col))


def logo(c, x, y, size, colour=WHITE, shadow=CORAL, anchor="mm"):
    c.text(x, y + size * 0.06, APP_NAME, size, fill=rgba(darker(shadow, 0.12)), anchor=anchor)
    c.text(x, y, APP_NAME, size, fill=rgba(colour), anchor=anchor, stroke=max(2, size // 22), stroke_fill=rgba(shadow))


def intro():
    c = Canvas(W, H)
    _sky(c, (255, 214, 196), (255, 244, 226))
    rng = random.Random(11)
    for x, y, s in ((120, 210, 34), (590, 150, 28), (560, 930, 24), (150, 1010, 30)):
        _cloud(c, x, y, s, alpha=230)
    _confetti_dots(c, rng, 36, (30, 80, W - 30, 1120), alpha=140)
    # a sunny disc behind the character
    for r, a in ((210, 50), (170, 90)):
        c.circle(W / 2, 430, r, fill=rgba(WHITE, a))
    draw_mascot(c, W / 2 - 10, 440, 250)
    logo(c, W / 2, 740, 104)
    c.rrect(W / 2 - 250, 815, W / 2 + 250, 875, 30, fill=rgba(WHITE, 200))
    c.text(W / 2, 846, TAGLINE, 30, fill=rgba(INK))
    _hills(c, 1090, [lighter(MINT, 0.35), lighter(MINT, 0.1), MINT], seed=3)
    c.text(W / 2, 1230, "그림을 불러오는 중이에요…", 22, fill=rgba(WHITE), stroke=1, stroke_fill=rgba(darker(MINT, 0.3)))
    return c.finish()


def main_bg():
    """The main menu backdrop. Engine y runs up from the bottom: the grey band covers 0-126,
    the apps strip 126-356, the category buttons 500-769, the character 1008-1258."""
    c = Canvas(W, H)
    _sky(c, (190, 226, 250), (255, 240, 228))
    rng = random.Random(21)
    for x, y, s in ((110, 330, 30), (470, 300, 22), (640, 420, 26), (300, 400, 20)):
        _cloud(c, x, y, s, alpha=235)
    _confetti_dots(c, rng, 24, (20, 90, W - 20, 480), alpha=110)
    logo(c, 40, 150, 88, anchor="lm")
    c.rrect(40, 222, 420, 272, 25, fill=rgba(WHITE, 210))
    c.text(230, 248, TAGLINE, 24, fill=rgba(INK))
    # meadow behind the category buttons and the strip
    _hills(c, 440, [lighter(MINT, 0.5), lighter(MINT, 0.3)], seed=5)
    c.vgradient(lighter(MINT, 0.3), lighter(MINT, 0.15), (0, 560, W, H))
    for k in range(18):
        x, y = rng.uniform(20, W - 20), rng.uniform(460, 500)
        c.circle(x, y, 5, fill=rgba((WHITE, PINK, SUN)[k % 3]))
    c.text(W / 2, 822, "어떤 그림을 볼까요?", 28, fill=rgba(darker(MINT, 0.45)))
    return c.finish()


def list_bg():
    """The content list and item-view backdrop: soft paper with a dotted pattern."""
    c = Canvas(W, H)
    c.vgradient((255, 246, 236), (255, 236, 226))
    for j in range(0, H // 48 + 1):
        for i in range(0, W // 48 + 1):
            x = i * 48 + (24 if j % 2 else 0)
            c.circle(x, j * 48, 3.5, fill=rgba(lighter(PEACH, 0.35)))
    c.rrect(-40, -40, W + 40, 118, 40, fill=rgba(lighter(CORAL, 0.62)))
    _hills(c, 1170, [lighter(PEACH, 0.4), lighter(PEACH, 0.2)], seed=9)
    return c.finish()


def category_button(category, pressed=False):
    """A main-menu category card, 317 x 130."""
    accent = CATEGORY[category]
    w, h = 317, 130
    c = Canvas(w, h)
    dy = PRESS_SHIFT if pressed else 0
    soft_card(c, 5, 4, w - 5, h - 8, 30, accent, pressed=pressed)
    if not pressed:
        gloss(c, 5, 4, w - 5, h - 8, 30, alpha=45)
    ex, ey = 66, h / 2 - 2 + dy
    c.circle(ex, ey + 2, 42, fill=rgba(darker(accent, 0.2), 120))
    c.circle(ex, ey, 42, fill=rgba(WHITE))
    emblem(c, category, ex, ey, 28)
    sub = {1: "풍경 12장", 2: "동물 12장", 3: "처음이라면 여기", 4: "패턴 8장"}[category]
    c.text(122, ey - 16, NAMES[category], 34, fill=rgba(WHITE), anchor="lm", stroke=1, stroke_fill=rgba(darker(accent, 0.25)))
    c.text(124, ey + 24, sub, 20, fill=rgba(lighter(accent, 0.85)), anchor="lm")
    c.polygon([(w - 40, ey - 12), (w - 26, ey), (w - 40, ey + 12)], fill=rgba(WHITE, 220))
    out = c.finish()
    if pressed:
        from .canvas import darken_image
        out = darken_image(out, 0.08)
    return out


def notice_button(pressed=False):
    w, h = 150, 64
    c = Canvas(w, h)
    dy = PRESS_SHIFT if pressed else 0
    soft_card(c, 4, 3, w - 4, h - 7, 26, WHITE, pressed=pressed)
    # a small megaphone
    x, y = 30, h / 2 - 2 + dy
    col = rgba(darker(CORAL, 0.15) if pressed else CORAL)
    c.polygon([(x - 12, y - 5), (x + 6, y - 14), (x + 6, y + 10), (x - 12, y + 3)], fill=col)
    c.rrect(x - 16, y - 6, x - 8, y + 4, 2, fill=col)
    c.arc(x + 4, y - 10, x + 16, y + 6, 300, 60, fill=col, width=2.5)
    c.text(98, y + 1, "공지사항", 21, fill=rgba(INK))
    return c.finish()


def apps_strip_bg():
    """720 x 230: the recommended-apps strip; its top 40 px hold the title."""
    w, h = 720, 230
    c = Canvas(w, h)
    c.vgradient((255, 255, 255, 235), (255, 248, 240, 235), (0, 0, w, h))
    c.rrect(0, 0, w, 4, 0, fill=rgba(lighter(CORAL, 0.3)))
    c.rrect(0, 4, w, 42, 0, fill=rgba(lighter(CORAL, 0.72)))
    for k in range(0, w, 24):
        c.circle(k + 12, 42, 4, fill=rgba(lighter(CORAL, 0.72)))
    return c.finish()


def apps_title():
    w, h = 170, 36
    c = Canvas(w, h)
    c.rrect(2, 2, w - 2, h - 2, (h - 4) / 2, fill=rgba(CORAL))
    c.polygon([(20, 9), (23, 15), (30, 16), (25, 21), (26, 28), (20, 25), (14, 28), (15, 21), (10, 16), (17, 15)], fill=rgba(WHITE))
    c.text(98, h / 2, "추천 앱", 22, fill=rgba(WHITE))
    return c.finish()


def apps_cell(highlight=False):
    """143 x 190: a cell of the strip. The icon sits at 31 above the centre, the name
    below y = 65 from the bottom. The highlight is drawn over the cell and its icon."""
    w, h = 143, 190
    c = Canvas(w, h)
    if highlight:
        c.rrect(4, 4, w - 4, h - 4, 24, fill=rgba(CORAL, 70))
        c.rrect(4, 4, w - 4, h - 4, 24, outline=rgba(CORAL), width=4)
        return c.finish()
    soft_card(c, 4, 3, w - 4, h - 6, 24, WHITE, border=lighter(INK_SOFT, 0.7))
    cy = h / 2 - 31
    c.rrect(w / 2 - 52, cy - 52, w / 2 + 52, cy + 52, 24, fill=rgba(lighter(PEACH, 0.6)))
    return c.finish()


def apps_down_badge():
    w, h = 30, 30
    c = Canvas(w, h)
    c.circle(15, 15, 13, fill=rgba(MINT))
    c.circle(15, 15, 13, outline=rgba(WHITE), width=2)
    c.rrect(13, 7, 17, 17, 2, fill=rgba(WHITE))
    c.polygon([(8, 15), (22, 15), (15, 22)], fill=rgba(WHITE))
    return c.finish()


def top_bubble():
    from .ui import speech_bubble
    return speech_bubble(220, 80, "반가워요!")


def top_character():
    c = Canvas(200, 200)
    draw_mascot(c, 92, 104, 118)
    return c.finish()


# Offer layer ---------------------------------------------------------------------------

def offer_panel():
    """600 x 420. The close button sits at (472, 303) from the bottom left, the offer-wall
    button at 186-286 and the video button at 52-152 from the bottom."""
    w, h = 600, 420
    c = Canvas(w, h)
    mask = soft_card(c, 6, 4, w - 6, h - 8, 36, PAPER)
    band = Canvas(w, h)
    band.vgradient(lighter(COIN, 0.25), lighter(COIN, 0.05), (0, 0, w, 122))
    img = band.img
    img.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    c.paste_layer(img)
    coin(c, 62, 62, 30)
    c.text(108, 50, "코인 충전소", 36, fill=rgba(INK), anchor="lm")
    c.text(110, 92, "무료로 코인을 모아 보세요", 20, fill=rgba(darker(INK_SOFT, 0.1)), anchor="lm")
    return c.finish()


def offer_button(kind, pressed=False):
    """440 x 100: kind 0 the offer wall, kind 1 the video offer."""
    w, h = 440, 100
    colour = MINT if kind == 0 else SKY
    c = Canvas(w, h)
    dy = PRESS_SHIFT if pressed else 0
    soft_card(c, 5, 4, w - 5, h - 8, 28, colour, pressed=pressed)
    if not pressed:
        gloss(c, 5, 4, w - 5, h - 8, 28, alpha=45)
    ix, iy = 58, h / 2 - 2 + dy
    c.circle(ix, iy, 30, fill=rgba(WHITE))
    if kind == 0:  # a gift box
        col = rgba(darker(colour, 0.15))
        c.rrect(ix - 17, iy - 6, ix + 17, iy + 17, 4, fill=col)
        c.rrect(ix - 20, iy - 14, ix + 20, iy - 4, 4, fill=col)
        c.rrect(ix - 3, iy - 14, ix + 3, iy + 17, 1, fill=rgba(CORAL))
        c.circle(ix - 7, iy - 18, 6, outline=rgba(CORAL), width=3)
        c.circle(ix + 7, iy - 18, 6, outline=rgba(CORAL), width=3)
        title, sub = "무료 코인 받기", "추천 앱을 설치하고 코인을 받아요"
    else:  # a play button
        c.polygon([(ix - 9, iy - 14), (ix + 15, iy), (ix - 9, iy + 14)], fill=rgba(darker(colour, 0.15)))
        title, sub = "동영상 보고 코인 받기", "짧은 영상을 보면 코인이 쌓여요"
    c.text(104, iy - 14, title, 30, fill=rgba(WHITE), anchor="lm", stroke=1, stroke_fill=rgba(darker(colour, 0.3)))
    c.text(106, iy + 22, sub, 18, fill=rgba(lighter(colour, 0.85)), anchor="lm")
    coin(c, w - 44, iy, 16)
    return c.finish()


def coin_panel():
    """250 x 76: the balance panel; the app right-aligns the amount 21 px from its right."""
    w, h = 250, 76
    c = Canvas(w, h)
    soft_card(c, 4, 4, w - 4, h - 8, (h - 12) / 2, WHITE, border=lighter(COIN, 0.2))
    coin(c, 38, h / 2 - 2, 20)
    c.rrect(66, 20, 70, h - 24, 2, fill=rgba(lighter(INK_SOFT, 0.6)))
    return c.finish()


def offerwall_button(pressed=False):
    """82 x 76: the coin top-up button next to the balance."""
    w, h = 82, 76
    c = Canvas(w, h)
    dy = PRESS_SHIFT if pressed else 0
    soft_card(c, 4, 4, w - 4, h - 8, 22, CORAL, pressed=pressed)
    if not pressed:
        gloss(c, 4, 4, w - 4, h - 8, 22, alpha=50)
    c.rrect(w / 2 - 4, 14 + dy, w / 2 + 4, 40 + dy, 3, fill=rgba(WHITE))
    c.rrect(w / 2 - 13, 23 + dy, w / 2 + 13, 31 + dy, 3, fill=rgba(WHITE))
    c.text(w / 2, 52 + dy, "충전", 16, fill=rgba(WHITE))
    return c.finish()


def stage_close(pressed=False):
    return close_button(64, CORAL, pressed)


def notice_close(pressed=False):
    return close_button(64, pressed=pressed, dark=True)


# Content server samples -----------------------------------------------------------------

# The sample apps the reference content server lists, in its order (icon1 ... icon6).
SERVER_APPS = [
    ("그림 퍼즐", SKY, "puzzle"),
    ("색칠 놀이", CORAL, "palette"),
    ("동물 친구들", SUN, "paw"),
    ("풍경 배경화면", MINT, "landscape"),
    ("짝 맞추기", LAVENDER, "cards"),
    ("스티커 앨범", PINK, "sticker"),
]

# The image notices advertise the first three apps.
NOTICES = [
    ("새 퍼즐 그림 50장 추가!", "조각을 맞춰 예쁜 그림을 완성해요"),
    ("이번 주 인기 색칠 그림", "손가락으로 칠하는 즐거운 그림책"),
    ("바다 동물 친구들이 왔어요", "귀여운 동물 도감을 만나 보세요"),
]


def _symbol(c, kind, x, y, r, colour):
    col = rgba(colour)
    if kind == "puzzle":
        x, y = x - r * 0.04, y + r * 0.08
        c.rrect(x - r * 0.62, y - r * 0.5, x + r * 0.5, y + r * 0.62, r * 0.16, fill=col)
        c.circle(x - r * 0.06, y - r * 0.62, r * 0.24, fill=col)
        c.circle(x + r * 0.62, y + r * 0.06, r * 0.24, fill=col)
        c.circle(x - r * 0.62, y + r * 0.06, r * 0.2, fill=rgba(WHITE))
    elif kind == "palette":
        c.ellipse(x - r, y - r * 0.78, x + r, y + r * 0.78, fill=col)
        c.circle(x + r * 0.42, y + r * 0.3, r * 0.18, fill=rgba(WHITE))
        for k, (dx, dy, pc) in enumerate(((-0.5, -0.3, SUN), (-0.05, -0.45, MINT), (0.42, -0.25, SKY), (-0.45, 0.25, LAVENDER))):
            c.circle(x + dx * r, y + dy * r, r * 0.17, fill=rgba(pc))
    elif kind == "paw":
        c.ellipse(x - r * 0.5, y - r * 0.05, x + r * 0.5, y + r * 0.75, fill=col)
        for dx, dy in ((-0.72, -0.35), (-0.27, -0.78), (0.27, -0.78), (0.72, -0.35)):
            c.circle(x + dx * r, y + dy * r, r * 0.24, fill=col)
    elif kind == "landscape":
        c.rrect(x - r, y - r * 0.75, x + r, y + r * 0.75, r * 0.2, fill=rgba(lighter(colour, 0.72)))
        c.circle(x + r * 0.42, y - r * 0.3, r * 0.22, fill=rgba(SUN))
        c.pieslice(x - r, y - r * 0.3, x + r * 0.5, y + r * 1.1, 180, 360, fill=rgba(darker(colour, 0.12)))
        c.pieslice(x - r * 0.3, y - r * 0.1, x + r, y + r * 0.9, 180, 360, fill=col)
        c.rrect(x - r, y + r * 0.38, x + r, y + r * 0.75, r * 0.2, fill=col)
        c.rrect(x - r, y + r * 0.38, x + r, y + r * 0.5, 0, fill=col)
    elif kind == "cards":
        for k, (dx, tilt) in enumerate(((-0.3, -0.25), (0.3, 0.25))):
            cx = x + dx * r
            pts = []
            for px, py in ((-0.4, -0.55), (0.4, -0.55), (0.4, 0.55), (-0.4, 0.55)):
                pts.append((cx + r * (px * math.cos(tilt) - py * math.sin(tilt)), y + r * (px * math.sin(tilt) + py * math.cos(tilt))))
            c.polygon(pts, fill=rgba(WHITE))
            c.polygon(pts, outline=col, width=r * 0.1)
            c.circle(cx, y, r * 0.16, fill=rgba(CORAL if k else colour))
    else:  # a star sticker with a white rim
        for rr, fill in ((1.0, rgba(WHITE)), (0.82, col)):
            pts = []
            for k in range(10):
                q = r * rr if k % 2 == 0 else r * rr * 0.5
                a = -math.pi / 2 + k * math.pi / 5
                pts.append((x + q * math.cos(a), y + q * math.sin(a)))
            c.polygon(pts, fill=fill)


def server_icon(index):
    name, colour, kind = SERVER_APPS[index]
    s = 192
    c = Canvas(s, s)
    c.vgradient(lighter(colour, 0.3), darker(colour, 0.05), (0, 0, s, s), mask=c.rrect_mask(0, 0, s, s, 44))
    c.circle(s * 0.72, s * 0.24, 46, fill=rgba(WHITE, 40))
    c.circle(s / 2, s / 2, 64, fill=rgba(WHITE))
    _symbol(c, kind, s / 2, s / 2 + 2, 42, darker(colour, 0.08) if colour == SUN else colour)
    return c.finish()


def server_notice(index):
    """720 x 1200 posters for the image notice; the close button sits in the top right."""
    name, colour, kind = SERVER_APPS[index]
    head, sub = NOTICES[index]
    w, h = 720, 1200
    c = Canvas(w, h)
    c.vgradient(lighter(colour, 0.55), lighter(colour, 0.1))
    rng = random.Random(300 + index)
    _confetti_dots(c, rng, 60, (20, 20, w - 20, h - 20), alpha=150)
    for r, a in ((300, 50), (240, 90)):
        c.circle(w / 2, 480, r, fill=rgba(WHITE, a))
    icon = server_icon(index)
    m = c.rrect_mask(w / 2 - 150, 330, w / 2 + 150, 630, 70)
    c.shadow(m, offset=(0, 10), blur=12, alpha=70)
    c.paste(icon.resize((300, 300), Image.LANCZOS), w / 2 - 150, 330)
    edge = rgba(darker(colour, 0.45 if colour == SUN else 0.3))
    c.text(w / 2, 140, "추천 앱", 34, fill=rgba(WHITE), stroke=2, stroke_fill=edge)
    c.text(w / 2, 215, name, 70, fill=rgba(WHITE), stroke=3, stroke_fill=edge)
    c.rrect(60, 740, w - 60, 940, 40, fill=rgba(WHITE, 230))
    c.text(w / 2, 800, head, 44, fill=rgba(INK))
    c.text(w / 2, 870, sub, 28, fill=rgba(INK_SOFT))
    c.rrect(w / 2 - 200, 1010, w / 2 + 200, 1110, 50, fill=rgba(darker(colour, 0.15)))
    c.text(w / 2, 1060, "지금 만나 보기", 36, fill=rgba(WHITE))
    return c.finish()

