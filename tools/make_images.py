#!/usr/bin/python3
"""Draws the interface images into resources/images/.

Needs Pillow (Debian: python3-pil) and the typefaces in resources/fonts/
(tools/fetch_fonts.sh). The output is deterministic: noise comes from a
seeded generator.

Geometry notes:
- The backgrounds are 1504 x 960 and drawn at half scale behind the
  752 x 480 editor, so all layout below is written in editor pixels and
  scaled by 2. Controls draw themselves; the background only carries what
  sits around them (fader slots, scale dots, meter wells, engraved text).
- Knob images are single frames rotated around their centre by the
  look-and-feel (start of travel = 225 degrees clockwise from twelve
  o'clock), so each knob points straight up and all its lighting is
  radially symmetric: only the pointer and the knurling turn with it.
- Fader and selector thumbs are drawn at half their pixel size.
- Every seat, scale, slot and well is placed from the editor's control
  rectangles below; `make_images.py --preview DIR` draws the controls and
  captions over both backgrounds (with and without the rectangles outlined)
  to check that they line up.
"""
import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont, ImageOps

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "resources")
FONTS = os.path.join(RESOURCES, "fonts")

ACCENT_RED = (0x8E, 0x23, 0x2F)
CREAM = (0xE8, 0xE4, 0xD6)
CAPTION_BLACK = (0, 0, 0)

EDITOR_W, EDITOR_H = 752, 480
BG_SCALE = 2          # background pixels per editor pixel
SUPERSAMPLE = 4       # vector work is drawn larger and reduced for anti-aliasing
HEADER_H = 64         # dark top strip carrying the logo and the top bar


def font(name, size):
    return ImageFont.truetype(os.path.join(FONTS, name), max(1, int(round(size))))


def em_for_height(name, height):
    """Font size whose ascent plus descent is height: how the editor's labels size their text."""
    ascent, descent = font(name, 1000).getmetrics()
    return height * 1000 / (ascent + descent)


def rgba(rgb, alpha=255):
    return tuple(rgb) + (alpha,)


# ---------------------------------------------------------------------------
# Drawing surface: an RGBA image plus anti-aliased mask painting.
# ---------------------------------------------------------------------------

class Surface:
    """Final-size RGBA image; shapes are given in 'units' (unit -> scale px)."""

    def __init__(self, image, scale):
        self.image = image
        self.scale = scale

    @property
    def size(self):
        return self.image.size

    def mask(self, draw_fn):
        """Renders draw_fn(draw, s) on a supersampled L canvas, s maps units to pixels."""
        w, h = self.size
        big = Image.new("L", (w * SUPERSAMPLE, h * SUPERSAMPLE), 0)
        k = self.scale * SUPERSAMPLE
        draw_fn(ImageDraw.Draw(big), lambda v: v * k)
        return big.resize((w, h), Image.LANCZOS)

    def paint(self, mask, colour, alpha=255, offset=(0, 0), blur=0.0):
        m = mask
        if offset != (0, 0):
            m = ImageChops.offset(m, int(offset[0]), int(offset[1]))
        if blur:
            m = m.filter(ImageFilter.GaussianBlur(blur))
        if alpha != 255:
            m = m.point(lambda v: v * alpha // 255)
        layer = Image.new("RGBA", self.size, rgba(colour, 0))
        layer.putalpha(m)
        self.image.alpha_composite(layer)

    def paint_gradient(self, mask, top, bottom, y0=0, y1=None):
        """Fills mask with a vertical gradient from top to bottom colour (RGBA)."""
        w, h = self.size
        y1 = h if y1 is None else y1
        column = Image.new("RGBA", (1, h))
        for y in range(h):
            t = min(1.0, max(0.0, (y - y0) / max(1, y1 - y0)))
            column.putpixel((0, y), tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom)))
        layer = column.resize((w, h), Image.NEAREST)
        alpha = ImageChops.multiply(layer.getchannel("A"), mask)
        layer.putalpha(alpha)
        self.image.alpha_composite(layer)


def subtract(a, b):
    return ImageChops.subtract(a, b)


def rounded(draw, s, x, y, w, h, r, fill=255):
    draw.rounded_rectangle([s(x), s(y), s(x + w), s(y + h)], radius=s(r), fill=fill)


def ellipse(draw, s, cx, cy, r, fill=255):
    draw.ellipse([s(cx - r), s(cy - r), s(cx + r), s(cy + r)], fill=fill)


