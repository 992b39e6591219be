"""The picture content of the list categories: item-view pictures, their item buttons,
the information pictures and the titles."""

from PIL import Image, ImageChops

from .animals import ANIMALS, draw_animal_scene
from .canvas import CATEGORY, INK, INK_SOFT, PAPER, WHITE, Canvas, darker, lighter, rgba
from .landscapes import SCENES, draw_landscape
from .mascot import draw_mascot
from .patterns import PATTERNS, draw_pattern
from .ui import coin, padlock, soft_card

NAMES = {1: "풍경 그림", 2: "동물 친구", 3: "이용 안내", 4: "패턴 아트"}
COUNTS = {1: len(SCENES), 2: len(ANIMALS), 4: len(PATTERNS)}
TAGLINES = {
    1: "마음이 편안해지는 풍경을 골라 보세요",
    2: "귀여운 동물 친구를 만나 보세요",
    4: "알록달록 패턴을 구경해 보세요",
}

ART_W, ART_H = 600, 760
DETAIL_W, DETAIL_H = 640, 900


def artwork(category, index):
    """The bare illustration (ART_W x ART_H) and its Korean name; index is 0-based."""
    c = Canvas(ART_W, ART_H, (255, 255, 255, 255))
    draw = {1: draw_landscape, 2: draw_animal_scene, 4: draw_pattern}[category]
    name = draw(c, index, 0, 0, ART_W, ART_H)
    return c.finish(), name


def paste_rounded(c, img, x, y, r):
    big = img.resize((img.width * 3, img.height * 3), Image.LANCZOS)
    layer = c.layer()
    layer.paste(big, (c.s(x), c.s(y)))
    clip = c.rrect_mask(x, y, x + img.width, y + img.height, r)
    layer.putalpha(ImageChops.multiply(layer.getchannel("A"), clip))
    c.paste_layer(layer)


def detail_picture(category, number, art, name):
    """The full-screen item picture: the illustration on a paper card with its number and caption."""
    accent = CATEGORY[category]
    c = Canvas(DETAIL_W, DETAIL_H)
    soft_card(c, 8, 6, DETAIL_W - 8, DETAIL_H - 12, 34, PAPER)
    ax, ay = (DETAIL_W - ART_W) / 2, 20
    paste_rounded(c, art, ax, ay, 24)
    # caption band
    cy = ay + ART_H + (DETAIL_H - 12 - ay - ART_H) / 2
    bx = 64
    c.circle(bx, cy + 2, 32, fill=rgba(darker(accent, 0.25), 90))
    c.circle(bx, cy, 32, fill=rgba(accent))
    c.text(bx, cy + 1, "%02d" % number, 26, fill=rgba(WHITE))
    c.text(bx + 50, cy - 14, name, 34, fill=rgba(INK), anchor="lm")
    c.text(bx + 50, cy + 24, "%s · %d번째 그림" % (NAMES[category], number), 20, fill=rgba(INK_SOFT), anchor="lm", bold=False)
    # a little sparkle on the card's right
    sx, sy = DETAIL_W - 56, cy
    c.polygon([(sx, sy - 18), (sx + 5, sy - 5), (sx + 18, sy), (sx + 5, sy + 5), (sx, sy + 18), (sx - 5, sy + 5),
               (sx - 18, sy), (sx - 5, sy - 5)], fill=rgba(lighter(accent, 0.1)))
    return c.finish()


def thumbnail(art):
    """The square middle of an illustration, for the item buttons."""
    side = ART_W
    top = (ART_H - side) // 2 + 40
    return art.crop((0, top, side, top + side))


def title1(category):
    """The category's name in a coloured pill with a small emblem, ~330 x 66."""
    accent = CATEGORY[category]
    w, h = 330, 66
    c = Canvas(w, h)
    soft_card(c, 4, 3, w - 4, h - 7, (h - 10) / 2, accent)
    c.rrect(8, 7, w - 8, h / 2 - 2, 20, fill=rgba(WHITE, 50))
    ex, ey = 36, h / 2 - 2
    c.circle(ex, ey, 20, fill=rgba(WHITE))
    emblem(c, category, ex, ey, 14)
    c.text(64, h / 2 - 1, NAMES[category], 30, fill=rgba(WHITE), anchor="lm", stroke=1, stroke_fill=rgba(darker(accent, 0.2)))
    c.text(w - 22, h / 2, "%d장" % COUNTS[category], 20, fill=rgba(WHITE), anchor="rm")
    return c.finish()


