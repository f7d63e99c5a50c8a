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


def text_mask(surface, text, font_name, size, cx, cy, tracking=0.0):
    """Mask of text centred on (cx, cy) in units; tracking in units between glyphs."""
    def draw_fn(draw, s):
        f = font(font_name, s(size))
        widths = [draw.textlength(ch, font=f) for ch in text]
        total = sum(widths) + s(tracking) * (len(text) - 1)
        x = s(cx) - total / 2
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

# Control rectangles of the editor layout (editor pixels).
INPUT_FADER = (156, 96, 40, 199)
OUTPUT_FADER = (556, 96, 40, 199)
FADER_THUMB_H = 39
DRIVE_KNOB = (240, 112, 128, 128)
CEILING_KNOB = (384, 112, 128, 128)
HPF_KNOB = (144, 336, 64, 64)
MID_KNOB = (240, 336, 64, 64)
SIDE_KNOB = (448, 336, 64, 64)
LPF_KNOB = (544, 336, 64, 64)
GR_METER = (56, 124, 48, 272)
PEAK_METER = (648, 124, 48, 272)
CLIP_SELECTOR = (224, 280, 308, 39)
CLIP_THUMB_RADIUS = 12
CLIP_MODES = 10
LOGO_AREA = (32, 0, 128, 64)

KNOB_START = math.radians(225)
KNOB_END = math.radians(495)
KNOB_BODY = 0.80      # knob body radius as a fraction of half the image


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def knob_scale(surface, rect, radius, dot, count=11):
    """Dots around a knob on its travel arc, the end and middle dots larger."""
    cx, cy = centre(rect)

    def draw_fn(draw, s):
        for i in range(count):
            a = KNOB_START + (KNOB_END - KNOB_START) * i / (count - 1)
            x = cx + radius * math.sin(a)
            y = cy - radius * math.cos(a)
            big = i in (0, count // 2, count - 1)
            ellipse(draw, s, x, y, dot * (1.5 if big else 1.0))
    engrave(surface, surface.mask(draw_fn), (40, 40, 42), 230)


def knob_seat(surface, rect):
    """Soft shadow ring the knob sits in."""
    cx, cy = centre(rect)
    r = rect[2] / 2 * KNOB_BODY
    m = surface.mask(lambda d, s: ellipse(d, s, cx, cy + r * 0.04, r * 1.04))
    surface.paint(m, (0, 0, 0), 60, blur=surface.scale * 3)


def fader_slot(surface, rect):
    """Slot the fader thumb travels in, with level ticks either side."""
    x, y, w, h = rect
    cx = x + w / 2
    top = y + FADER_THUMB_H / 2
    bottom = y + h - FADER_THUMB_H / 2
    slot = surface.mask(lambda d, s: rounded(d, s, cx - 3, top - 8, 6, bottom - top + 16, 3))
    recess(surface, slot, (18, 18, 20), depth=2)

    def ticks(draw, s):
        for i in range(11):
            ty = top + (bottom - top) * i / 10
            length = 9 if i % 5 == 0 else 5
            for side in (-1, 1):
                x0 = cx + side * 12
                x1 = x0 + side * length
                draw.rectangle([s(min(x0, x1)), s(ty - 0.6), s(max(x0, x1)), s(ty + 0.6)], fill=255)
    engrave(surface, surface.mask(ticks), (40, 40, 42), 220)


def meter_well(surface, rect, caption):
    x, y, w, h = rect
    well = surface.mask(lambda d, s: rounded(d, s, x - 6, y - 6, w + 12, h + 12, 8))
    recess(surface, well, (20, 19, 20))
    cap = text_mask(surface, caption, "MontserratMedium.ttf", 13, x + w / 2, y - 20, tracking=1.5)
    engrave(surface, cap, CAPTION_BLACK, 220)


def clip_track(surface):
    x, y, w, h = CLIP_SELECTOR
    cy = y + h / 2
    left = x + CLIP_THUMB_RADIUS
    right = x + w - CLIP_THUMB_RADIUS
    groove = surface.mask(lambda d, s: rounded(d, s, left - 6, cy - 3, right - left + 12, 6, 3))
    recess(surface, groove, (18, 18, 20), depth=2)

    def ticks(draw, s):
        for i in range(CLIP_MODES):
            tx = left + (right - left) * i / (CLIP_MODES - 1)
            draw.rectangle([s(tx - 0.7), s(cy - 14), s(tx + 0.7), s(cy - 8)], fill=255)
    engrave(surface, surface.mask(ticks), (40, 40, 42), 220)


def screw(surface, cx, cy):
    head = surface.mask(lambda d, s: ellipse(d, s, cx, cy, 5))
    surface.paint(head, (0, 0, 0), 110, offset=(0, surface.scale), blur=surface.scale)
    surface.paint_gradient(head, (206, 204, 198, 255), (120, 118, 114, 255),
                           int((cy - 5) * surface.scale), int((cy + 5) * surface.scale))

    def slot(draw, s):
        a = math.radians(35)
        dx, dy = 4 * math.cos(a), 4 * math.sin(a)
        draw.line([s(cx - dx), s(cy - dy), s(cx + dx), s(cy + dy)], fill=255, width=int(s(1.3)))
    surface.paint(surface.mask(slot), (50, 50, 52), 230)


def header(surface):
    w, h = surface.size
    band = Image.new("L", (w, HEADER_H * surface.scale), 255)
    full = Image.new("L", (w, h), 0)
    full.paste(band, (0, 0))
    texture = brushed((w, h), (36, 36, 38), 5, seed=2)
    surface.image.paste(texture, (0, 0), full)
    # Light falling from above, a bevel where the strip meets the plate.
    surface.paint_gradient(full, (255, 255, 255, 16), (0, 0, 0, 60), 0, HEADER_H * surface.scale)
    edge = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H - 1), s(EDITOR_W), s(HEADER_H)], fill=255))
    surface.paint(edge, (0, 0, 0), 200)
    lip = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H), s(EDITOR_W), s(HEADER_H + 0.5)], fill=255))
    surface.paint(lip, (255, 255, 255), 90)
    shadow = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H), s(EDITOR_W), s(HEADER_H + 4)], fill=255))
    surface.paint(shadow, (0, 0, 0), 60, blur=surface.scale * 2)

    lx, ly, lw, lh = LOGO_AREA
    cx = lx + lw / 2
    logo = text_mask(surface, "VANTORELLI", "JostBlack.ttf", 22, cx, ly + 27, tracking=0.6)
    surface.paint(logo, (0, 0, 0), 160, offset=(0, surface.scale))
    surface.paint(logo, CREAM)
    rule = surface.mask(lambda d, s: d.rectangle([s(cx - 20), s(ly + 40), s(cx + 20), s(ly + 41.2)], fill=255))
    surface.paint(rule, ACCENT_RED)
    sub = text_mask(surface, "CLIPPER", "MontserratMedium.ttf", 8, cx, ly + 48, tracking=2.2)
    surface.paint(sub, (170, 166, 156))