def text_mask(surface, text, font_name, size, cx, cy, tracking=0.0, align="centre"):
    """Mask of text on (cx, cy) in units, centred or with its left or right end
    there; tracking in units between glyphs."""
    def draw_fn(draw, s):
        f = font(font_name, s(size))
        widths = [draw.textlength(ch, font=f) for ch in text]
        total = sum(widths) + s(tracking) * (len(text) - 1)
        x = s(cx) - {"centre": total / 2, "left": 0, "right": total}[align]
        for ch, cw in zip(text, widths):
            draw.text((x, s(cy)), ch, font=f, fill=255, anchor="lm")
            x += cw + s(tracking)
    return surface.mask(draw_fn)


def engrave(surface, mask, colour, alpha=255, light=70):
    """Cut-in look: a faint light edge below the shape, then the shape itself."""
    px = max(1, surface.scale // 2)
    surface.paint(mask, (255, 255, 255), light, offset=(0, px))
    surface.paint(mask, colour, alpha)


def recess(surface, mask, fill, depth=3):
    """A well sunk into the plate: dark fill, inner top shadow, light lower lip."""
    px = depth * surface.scale / 2
    surface.paint(subtract(ImageChops.offset(mask, 0, int(px)), mask), (255, 255, 255), 90)
    surface.paint(mask, fill)
    inner_shadow = subtract(mask, ImageChops.offset(mask, 0, int(px * 1.5)))
    surface.paint(ImageChops.multiply(inner_shadow.filter(ImageFilter.GaussianBlur(px)), mask), (0, 0, 0), 170)


# ---------------------------------------------------------------------------
# Brushed metal
# ---------------------------------------------------------------------------

def brushed(size, base, spread, seed, streak=64):
    """Horizontal brushed-metal texture: noise stretched along x, base +- spread."""
    w, h = size
    rnd = random.Random(seed)
    cols = max(2, w // streak)
    small = Image.frombytes("L", (cols, h), rnd.randbytes(cols * h))
    tex = small.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(0.7))
    tex = tex.point(lambda v: max(0, min(255, int(128 + (v - 128) * 1.6))))
    dark = tuple(max(0, c - spread) for c in base)
    light = tuple(min(255, c + spread) for c in base)
    return ImageOps.colorize(tex, black=dark, white=light).convert("RGBA")


# ---------------------------------------------------------------------------
# Backgrounds
# ---------------------------------------------------------------------------

# Control rectangles of the editor layout (editor pixels, x, y, width, height).
INPUT_FADER = (156, 96, 40, 199)
OUTPUT_FADER = (556, 96, 40, 199)
FADER_THUMB_H = 39    # fader thumbs are drawn at half their 78 pixel height
DRIVE_KNOB = (240, 112, 128, 128)
CEILING_KNOB = (384, 112, 128, 128)
HPF_KNOB = (144, 336, 64, 64)
MID_KNOB = (240, 336, 64, 64)
SIDE_KNOB = (448, 336, 64, 64)
LPF_KNOB = (544, 336, 64, 64)
GR_METER = (56, 124, 48, 272)
PEAK_METER = (648, 124, 48, 272)
CLIP_SELECTOR = (224, 280, 308, 39)
CLIP_THUMB_RADIUS = 12  # the selector's thumb indent
CLIP_THUMB_W = 24       # its thumb is drawn 24 wide and clamped inside the indented track
CLIP_MODES = 10
LOGO_AREA = (32, 0, 128, 64)
TOP_BAR = (172, 15, 532, 34)   # "<" at 172 to the right edge of "BYP" at 704
CAPTION_ROW_Y = 420            # centre of the "mid"/"side" captions (408 + 24 / 2)

# The light aluminium plate that carries every captioned control; the dark
# body around it carries the meters.
PLATE = (120, 76, 512, 372)

GR_SCALE = ("0.5", "1", "2", "3", "4", "5", "6", "8", "10", "12", "14", "16", "18", "20", "24")
PEAK_SCALE = ("65", "50", "45", "40", "35", "30", "26", "22", "18", "15", "12", "10", "7", "3", "0.5")

KNOB_START = math.radians(225)
KNOB_END = math.radians(495)
KNOB_BODY = 0.80      # knob body radius as a fraction of half the image

ENGRAVE_DARK = (34, 34, 37)
ENGRAVE_LIGHT = (150, 146, 137)


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def polar(cx, cy, r, a):
    """Point at angle a (clockwise from twelve o'clock) and radius r."""
    return cx + r * math.sin(a), cy - r * math.cos(a)


def knob_seat(surface, rect, collar, ticks, inner, outer, labels=None):
    """Machined collar the knob sits in, and a tick scale along its travel."""
    cx, cy = centre(rect)
    ring = surface.mask(lambda d, s: ellipse(d, s, cx, cy, collar))
    recess(surface, ring, (26, 26, 28), depth=2)
    lip = subtract(surface.mask(lambda d, s: ellipse(d, s, cx, cy, collar + 0.8)), ring)
    surface.paint(lip, (255, 255, 255), 70)

    def draw_ticks(draw, s):
        for i in range(ticks):
            a = KNOB_START + (KNOB_END - KNOB_START) * i / (ticks - 1)
            major = i % ((ticks - 1) // 2) == 0 if ticks > 11 else i in (0, ticks // 2, ticks - 1)
            r0 = inner - (1.0 if major else 0.0)
            r1 = outer + (1.0 if major else 0.0)
            width = 1.4 if major else 0.9
            x0, y0 = polar(cx, cy, r0, a)
            x1, y1 = polar(cx, cy, r1, a)
            draw.line([s(x0), s(y0), s(x1), s(y1)], fill=255, width=max(1, int(round(s(width)))))
    engrave(surface, surface.mask(draw_ticks), ENGRAVE_DARK, 235)

    if labels:
        low, high = labels
        for text, a in ((low, KNOB_START), (high, KNOB_END)):
            x, y = polar(cx, cy, outer + 9, a)
            engrave(surface, text_mask(surface, text, "MontserratMedium.ttf", 9, x, y), ENGRAVE_DARK, 235)


def fader_slot(surface, rect, numbers_left):
    """Slot the thumb's centre travels along, with a dB scale beside it."""
    x, y, w, h = rect
    cx = x + w / 2
    top = y + FADER_THUMB_H / 2
    bottom = y + h - FADER_THUMB_H / 2
    slot = surface.mask(lambda d, s: rounded(d, s, cx - 3, top - 6, 6, bottom - top + 12, 3))
    recess(surface, slot, (16, 16, 18), depth=2)

    def ticks(draw, s):
        for i in range(17):
            ty = top + (bottom - top) * i / 16
            major = i % 4 == 0
            length = 7 if major else 4
            for side in (-1, 1):
                x0 = cx + side * 23
                x1 = x0 + side * length
                hw = 0.75 if major else 0.5
                draw.rectangle([s(min(x0, x1)), s(ty - hw), s(max(x0, x1)), s(ty + hw)], fill=255)
    engrave(surface, surface.mask(ticks), ENGRAVE_DARK, 230)

    for i, text in enumerate(("+24", "+12", "0", "-12", "-24")):
        ty = top + (bottom - top) * i / 4
        if numbers_left:
            m = text_mask(surface, text, "MontserratMedium.ttf", 8.5, cx - 33, ty, align="right")
        else:
            m = text_mask(surface, text, "MontserratMedium.ttf", 8.5, cx + 33, ty, align="left")
        engrave(surface, m, ENGRAVE_DARK, 235)


def led_centre_y(rect, row):
    """Centre of an LED row of the meter (its layout: 15 squares and 14 gaps fill the height)."""
    x, y, w, h = rect
    inner = max(h - 2, 0)
    k = min(inner / 276, 1)
    led, gap = 17 * k, 1.5 * k
    first = (inner - (14 * gap + 15 * led)) / 2 + 1
    return y + first + row * (led + gap) + led / 2


def meter_well(surface, rect, caption, scale, bottom_up, numbers_left):
    x, y, w, h = rect
    bezel = surface.mask(lambda d, s: rounded(d, s, x - 7, y - 7, w + 14, h + 14, 9))
    surface.paint(bezel, (0, 0, 0), 150, offset=(0, surface.scale), blur=surface.scale * 2)
    surface.paint_gradient(bezel, (150, 149, 146, 255), (70, 70, 72, 255),
                           int((y - 7) * surface.scale), int((y + h + 7) * surface.scale))
    rim = subtract(bezel, surface.mask(lambda d, s: rounded(d, s, x - 6, y - 6, w + 12, h + 12, 8)))
    surface.paint(rim, (255, 255, 255), 60)
    well = surface.mask(lambda d, s: rounded(d, s, x - 3, y - 3, w + 6, h + 6, 6))
    recess(surface, well, (9, 9, 10), depth=2)

    cap = text_mask(surface, caption, "MontserratMedium.ttf", 11, x + w / 2, y - 19, tracking=2.0)
    surface.paint(cap, (0, 0, 0), 160, offset=(0, -surface.scale // 2))
    surface.paint(cap, CREAM, 230)
    unit = text_mask(surface, "dB", "MontserratMedium.ttf", 8.5, x + w / 2, y + h + 17, tracking=1.0)
    surface.paint(unit, ENGRAVE_LIGHT)

    def numbers(draw, s):
        f = font("MontserratMedium.ttf", s(8))
        for i, text in enumerate(scale):
            row = len(scale) - 1 - i if bottom_up else i
            ty = led_centre_y(rect, row)
            if numbers_left:
                draw.text((s(x - 11), s(ty)), text, font=f, fill=255, anchor="rm")
            else:
                draw.text((s(x + w + 11), s(ty)), text, font=f, fill=255, anchor="lm")
    surface.paint(surface.mask(numbers), ENGRAVE_LIGHT)


def clip_mode_centres():
    """Where the selector's thumb centre rests for each mode.

    The track is indented by the thumb radius and the thumb clamped inside
    the indented track, so the first and last modes sit half a thumb in."""
    x, y, w, h = CLIP_SELECTOR
    start, length = x + CLIP_THUMB_RADIUS, w - 2 * CLIP_THUMB_RADIUS
    lo, hi = start + CLIP_THUMB_W / 2, start + length - CLIP_THUMB_W / 2
    return [min(max(start + length * i / (CLIP_MODES - 1), lo), hi) for i in range(CLIP_MODES)]


def clip_track(surface):
    x, y, w, h = CLIP_SELECTOR
    cy = y + h / 2
    centres = clip_mode_centres()
    left, right = centres[0], centres[-1]
    groove = surface.mask(lambda d, s: rounded(d, s, left - 9, cy - 3, right - left + 18, 6, 3))
    recess(surface, groove, (16, 16, 18), depth=2)

    def ticks(draw, s):
        for tx in centres:
            draw.rectangle([s(tx - 0.7), s(cy - 17), s(tx + 0.7), s(cy - 11)], fill=255)
            draw.rectangle([s(tx - 0.7), s(cy + 11), s(tx + 0.7), s(cy + 14)], fill=255)
    engrave(surface, surface.mask(ticks), ENGRAVE_DARK, 230)


def screw(surface, cx, cy):
    head = surface.mask(lambda d, s: ellipse(d, s, cx, cy, 4.5))
    surface.paint(head, (0, 0, 0), 140, offset=(0, surface.scale), blur=surface.scale)
    surface.paint_gradient(head, (196, 194, 188, 255), (96, 95, 92, 255),
                           int((cy - 4.5) * surface.scale), int((cy + 4.5) * surface.scale))

    def slot(draw, s):
        for a in (math.radians(35), math.radians(125)):
            dx, dy = 3.2 * math.cos(a), 3.2 * math.sin(a)
            draw.line([s(cx - dx), s(cy - dy), s(cx + dx), s(cy + dy)], fill=255, width=int(s(1.1)))
    surface.paint(surface.mask(slot), (40, 40, 42), 220)


def body(surface):
    """The dark cast body under everything."""
    w, h = surface.size
    surface.image.paste(brushed((w, h), (33, 33, 35), 4, seed=3), (0, 0))
    full = Image.new("L", (w, h), 255)
    surface.paint_gradient(full, (255, 255, 255, 10), (0, 0, 0, 70), 0, h)
    # The lower right corner belongs to the interface-size grip, so no screw sits under it.
    for sx, sy in ((14, 80), (EDITOR_W - 14, 80), (14, EDITOR_H - 16)):
        screw(surface, sx, sy)
    tag = text_mask(surface, "MULTI-MODE SATURATING CLIPPER", "MontserratMedium.ttf", 8, EDITOR_W / 2,
                    EDITOR_H - 16, tracking=3.0)
    surface.paint(tag, (0, 0, 0), 150, offset=(0, -surface.scale // 2))
    surface.paint(tag, ENGRAVE_LIGHT)


def header(surface):
    w, h = surface.size
    band = surface.mask(lambda d, s: d.rectangle([0, 0, s(EDITOR_W), s(HEADER_H)], fill=255))
    texture = brushed((w, h), (22, 22, 24), 4, seed=2)
    surface.image.paste(texture, (0, 0), band)
    # Light falling from above, a bevel where the strip meets the body.
    surface.paint_gradient(band, (255, 255, 255, 14), (0, 0, 0, 40), 0, HEADER_H * surface.scale)
    edge = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H - 1), s(EDITOR_W), s(HEADER_H)], fill=255))
    surface.paint(edge, (0, 0, 0), 220)
    lip = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H), s(EDITOR_W), s(HEADER_H + 0.5)], fill=255))
    surface.paint(lip, (255, 255, 255), 40)
    shadow = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H), s(EDITOR_W), s(HEADER_H + 5)], fill=255))
    surface.paint(shadow, (0, 0, 0), 90, blur=surface.scale * 2)

    # The tray the top bar's buttons sit in.
    tx, ty, tw, th = TOP_BAR
    tray = surface.mask(lambda d, s: rounded(d, s, tx - 6, ty - 5, tw + 12, th + 10, 16))
    recess(surface, tray, (13, 13, 14), depth=2)

    lx, ly, lw, lh = LOGO_AREA
    cx = lx + lw / 2
    logo = text_mask(surface, "VANTORELLI", "JostBlack.ttf", 18, cx, ly + 27, tracking=0.5)
    surface.paint(logo, (0, 0, 0), 180, offset=(0, surface.scale))
    surface.paint(logo, CREAM)
    rule = surface.mask(lambda d, s: d.rectangle([s(cx - 20), s(ly + 40), s(cx + 20), s(ly + 41.2)], fill=255))
    surface.paint(rule, ACCENT_RED)
    sub = text_mask(surface, "CLIPPER", "MontserratMedium.ttf", 8, cx, ly + 48, tracking=2.2)
    surface.paint(sub, (170, 166, 156))


