"""Drawing helpers shared by every asset: palette, fonts, a supersampled canvas, PNG output."""

import os

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/nanum"
FONT_BOLD = os.path.join(FONT_DIR, "NanumSquareRoundB.ttf")
FONT_REGULAR = os.path.join(FONT_DIR, "NanumSquareRoundR.ttf")

# One soft palette for the whole app.
CREAM = (255, 247, 236)
PAPER = (255, 252, 247)
INK = (74, 63, 92)
INK_SOFT = (128, 116, 146)
CORAL = (255, 138, 122)
PEACH = (255, 190, 160)
SUN = (255, 209, 102)
MINT = (120, 214, 190)
SKY = (126, 184, 240)
LAVENDER = (184, 162, 240)
PINK = (255, 158, 196)
WHITE = (255, 255, 255)
COIN = (255, 196, 64)
COIN_DARK = (222, 150, 30)

# Category accents: 1 landscapes, 2 animals, 3 guide, 4 patterns.
CATEGORY = {1: SKY, 2: CORAL, 3: MINT, 4: LAVENDER}

SS = 3  # supersampling factor: shapes are drawn large and shrunk for smooth edges


def mix(a, b, t):
    """Linear blend of two RGB(A) colours, t = 0 gives a."""
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def darker(c, t=0.2):
    return mix(c[:3], (0, 0, 0), t) + tuple(c[3:])


def lighter(c, t=0.3):
    return mix(c[:3], (255, 255, 255), t) + tuple(c[3:])


def rgba(c, a=255):
    return tuple(c[:3]) + (a,)


_fonts = {}


def font(size, bold=True):
    key = (size, bold)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(FONT_BOLD if bold else FONT_REGULAR, size)
    return _fonts[key]