def title2(category):
    """A ribbon with the category's invitation, ~620 x 80."""
    accent = CATEGORY[category]
    w, h = 620, 80
    c = Canvas(w, h)
    tail = darker(accent, 0.18)
    for sgn in (-1, 1):
        x = w / 2 + sgn * (w / 2 - 30)
        c.polygon([(x - sgn * 40, 20), (x + sgn * 26, 20), (x + sgn * 8, 42), (x + sgn * 26, 64), (x - sgn * 40, 64)], fill=rgba(tail))
    soft_card(c, 48, 8, w - 48, h - 18, 18, WHITE, border=lighter(accent, 0.1))
    c.text(w / 2, (h - 10) / 2, TAGLINES[category], 26, fill=rgba(INK))
    return c.finish()


def emblem(c, category, x, y, r):
    """A tiny sign for each category: a hill and sun, a paw, an 'i', a flower."""
    accent = CATEGORY[category]
    if category == 1:
        c.circle(x + r * 0.35, y - r * 0.35, r * 0.35, fill=(255, 200, 90, 255))
        c.pieslice(x - r * 1.1, y - r * 0.3, x + r * 0.7, y + r * 1.5, 180, 360, fill=rgba(darker(accent, 0.1)))
        c.pieslice(x - r * 0.3, y - r * 0.05, x + r * 1.2, y + r * 1.4, 180, 360, fill=rgba(accent))
    elif category == 2:
        col = rgba(accent)
        c.ellipse(x - r * 0.55, y - r * 0.1, x + r * 0.55, y + r * 0.8, fill=col)
        for dx, dy in ((-0.75, -0.35), (-0.28, -0.8), (0.28, -0.8), (0.75, -0.35)):
            c.circle(x + dx * r, y + dy * r, r * 0.26, fill=col)
    elif category == 3:
        c.circle(x, y - r * 0.55, r * 0.2, fill=rgba(accent))
        c.rrect(x - r * 0.17, y - r * 0.2, x + r * 0.17, y + r * 0.75, r * 0.1, fill=rgba(accent))
    else:
        for k, (dx, dy) in enumerate(((0, -0.5), (0.5, 0), (0, 0.5), (-0.5, 0))):
            c.circle(x + dx * r, y + dy * r, r * 0.42, fill=rgba((255, 158, 196) if k % 2 else accent))
        c.circle(x, y, r * 0.3, fill=(255, 209, 102, 255))


def info_picture(category, thumbs):
    """The list categories' information card (560 x 800; the app shows it at 110 %)."""
    accent = CATEGORY[category]
    w, h = 560, 800
    c = Canvas(w, h)
    mask = soft_card(c, 8, 6, w - 8, h - 12, 36, PAPER)
    band = Canvas(w, h)
    band.vgradient(lighter(accent, 0.2), accent, (0, 0, w, 150))
    img = band.img
    img.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    c.paste_layer(img)
    c.circle(70, 78, 36, fill=rgba(WHITE))
    emblem(c, category, 70, 78, 24)
    c.text(124, 62, NAMES[category], 40, fill=rgba(WHITE), anchor="lm", stroke=1, stroke_fill=rgba(darker(accent, 0.2)))
    c.text(124, 108, "%d장의 그림이 기다려요" % COUNTS[category], 22, fill=rgba(WHITE), anchor="lm")
    # three thumbnails, fanned
    for k, t in enumerate(thumbs[:3]):
        tw = 150
        small = t.resize((tw, tw), Image.LANCZOS)
        x = 52 + k * 160
        y = 186 + (12 if k == 1 else 0)
        m = c.rrect_mask(x - 6, y - 6, x + tw + 6, y + tw + 6, 22)
        c.shadow(m, offset=(0, 4), blur=4, alpha=60)
        c.fill_mask(m, rgba(WHITE))
        paste_rounded(c, small, x, y, 18)
    lines = [
        ("그림을 누르면 크게 볼 수 있어요", "eye"),
        ("자물쇠 그림은 100원에 열 수 있어요", "lock"),
        ("코인은 오른쪽 위 충전 버튼에서 모아요", "coin"),
        ("뒤로 가기 버튼으로 목록에 돌아와요", "back"),
    ]
    y = 392
    for text, icon in lines:
        c.rrect(36, y, w - 36, y + 66, 22, fill=rgba(lighter(accent, 0.8)))
        ix, iy = 76, y + 33
        c.circle(ix, iy, 22, fill=rgba(WHITE))
        if icon == "eye":
            c.ellipse(ix - 14, iy - 8, ix + 14, iy + 8, fill=rgba(accent))
            c.circle(ix, iy, 5, fill=rgba(WHITE))
        elif icon == "lock":
            padlock(c, ix, iy + 3, 20, accent)
        elif icon == "coin":
            coin(c, ix, iy, 13)
        else:
            c.polygon([(ix - 12, iy), (ix + 2, iy - 12), (ix + 2, iy + 12)], fill=rgba(accent))
            c.rrect(ix - 2, iy - 5, ix + 13, iy + 5, 3, fill=rgba(accent))
        c.text(112, iy + 1, text, 23, fill=rgba(INK), anchor="lm")
        y += 80
    c.text(w / 2, h - 52, "마음에 드는 그림을 찾아보세요!", 24, fill=rgba(darker(accent, 0.35)))
    return c.finish()