def plate(surface):
    """Brushed aluminium plate with bevelled edges, sunk into the body by its shadow."""
    w, h = surface.size
    px, py, pw, ph = PLATE
    outline = surface.mask(lambda d, s: rounded(d, s, px, py, pw, ph, 10))
    surface.paint(outline, (0, 0, 0), 200, offset=(0, 2 * surface.scale), blur=surface.scale * 4)
    texture = brushed((w, h), (196, 194, 188), 7, seed=1)
    surface.image.paste(texture, (0, 0), outline)
    # Top-lit: brighter at the top, a touch darker towards the lower edge.
    surface.paint_gradient(outline, (255, 255, 255, 30), (0, 0, 0, 40), py * surface.scale, (py + ph) * surface.scale)
    lip = int(1.5 * surface.scale)
    surface.paint(subtract(outline, ImageChops.offset(outline, 0, lip)), (255, 255, 255), 150)
    surface.paint(subtract(outline, ImageChops.offset(outline, 0, -lip)), (0, 0, 0), 110)
    edge = subtract(surface.mask(lambda d, s: rounded(d, s, px - 0.6, py - 0.6, pw + 1.2, ph + 1.2, 10.5)), outline)
    surface.paint(edge, (0, 0, 0), 200)


def background(mono):
    image = Image.new("RGBA", (EDITOR_W * BG_SCALE, EDITOR_H * BG_SCALE), (0, 0, 0, 255))
    surface = Surface(image, BG_SCALE)
    body(surface)
    header(surface)
    plate(surface)

    meter_well(surface, GR_METER, "GR", GR_SCALE, bottom_up=False, numbers_left=True)
    meter_well(surface, PEAK_METER, "PEAK", PEAK_SCALE, bottom_up=True, numbers_left=False)
    fader_slot(surface, INPUT_FADER, numbers_left=True)
    fader_slot(surface, OUTPUT_FADER, numbers_left=False)
    clip_track(surface)

    knob_seat(surface, DRIVE_KNOB, 55.5, 21, 58.5, 62.5, labels=("0", "100"))
    knob_seat(surface, CEILING_KNOB, 55.5, 21, 58.5, 62.5, labels=("-48", "0"))

    # Mid and side are hidden on a mono bus: the mono plate leaves their
    # places blank and is marked instead.
    small_knobs = (HPF_KNOB, LPF_KNOB) if mono else (HPF_KNOB, MID_KNOB, SIDE_KNOB, LPF_KNOB)
    for rect in small_knobs:
        knob_seat(surface, rect, 28.0, 11, 30.0, 33.0)

    # The filter knobs have no caption label of their own: theirs is engraved
    # in the font, size and row of the "mid" and "side" labels.
    for rect, caption in ((HPF_KNOB, "hpf"), (LPF_KNOB, "lpf")):
        cap = text_mask(surface, caption, "MontserratMedium.ttf", em_for_height("MontserratMedium.ttf", 18),
                        rect[0] + rect[2] / 2, CAPTION_ROW_Y)
        engrave(surface, cap, CAPTION_BLACK)

    if mono:
        mx = (MID_KNOB[0] + SIDE_KNOB[0] + SIDE_KNOB[2]) / 2
        badge = surface.mask(lambda d, s: rounded(d, s, mx - 36, 373, 72, 22, 11))
        recess(surface, badge, (30, 29, 30), depth=2)
        label = text_mask(surface, "MONO", "MontserratMedium.ttf", 11, mx, 384, tracking=2.0)
        surface.paint(label, CREAM)
    return image