class Canvas:
    """An RGBA picture drawn at SS times its final size; coordinates are in final pixels
    with the origin at the top left."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), rgba(fill, fill[3] if len(fill) > 3 else 255))

    def s(self, v):
        return int(round(v * SS))

    def box(self, x0, y0, x1, y1):
        return [self.s(x0), self.s(y0), self.s(x1), self.s(y1)]

    def layer(self):
        return Image.new("RGBA", self.img.size, (0, 0, 0, 0))

    def paste_layer(self, layer):
        self.img = Image.alpha_composite(self.img, layer)

    # Shapes ---------------------------------------------------------------
    def _shifted(self, bounds, colors, fn):
        pad = 4
        bx0 = max(int(min(bounds[0], bounds[2]) * SS) - pad, 0)
        by0 = max(int(min(bounds[1], bounds[3]) * SS) - pad, 0)
        if all(col is None or len(col) < 4 or col[3] == 255 for col in colors):
            fn(ImageDraw.Draw(self.img), self.s, self.s)
            return
        bx1 = min(int(max(bounds[0], bounds[2]) * SS) + pad, self.img.width)
        by1 = min(int(max(bounds[1], bounds[3]) * SS) + pad, self.img.height)
        if bx1 <= bx0 or by1 <= by0:
            return
        tile = Image.new("RGBA", (bx1 - bx0, by1 - by0), (0, 0, 0, 0))
        fn(ImageDraw.Draw(tile), lambda v: int(round(v * SS)) - bx0, lambda v: int(round(v * SS)) - by0)
        self.img.alpha_composite(tile, dest=(bx0, by0))

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, width=0):
        w = self.s(width) if width else 0
        self._shifted((x0, y0, x1, y1), (fill, outline), lambda d, X, Y: d.rounded_rectangle(
            [X(x0), Y(y0), X(x1), Y(y1)], radius=self.s(r), fill=fill, outline=outline, width=w))

    def ellipse(self, x0, y0, x1, y1, fill=None, outline=None, width=0):
        w = self.s(width) if width else 0
        self._shifted((x0, y0, x1, y1), (fill, outline), lambda d, X, Y: d.ellipse(
            [X(x0), Y(y0), X(x1), Y(y1)], fill=fill, outline=outline, width=w))

    def circle(self, cx, cy, r, fill=None, outline=None, width=0):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, width)

    def polygon(self, pts, fill=None, outline=None, width=0):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        w = self.s(width) if width else 1
        self._shifted((min(xs), min(ys), max(xs), max(ys)), (fill, outline), lambda d, X, Y: d.polygon(
            [(X(x), Y(y)) for x, y in pts], fill=fill, outline=outline, width=w))

    def line(self, pts, fill, width, joint="curve"):
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        r = width / 2

        def fn(d, X, Y):
            d.line([(X(x), Y(y)) for x, y in pts], fill=fill, width=self.s(width), joint=joint)
            for x, y in (pts[0], pts[-1]):  # round caps
                d.ellipse([X(x - r), Y(y - r), X(x + r), Y(y + r)], fill=fill)

        self._shifted((min(xs) - r, min(ys) - r, max(xs) + r, max(ys) + r), (fill,), fn)

    def arc(self, x0, y0, x1, y1, start, end, fill, width):
        self._shifted((x0, y0, x1, y1), (fill,), lambda d, X, Y: d.arc(
            [X(x0), Y(y0), X(x1), Y(y1)], start, end, fill=fill, width=self.s(width)))

    def pieslice(self, x0, y0, x1, y1, start, end, fill):
        self._shifted((x0, y0, x1, y1), (fill,), lambda d, X, Y: d.pieslice(
            [X(x0), Y(y0), X(x1), Y(y1)], start, end, fill=fill))

    def shape_mask(self, draw_fn):
        """An L mask (full canvas) of whatever draw_fn draws in white on a Canvas-like proxy."""
        mask = Image.new("L", self.img.size, 0)
        draw_fn(ImageDraw.Draw(mask), self.s)
        return mask

    def fill_mask(self, mask, fill):
        """Paints fill (a colour or a full-size RGBA image) through mask."""
        src = fill if isinstance(fill, Image.Image) else Image.new("RGBA", self.img.size, rgba(fill, fill[3] if len(fill) > 3 else 255))
        layer = self.layer()
        layer.paste(src, (0, 0), ImageChops.multiply(mask, src.getchannel("A")))
        self.paste_layer(layer)

    def shadow(self, mask, offset=(0, 6), blur=10, color=(60, 40, 80), alpha=70):
        """A soft drop shadow of mask, drawn under what comes next."""
        m = mask.point(lambda v: v * alpha // 255)
        m = ImageChops.offset(m, self.s(offset[0]), self.s(offset[1]))
        m = m.filter(ImageFilter.GaussianBlur(self.s(blur)))
        layer = Image.new("RGBA", self.img.size, rgba(color, 255))
        layer.putalpha(m)
        self.paste_layer(layer)

    def rrect_mask(self, x0, y0, x1, y1, r):
        return self.shape_mask(lambda d, s: d.rounded_rectangle([s(x0), s(y0), s(x1), s(y1)], radius=s(r), fill=255))

    def vgradient(self, top, bottom, box=None, mask=None):
        """Vertical gradient over box (final px), clipped by an optional full-size mask."""
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        g = vertical_gradient(self.s(x1) - self.s(x0), self.s(y1) - self.s(y0), top, bottom)
        layer = self.layer()
        layer.paste(g, (self.s(x0), self.s(y0)))
        if mask is not None:
            layer.putalpha(ImageChops.multiply(layer.getchannel("A"), mask))
        self.paste_layer(layer)

    # Text ----------------------------------------------------------------
    def text(self, x, y, s, size, fill=INK, anchor="mm", bold=True, stroke=0, stroke_fill=None, spacing=6):
        """Text composited over what is there (so translucent ink and soft edges blend)."""
        f = font(self.s(size), bold)
        kw = {"anchor": anchor}
        if stroke:
            kw.update(stroke_width=self.s(stroke), stroke_fill=stroke_fill)
        multi = "\n" in s
        if multi:
            kw.update(align="center", spacing=self.s(spacing))
        probe = ImageDraw.Draw(Image.new("L", (1, 1)))
        bkw = {k: v for k, v in kw.items() if k != "stroke_fill"}
        bbox = (probe.multiline_textbbox if multi else probe.textbbox)((self.s(x), self.s(y)), s, font=f, **bkw)
        pad = self.s(2 + stroke)
        x0, y0 = bbox[0] - pad, bbox[1] - pad
        tile = Image.new("RGBA", (bbox[2] - bbox[0] + 2 * pad, bbox[3] - bbox[1] + 2 * pad), (0, 0, 0, 0))
        d = ImageDraw.Draw(tile)
        (d.multiline_text if multi else d.text)((self.s(x) - x0, self.s(y) - y0), s, font=f, fill=fill, **kw)
        layer = self.layer()
        layer.paste(tile, (x0, y0))
        self.paste_layer(layer)

    def text_width(self, s, size, bold=True):
        return font(self.s(size), bold).getlength(s) / SS

    def paste(self, other, x, y):
        """Composites another finished picture (final pixels) at (x, y)."""
        big = other.resize((other.width * SS, other.height * SS), Image.LANCZOS)
        layer = self.layer()
        layer.paste(big, (self.s(x), self.s(y)))
        self.paste_layer(layer)

    def finish(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def vertical_gradient(w, h, top, bottom):
    top, bottom = rgba(top, top[3] if len(top) > 3 else 255), rgba(bottom, bottom[3] if len(bottom) > 3 else 255)
    col = Image.new("RGBA", (1, max(h, 1)))
    col.putdata([mix(top, bottom, i / max(h - 1, 1)) for i in range(h)])
    return col.resize((max(w, 1), max(h, 1)), Image.NEAREST)


def darken_image(img, t):
    """Scales the colour channels of an RGBA picture by (1 - t), alpha unchanged."""
    r, g, b, a = img.split()
    f = lambda v: int(v * (1 - t))
    return Image.merge("RGBA", (r.point(f), g.point(f), b.point(f), a))


def save_png(img, path):
    """Writes a PNG deterministically (no timestamps or text chunks); opaque pictures drop
    their alpha channel."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if img.mode == "RGBA" and img.getchannel("A").getextrema() == (255, 255):
        img = img.convert("RGB")
    img.save(path, format="PNG", optimize=True)
