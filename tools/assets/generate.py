#!/usr/bin/python3
"""Writes every picture and sound the app ships (assets/) and the content server's sample
pictures (server/seed/images/). The output is the same, byte for byte, on every run.

    /usr/bin/python3 tools/assets/generate.py [--root DIR] [--sheet contact.png]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from PIL import Image  # noqa: E402

from sorvane_art import content, screens, sounds, ui  # noqa: E402
from sorvane_art.canvas import CATEGORY, save_png  # noqa: E402

LOCKS = ("blue", "red", "yellow", "pink")


def build(root):
    """Yields (relative path, picture or None) as each file is written."""
    a = os.path.join(root, "assets")

    def png(rel, img):
        save_png(img, os.path.join(a, rel))
        return rel, img

    yield png("images/intro.png", screens.intro())
    yield png("images/main/main_bg.png", screens.main_bg())
    yield png("images/main/bg.png", screens.list_bg())
    yield png("images/progress_img.png", ui.spinner())
    yield png("images/refresh_img.png", ui.refresh_icon())
    yield png("images/progress_loading_img.png", ui.loading_bar())

    for cat in (1, 2, 3, 4):
        for pressed, suffix in ((False, "n"), (True, "s")):
            yield png("images/main/main_type%d_btn_%s.png" % (cat, suffix), screens.category_button(cat, pressed))
    for pressed, suffix in ((False, "n"), (True, "s")):
        yield png("images/main/main_notice_btn_%s.png" % suffix, screens.notice_button(pressed))
        yield png("images/main/main_apps_icon_bg_%s.png" % suffix, screens.apps_cell(highlight=pressed))
    yield png("images/main/main_apps_bg.png", screens.apps_strip_bg())
    yield png("images/main/main_apps_title.png", screens.apps_title())
    yield png("images/main/main_apps_down.png", screens.apps_down_badge())
    yield png("images/main/main_top_img.png", screens.top_bubble())
    yield png("images/main/main_top_char_img.png", screens.top_character())

    yield png("images/popup_bg.png", ui.popup_panel())
    for side in ("left", "right"):
        for pressed, suffix in ((False, "n"), (True, "s")):
            yield png("images/popup_btn_%s_%s.png" % (side, suffix), ui.popup_button(side, pressed))
    for pressed, suffix in ((False, "n"), (True, "s")):
        yield png("images/notice_image_dialog_close_btn_%s.png" % suffix, screens.notice_close(pressed))
        yield png("images/stage/close_btn_%s.png" % suffix, screens.stage_close(pressed))
        yield png("images/stage/list_offerwall_btn_%s.png" % suffix, screens.offerwall_button(pressed))
        yield png("images/offer/offer_close_btn_%s.png" % suffix, ui.close_button(76, pressed=pressed))
        yield png("images/offer/offer_offer_btn_%s.png" % suffix, screens.offer_button(0, pressed))
        yield png("images/offer/offer_vedio_btn_%s.png" % suffix, screens.offer_button(1, pressed))
        yield png("images/stage/type4/list_type4_char_btn_%s.png" % suffix, content.char_button(pressed))
    yield png("images/offer/offer_bg.png", screens.offer_panel())
    yield png("images/stage/list_coin_bg.png", screens.coin_panel())
    for colour in LOCKS:
        yield png("images/stage/list_lock_%s.png" % colour, ui.lock_mark(colour))

    for cat in (1, 2, 4):
        d = "images/stage/type%d/list_type%d_" % (cat, cat)
        thumbs = []
        for n in range(1, content.COUNTS[cat] + 1):
            art, name = content.artwork(cat, n - 1)
            yield png(d + "detail_%d.png" % n, content.detail_picture(cat, n, art, name))
            thumb = content.thumbnail(art)
            thumbs.append(thumb)
            yield png(d + "%d_btn_n.png" % n, ui.item_button(thumb, n, CATEGORY[cat]))
            yield png(d + "%d_btn_s.png" % n, ui.item_button(thumb, n, CATEGORY[cat], pressed=True))
        yield png(d + "info.png", content.info_picture(cat, thumbs[:3]))
        yield png(d + "title1.png", content.title1(cat))
        yield png(d + "title2.png", content.title2(cat))
    yield png("images/stage/type3/list_type3_info.png", content.guide_picture())

    sounds.write_click(os.path.join(a, "sounds/sound_btn_click.wav"))
    yield "sounds/sound_btn_click.wav", None
    sounds.write_levelup(os.path.join(a, "sounds/sound_levelup.mp3"))
    yield "sounds/sound_levelup.mp3", None

    seed = os.path.join(root, "server/seed/images")
    for k in range(3):
        img = screens.server_notice(k)
        save_png(img, os.path.join(seed, "notice%d.png" % (k + 1)))
        yield "../server/seed/images/notice%d.png" % (k + 1), img
    for k in range(6):
        img = screens.server_icon(k)
        save_png(img, os.path.join(seed, "icon%d.png" % (k + 1)))
        yield "../server/seed/images/icon%d.png" % (k + 1), img


def contact_sheet(items, path, cell=150):
    """All pictures side by side on a checker (so transparency shows), for a quick look."""
    pics = [(rel, img) for rel, img in items if img is not None]
    cols = 10
    rows = (len(pics) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * cell, rows * cell), (236, 236, 236))
    tile = Image.new("RGB", (16, 16), (210, 210, 210))
    for y in range(0, sheet.height, 16):
        for x in range(0, sheet.width, 16):
            if (x // 16 + y // 16) % 2:
                sheet.paste(tile, (x, y))
    for k, (rel, img) in enumerate(pics):
        im = img.convert("RGBA")
        im.thumbnail((cell - 8, cell - 8), Image.LANCZOS) if im.width > 1 else None
        if im.width == 1:
            im = im.resize((cell - 8, im.height), Image.NEAREST)
        x, y = (k % cols) * cell + (cell - im.width) // 2, (k // cols) * cell + (cell - im.height) // 2
        sheet.paste(im, (x, y), im)
    sheet.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", default=os.path.normpath(os.path.join(here, "..", "..")), help="repository root")
    p.add_argument("--sheet", help="also write a contact sheet of every picture to this PNG")
    args = p.parse_args()
    items = []
    for rel, img in build(args.root):
        items.append((rel, img))
    print("%d files written under %s" % (len(items), args.root))
    if args.sheet:
        contact_sheet(items, args.sheet)


if __name__ == "__main__":
    main()