# ---------------------------------------------------------------------------
# Knobs
# ---------------------------------------------------------------------------

KNOBS = {
    # name: (skirt, cap centre, cap edge, pointer)
    "black": ((22, 22, 23), (54, 54, 57), (26, 26, 28), CREAM),
    "orange": ((120, 60, 18), (238, 146, 62), (196, 104, 30), (26, 24, 24)),
    "red": ((84, 18, 26), (178, 52, 64), (120, 30, 42), CREAM),
    "white": ((176, 172, 162), (248, 246, 240), (214, 210, 198), ACCENT_RED),
}


def radial(size, inner, outer, radius_px, centre_px):
    """RGBA image shading from inner colour at the centre to outer at radius_px."""
    w, h = size
    grad = Image.radial_gradient("L")  # 256 x 256, 0 at centre, 255 at radius 128
    grad = grad.resize((int(radius_px * 4), int(radius_px * 4)), Image.BICUBIC)
    field = Image.new("L", size, 255)
    field.paste(grad, (int(centre_px - radius_px * 2), int(centre_px - radius_px * 2)))
    return ImageOps.colorize(field, black=inner, white=outer).convert("RGBA")


def knob(size, style):
    skirt, cap_in, cap_out, pointer = KNOBS[style]
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    surface = Surface(image, size / 2)           # units: 1.0 = half the image
    c = 1.0
    body = KNOB_BODY
    cap = body * 0.80

    disc = surface.mask(lambda d, s: ellipse(d, s, c, c, body))
    surface.paint(disc, (0, 0, 0), 150, blur=size * 0.035)   # centred shadow: looks right at any angle
    surface.paint(disc, skirt)

    # Knurled skirt: ridges turn with the knob, as on real hardware.
    def ridges(draw, s):
        n = 40
        for i in range(n):
            a = 2 * math.pi * i / n
            x0, y0 = c + cap * 1.03 * math.sin(a), c - cap * 1.03 * math.cos(a)
            x1, y1 = c + body * 0.985 * math.sin(a), c - body * 0.985 * math.cos(a)
            draw.line([s(x0), s(y0), s(x1), s(y1)], fill=255, width=max(1, int(s(0.022))))
    surface.paint(ImageChops.multiply(surface.mask(ridges), disc), (0, 0, 0), 70)
    rim = subtract(disc, surface.mask(lambda d, s: ellipse(d, s, c, c, body * 0.975)))
    surface.paint(rim, (255, 255, 255), 40)

    # Cap: shallow dish, a bright bevel ring and a dark groove where it meets the skirt.
    groove = surface.mask(lambda d, s: ellipse(d, s, c, c, cap * 1.04))
    surface.paint(groove, (0, 0, 0), 140)
    cap_mask = surface.mask(lambda d, s: ellipse(d, s, c, c, cap))
    shade = radial((size, size), cap_in, cap_out, cap * size / 2, size / 2)
    shade.putalpha(cap_mask)
    image.alpha_composite(shade)
    bevel = subtract(cap_mask, surface.mask(lambda d, s: ellipse(d, s, c, c, cap * 0.95)))
    surface.paint(bevel, (255, 255, 255), 70)
    glow = surface.mask(lambda d, s: ellipse(d, s, c, c, cap * 0.55))
    surface.paint(glow, (255, 255, 255), 18, blur=size * 0.06)

    # Spun finish: fine concentric rings of slightly varying brightness, which
    # read as machined metal and look the same at any angle.
    rnd = random.Random(size * 7 + len(style))

    def rings(shade):
        def draw_fn(draw, s):
            r = cap * 0.93
            while r > cap * 0.05:
                if (rnd.random() < 0.5) == shade:
                    draw.ellipse([s(c - r), s(c - r), s(c + r), s(c + r)], outline=255, width=1)
                r -= 1.6 / size
        return draw_fn
    surface.paint(ImageChops.multiply(surface.mask(rings(True)), cap_mask), (255, 255, 255), 22)
    surface.paint(ImageChops.multiply(surface.mask(rings(False)), cap_mask), (0, 0, 0), 16)

    # Pointer at twelve o'clock, kept off the centre where the value reads.
    def line(draw, s):
        w = max(2.0, s(0.07))
        draw.rounded_rectangle([s(c) - w / 2, s(c - body * 0.97), s(c) + w / 2, s(c - cap * 0.42)],
                               radius=w / 2, fill=255)
    surface.paint(surface.mask(line), pointer)
    return image


