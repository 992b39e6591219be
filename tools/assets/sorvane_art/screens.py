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

SERVER_APPS = [
    ("꽃잎 일기", CORAL, "flower"),
    ("별빛 퍼즐", LAVENDER, "star"),
    ("바다 색칠", SKY, "wave"),
    ("숲속 요가", MINT, "leaf"),
    ("해님 날씨", SUN, "sun"),
    ("하트 메모", PINK, "heart"),
]


def _symbol(c, kind, x, y, r, col):
    if kind == "flower":
        for k in range(5):
            a = k * math.tau / 5 - math.pi / 2
            c.circle(x + r * 0.5 * math.cos(a), y + r * 0.5 * math.sin(a), r * 0.42, fill=col)
        c.circle(x, y, r * 0.3, fill=rgba(SUN))
    elif kind == "star":
        pts = []
        for k in range(10):
            rr = r if k % 2 == 0 else r * 0.45
            a = -math.pi / 2 + k * math.pi / 5
            pts.append((x + rr * math.cos(a), y + rr * math.sin(a)))
        c.polygon(pts, fill=col)
    elif kind == "wave":
        for k in range(3):
            yy = y - r * 0.5 + k * r * 0.5
            pts = [(x - r + 2 * r * i / 20, yy + r * 0.16 * math.sin(i / 20 * math.tau * 1.5)) for i in range(21)]
            c.line(pts, fill=col, width=r * 0.22)
    elif kind == "leaf":
        c.ellipse(x - r * 0.55, y - r, x + r * 0.55, y + r, fill=col)
        c.line([(x, y - r * 0.7), (x, y + r * 1.1)], fill=rgba(WHITE), width=r * 0.1)
    elif kind == "sun":
        for k in range(8):
            a = k * math.tau / 8
            c.line([(x + r * 0.7 * math.cos(a), y + r * 0.7 * math.sin(a)), (x + r * math.cos(a), y + r * math.sin(a))], fill=col, width=r * 0.16)
        c.circle(x, y, r * 0.5, fill=col)
    else:
        c.circle(x - r * 0.45, y - r * 0.2, r * 0.5, fill=col)
        c.circle(x + r * 0.45, y - r * 0.2, r * 0.5, fill=col)
        c.polygon([(x - r * 0.93, y), (x + r * 0.93, y), (x, y + r * 0.9)], fill=col)


def server_icon(index):
    name, colour, kind = SERVER_APPS[index]
    s = 192
    c = Canvas(s, s)
    c.vgradient(lighter(colour, 0.3), darker(colour, 0.05), (0, 0, s, s), mask=c.rrect_mask(0, 0, s, s, 44))
    c.circle(s * 0.72, s * 0.24, 46, fill=rgba(WHITE, 40))
    c.circle(s / 2, s / 2, 62, fill=rgba(WHITE))
    _symbol(c, kind, s / 2, s / 2, 40, rgba(colour if kind != "sun" else darker(colour, 0.08)))
    return c.finish()


def server_notice(index):
    """720 x 1200 posters for the image notice; the close button sits in the top right."""
    name, colour, kind = SERVER_APPS[index]
    heads = ["새 그림이 도착했어요!", "친구와 함께 즐겨요", "지금 설치하면 코인 두 배"]
    subs = ["%s에서 매일 새로운 그림을 만나 보세요" % name,
            "%s, 친구를 초대하면 선물이 와요" % name,
            "%s 설치하고 100원 더 받기" % name]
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
    c.text(w / 2, 140, "추천 앱", 34, fill=rgba(WHITE), stroke=2, stroke_fill=rgba(darker(colour, 0.25)))
    c.text(w / 2, 215, name, 70, fill=rgba(WHITE), stroke=3, stroke_fill=rgba(darker(colour, 0.3)))
    c.rrect(60, 740, w - 60, 940, 40, fill=rgba(WHITE, 230))
    c.text(w / 2, 800, heads[index % 3], 44, fill=rgba(INK))
    c.text(w / 2, 870, subs[index % 3], 26, fill=rgba(INK_SOFT))
    c.rrect(w / 2 - 200, 1010, w / 2 + 200, 1110, 50, fill=rgba(darker(colour, 0.15)))
    c.text(w / 2, 1060, "눌러서 만나 보기", 36, fill=rgba(WHITE))
    return c.finish()