def plate(surface):
    w, h = surface.size
    top = HEADER_H * surface.scale
    texture = brushed((w, h - top), (198, 196, 190), 7, seed=1)
    surface.image.paste(texture, (0, top))
    body = surface.mask(lambda d, s: d.rectangle([0, s(HEADER_H), s(EDITOR_W), s(EDITOR_H)], fill=255))
    # Gentle top-lit shading, darker towards the lower edge.
    surface.paint_gradient(body, (255, 255, 255, 28), (0, 0, 0, 46), top, h)
    for sx, sy in ((14, 78), (EDITOR_W - 14, 78), (14, EDITOR_H - 14), (EDITOR_W - 14, EDITOR_H - 14)):
        screw(surface, sx, sy)


def background(mono):
    image = Image.new("RGBA", (EDITOR_W * BG_SCALE, EDITOR_H * BG_SCALE), (0, 0, 0, 255))
    surface = Surface(image, BG_SCALE)
    plate(surface)
    header(surface)

    meter_well(surface, GR_METER, "GR")
    meter_well(surface, PEAK_METER, "PEAK")
    fader_slot(surface, INPUT_FADER)
    fader_slot(surface, OUTPUT_FADER)
    clip_track(surface)

    for rect in (DRIVE_KNOB, CEILING_KNOB):
        knob_seat(surface, rect)
        knob_scale(surface, rect, rect[2] / 2 * 0.95, 1.5)

    # Mid and side are hidden on a mono bus: the mono plate leaves their
    # places blank and is marked instead.
    small_knobs = (HPF_KNOB, LPF_KNOB) if mono else (HPF_KNOB, MID_KNOB, SIDE_KNOB, LPF_KNOB)
    for rect in small_knobs:
        knob_seat(surface, rect)
        knob_scale(surface, rect, rect[2] / 2 * 1.08, 1.0)

    # The filter knobs have no caption label of their own.
    for rect, caption in ((HPF_KNOB, "hpf"), (LPF_KNOB, "lpf")):
        x, y, w, h = rect
        cap = text_mask(surface, caption, "MontserratMedium.ttf", 18, x + w / 2, y + h + 8 + 12)
        engrave(surface, cap, CAPTION_BLACK)

    if mono:
        mx = (MID_KNOB[0] + SIDE_KNOB[0] + SIDE_KNOB[2]) / 2
        badge = surface.mask(lambda d, s: rounded(d, s, mx - 34, 372, 68, 22, 11))
        recess(surface, badge, (30, 29, 30), depth=2)
        label = text_mask(surface, "MONO", "MontserratMedium.ttf", 11, mx, 383, tracking=2.0)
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


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(RESOURCES, "images")
    os.makedirs(out_dir, exist_ok=True)
    for name, make in outputs():
        image = make()
        assert image.mode == "RGBA"
        image.save(os.path.join(out_dir, name), "PNG", optimize=True)


if __name__ == "__main__":
    main()