# ---------------------------------------------------------------------------
# Fader and selector thumbs
# ---------------------------------------------------------------------------

def thumb(size, top, bottom, line, vertical_line):
    """A fader cap lit from above with a centre index line."""
    w, h = size
    image = Image.new("RGBA", size, (0, 0, 0, 0))
    surface = Surface(image, 1)
    inset = 4
    cap = surface.mask(lambda d, s: rounded(d, s, inset, inset - 1, w - 2 * inset, h - 2 * inset, 7))
    surface.paint(cap, (0, 0, 0), 150, offset=(0, 2), blur=2)
    surface.paint_gradient(cap, rgba(top), rgba(bottom), inset, h - inset)
    edge = subtract(cap, surface.mask(lambda d, s: rounded(d, s, inset + 1.5, inset + 0.5,
                                                           w - 2 * inset - 3, h - 2 * inset - 3, 6)))
    surface.paint(edge, (0, 0, 0), 90)
    top_light = subtract(cap, ImageChops.offset(cap, 0, 2))
    surface.paint(top_light, (255, 255, 255), 110)

    def grips(draw, s):
        if vertical_line:
            for dx in (-9, -6, 6, 9):
                x = w / 2 + dx
                draw.rectangle([s(x - 0.5), s(inset + 8), s(x + 0.5), s(h - inset - 10)], fill=255)
        else:
            for dy in (-12, -8, 8, 12):
                y = h / 2 - 1 + dy
                if inset + 5 < y < h - inset - 7:
                    draw.rectangle([s(inset + 8), s(y - 0.5), s(w - inset - 8), s(y + 0.5)], fill=255)
    surface.paint(ImageChops.multiply(surface.mask(grips), cap), (0, 0, 0), 60)

    def index(draw, s):
        if vertical_line:
            draw.rectangle([s(w / 2 - 1.5), s(inset + 5), s(w / 2 + 1.5), s(h - inset - 7)], fill=255)
        else:
            draw.rectangle([s(inset + 5), s(h / 2 - 2.5), s(w - inset - 5), s(h / 2 + 0.5)], fill=255)
    surface.paint(surface.mask(index), line)
    return image