def guide_picture():
    """Category 3's single information picture (600 x 900): how the app works."""
    accent = CATEGORY[3]
    w, h = 600, 900
    c = Canvas(w, h)
    mask = soft_card(c, 8, 6, w - 8, h - 12, 40, PAPER)
    band = Canvas(w, h)
    band.vgradient(lighter(accent, 0.25), accent, (0, 0, w, 260))
    img = band.img
    img.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    c.paste_layer(img)
    draw_mascot(c, 112, 146, 116)
    c.text(244, 104, "이용 안내", 46, fill=rgba(WHITE), anchor="lm", stroke=1, stroke_fill=rgba(darker(accent, 0.25)))
    c.text(246, 158, "Sorvane과 함께하는 그림 산책", 22, fill=rgba(WHITE), anchor="lm")
    steps = [
        (1, "카테고리를 골라요", "풍경, 동물, 패턴 중 하나를 눌러요"),
        (2, "그림을 눌러 크게 봐요", "뒤로 가기 버튼으로 돌아와요"),
        (3, "잠긴 그림은 코인으로", "그림 하나에 100원이에요"),
        (4, "코인을 무료로 모아요", "충전소에서 앱 설치나 동영상으로"),
    ]
    y = 290
    for n, head, sub in steps:
        c.rrect(34, y, w - 34, y + 120, 28, fill=rgba(WHITE))
        c.rrect(34, y, w - 34, y + 120, 28, outline=rgba(lighter(accent, 0.35)), width=2)
        c.circle(96, y + 60, 34, fill=rgba(CATEGORY[[1, 2, 4, 3][n - 1]]))
        c.text(96, y + 61, str(n), 34, fill=rgba(WHITE))
        c.text(150, y + 44, head, 30, fill=rgba(INK), anchor="lm")
        c.text(150, y + 84, sub, 21, fill=rgba(INK_SOFT), anchor="lm", bold=False)
        y += 138
    c.text(w / 2, h - 50, "오늘도 즐거운 그림 여행 되세요!", 24, fill=rgba(darker(accent, 0.4)))
    return c.finish()


def char_button(pressed=False):
    """Category 4's character button, 82 x 100: the mascot waving in a small frame."""
    from .ui import PRESS_DARKEN, PRESS_SHIFT
    w, h = 82, 100
    c = Canvas(w, h)
    dy = PRESS_SHIFT if pressed else 0
    soft_card(c, 3, 3, w - 3, h - 6, 22, lighter(CATEGORY[4], 0.55), pressed=pressed)
    draw_mascot(c, w / 2 - 4, 48 + dy, 46)
    c.rrect(12, h - 28 + dy, w - 12, h - 10 + dy, 9, fill=rgba(darker(CATEGORY[4], PRESS_DARKEN) if pressed else CATEGORY[4]))
    c.text(w / 2, h - 19 + dy, "안녕!", 13, fill=rgba(WHITE))
    return c.finish()