# ---------------------------------------------------------------------------
# Grid
# ---------------------------------------------------------------------------

def grid(size, minor=20, major=100):
    w, h = size
    image = Image.new("RGBA", size, (24, 24, 26, 255))
    draw = ImageDraw.Draw(image)
    for step, colour in ((minor, (42, 42, 46, 255)), (major, (70, 70, 76, 255))):
        for x in range(0, w, step):
            draw.line([(x, 0), (x, h - 1)], fill=colour)
        for y in range(0, h, step):
            draw.line([(0, y), (w - 1, y)], fill=colour)
    return image


# ---------------------------------------------------------------------------

def outputs():
    return [
        ("VANTORELLI GRID.png", lambda: grid((2470, 1634))),
        ("VANTORELLI_SLIDER_BLUE.png",
         lambda: thumb((80, 78), (96, 140, 186), (40, 76, 116), CREAM, vertical_line=False)),
        ("VANTORELLI_SLIDER_WHITE.png",
         lambda: thumb((48, 78), (252, 250, 244), (200, 196, 186), ACCENT_RED, vertical_line=True)),
        ("VANTORELLI_BG.png", lambda: background(mono=False)),
        ("VANTORELLI_BG_MONO.png", lambda: background(mono=True)),
        ("VANTORELLI_KNOB_BLACK.png", lambda: knob(128, "black")),
        ("vantorelli_KNOB_ORANGE.png", lambda: knob(128, "orange")),
        ("VANTORELLI_KNOB_RED.png", lambda: knob(256, "red")),
        ("VANTORELLI_KNOB_WHITE.png", lambda: knob(256, "white")),
        ("vantorelli_SLIDER.png",
         lambda: thumb((80, 48), (120, 120, 124), (58, 58, 62), CREAM, vertical_line=False)),
    ]


# ---------------------------------------------------------------------------
# Layout check: the backgrounds with the controls and captions drawn where the
# editor puts them, to see that every seat, slot and well sits under its
# control. Not shipped.
# ---------------------------------------------------------------------------

VALUE_LABELS = {  # caption label bounds and text
    "in": (140, 283, 72, 24), "out": (540, 283, 72, 24), "CEILING": (368, 240, 160, 40),
    "DRIVE": (224, 240, 160, 40), "mid": (224, 408, 96, 24), "side": (432, 408, 96, 24),
}
TOP_BAR_BUTTONS = [("<", (172, 15, 34, 34)), ("Default", (206, 15, 276, 34)), (">", (482, 15, 34, 34)),
                   ("A", (528, 15, 34, 34)), ("B", (562, 15, 34, 34)), ("+", (608, 15, 34, 34)),
                   ("BYP", (654, 15, 50, 34))]


def place_knob(canvas, image, rect, position):
    angle = math.degrees(KNOB_START + (KNOB_END - KNOB_START) * position)
    x, y, w, h = (v * BG_SCALE for v in rect)
    turned = image.rotate(-angle, resample=Image.BICUBIC)
    canvas.alpha_composite(turned.resize((w, h), Image.LANCZOS), (x, y))


def place_label(canvas, text, rect, font_name, size, colour):
    draw = ImageDraw.Draw(canvas)
    x, y, w, h = (v * BG_SCALE for v in rect)
    draw.text((x + w / 2, y + h / 2), text, font=font(font_name, em_for_height(font_name, size) * BG_SCALE),
              fill=rgba(colour), anchor="mm")


def preview(out_dir, mono, outlines):
    canvas = background(mono)
    s = BG_SCALE
    knobs = {"red": knob(256, "red"), "white": knob(256, "white"), "black": knob(128, "black")}
    place_knob(canvas, knobs["red"], DRIVE_KNOB, 0.35)
    place_knob(canvas, knobs["white"], CEILING_KNOB, 1.0)
    for rect, pos in ((HPF_KNOB, 0.0), (MID_KNOB, 0.8), (SIDE_KNOB, 0.5), (LPF_KNOB, 1.0)):
        if not mono or rect not in (MID_KNOB, SIDE_KNOB):
            place_knob(canvas, knobs["black"], rect, pos)

    blue = thumb((80, 78), (96, 140, 186), (40, 76, 116), CREAM, vertical_line=False)
    for rect, pos in ((INPUT_FADER, 0.5), (OUTPUT_FADER, 0.0)):
        x, y, w, h = rect
        bottom = y + h - blue.height / 2
        top = bottom + (y - bottom) * pos
        canvas.alpha_composite(blue, (int((x + (w - blue.width / 2) / 2) * s), int(round(top * s))))

    white = thumb((48, 78), (252, 250, 244), (200, 196, 186), ACCENT_RED, vertical_line=True)
    cx = clip_mode_centres()[2]
    canvas.alpha_composite(white, (int(round((cx - white.width / 4) * s)),
                                   int(round((CLIP_SELECTOR[1] + CLIP_SELECTOR[3] / 2 - white.height / 4) * s))))

    draw = ImageDraw.Draw(canvas)
    for rect, lit in ((GR_METER, 5), (PEAK_METER, 12)):
        x, y, w, h = rect
        inner = h - 2
        k = min(inner / 276, 1)
        led, gap = 17 * k, 1.5 * k
        left = (w - 2 - (2 * led + gap)) / 2 + 1
        top = (inner - (14 * gap + 15 * led)) / 2 + 1
        for row in range(15):
            on = row < lit if rect == GR_METER else (14 - row) < lit
            colour = (0xE8, 0xE4, 0xD6, 255) if on else (0x23, 0x1F, 0x20, 0xE6)
            for col in range(2):
                lx = x + left + col * (led + gap)
                ly = y + top + row * (led + gap)
                draw.rectangle([lx * s, ly * s, (lx + led) * s - 1, (ly + led) * s - 1], fill=colour)

    for text, rect in TOP_BAR_BUTTONS:
        x, y, w, h = rect
        draw.rounded_rectangle([x * s, y * s, (x + w) * s - 1, (y + h) * s - 1], radius=8 * s, fill=(0x38, 0x38, 0x38, 255))
        place_label(canvas, text, rect, "MontserratMedium.ttf", 17, CREAM)

    for text, rect in VALUE_LABELS.items():
        if mono and text in ("mid", "side"):
            continue
        big = text in ("CEILING", "DRIVE")
        place_label(canvas, text, rect, "JostBlack.ttf" if big else "MontserratMedium.ttf", 32 if big else 18,
                    ACCENT_RED if big else CAPTION_BLACK)
    place_label(canvas, "TUBE", (224, 307, 308, 40), "JostBlack.ttf", 32, ACCENT_RED)

    if outlines:
        rects = [INPUT_FADER, OUTPUT_FADER, DRIVE_KNOB, CEILING_KNOB, HPF_KNOB, LPF_KNOB, GR_METER, PEAK_METER,
                 CLIP_SELECTOR, (224, 307, 308, 40), LOGO_AREA] + [r for _, r in TOP_BAR_BUTTONS]
        rects += [r for t, r in VALUE_LABELS.items() if not (mono and t in ("mid", "side"))]
        if not mono:
            rects += [MID_KNOB, SIDE_KNOB]
        for x, y, w, h in rects:
            draw.rectangle([x * s, y * s, (x + w) * s - 1, (y + h) * s - 1], outline=(0, 255, 120, 255), width=1)

    name = "preview%s%s.png" % ("_mono" if mono else "", "_rects" if outlines else "")
    canvas.save(os.path.join(out_dir, name))
    canvas.resize((EDITOR_W, EDITOR_H), Image.LANCZOS).save(os.path.join(out_dir, "100_" + name))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--preview":
        out_dir = sys.argv[2]
        os.makedirs(out_dir, exist_ok=True)
        for mono in (False, True):
            for outlines in (False, True):
                preview(out_dir, mono, outlines)
        return

    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(RESOURCES, "images")
    os.makedirs(out_dir, exist_ok=True)
    for name, make in outputs():
        image = make()
        assert image.mode == "RGBA"
        image.save(os.path.join(out_dir, name), "PNG", optimize=True)


if __name__ == "__main__":
    main()
