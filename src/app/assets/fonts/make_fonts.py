#!/usr/bin/env python3
"""Makes the faces the client ships under the family names its layouts use.

Tahoma regular: Wine's own Tahoma (LGPL-2.1+), without its embedded bitmap strikes, so that
every size is drawn from the outlines the same way on every machine. Tahoma bold: DejaVu Sans
Condensed Bold, whose proportions match Wine's Tahoma, because the outlines of Wine's
tahomabd.ttf are no heavier than its regular face's.
Verdana: DejaVu Sans, regular, bold, oblique and bold oblique.
The DejaVu faces (Bitstream Vera licence) are renamed as that licence asks of modified copies,
and cut to the scripts a meeting's texts mostly use (Latin, Greek, Cyrillic, punctuation);
other characters fall back to the system's faces as Qt does for any font.

usage: make_fonts.py --tahoma-dir DIR --dejavu-dir DIR --out DIR
"""

import argparse
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

TAHOMA = [("tahoma.ttf", "Tahoma-Regular.ttf")]

# (source file, family, style name, output file)
RENAMED = [
    ("DejaVuSansCondensed-Bold.ttf", "Tahoma", "Bold", "Tahoma-Bold.ttf"),
    ("DejaVuSans.ttf", "Verdana", "Regular", "Verdana-Regular.ttf"),
    ("DejaVuSans-Bold.ttf", "Verdana", "Bold", "Verdana-Bold.ttf"),
    ("DejaVuSans-Oblique.ttf", "Verdana", "Italic", "Verdana-Italic.ttf"),
    ("DejaVuSans-BoldOblique.ttf", "Verdana", "Bold Italic", "Verdana-BoldItalic.ttf"),
]

# Latin with its extensions and combining marks, Greek, Cyrillic, Vietnamese letters,
# punctuation, currency, letter-like symbols, arrows, a few shapes and the replacement mark.
KEPT_RANGES = [
    (0x0020, 0x036F), (0x0370, 0x03FF), (0x0400, 0x052F), (0x1E00, 0x1EFF),
    (0x2000, 0x206F), (0x20A0, 0x20CF), (0x2100, 0x215F), (0x2190, 0x21FF),
    (0x2212, 0x2212), (0x2260, 0x2265), (0x25A0, 0x25FF), (0x2713, 0x2717),
    (0xFFFD, 0xFFFD),
]

# The foundry Qt lists the shipped faces under ("Tahoma [CONF]") where the system has a face
# of the same family; Conference.cpp asks for it by that name.
VENDOR = "CONF"

# Strikes and tables that only serve the bitmaps, or the tool that made the file.
BITMAP_TABLES = ["EBDT", "EBLC", "EBSC", "BDF ", "VDMX", "FFTM"]

# Names that identify the face; a renamed copy must not carry the original's.
IDENTIFYING_NAMES = [1, 2, 3, 4, 6, 16, 17, 18, 21, 22, 25]


def set_name(font, name_id, text):
    table = font["name"]
    table.setName(text, name_id, 3, 1, 0x409)
    table.setName(text, name_id, 1, 0, 0)


def make_tahoma(source, target):
    font = TTFont(source)
    for tag in BITMAP_TABLES:
        if tag in font:
            del font[tag]
    # Localised style names would let the system list the face under another style.
    font["name"].names = [r for r in font["name"].names
                          if not (r.platformID == 3 and r.langID != 0x409)]
    # Our own vendor, so that the face can be asked for apart from a system Tahoma.
    font["OS/2"].achVendID = VENDOR
    font.save(target)


def make_renamed(source, family, style, target):
    font = TTFont(source)
    for tag in BITMAP_TABLES:
        if tag in font:
            del font[tag]
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.hinting = True
    options.notdef_outline = True
    options.glyph_names = False
    subsetter = subset.Subsetter(options)
    unicodes = [c for low, high in KEPT_RANGES for c in range(low, high + 1)]
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)

    table = font["name"]
    table.names = [r for r in table.names if r.nameID not in IDENTIFYING_NAMES]
    full = family if style == "Regular" else family + " " + style
    set_name(font, 1, family)
    set_name(font, 2, style)
    set_name(font, 3, "Conference: " + full + ": " + str(font["head"].fontRevision))
    set_name(font, 4, full)
    set_name(font, 6, "Conference" + family + "-" + style.replace(" ", ""))
    # The copyright and licence notices stay: the licence asks that they travel with copies.
    set_name(font, 10, "A renamed, modified copy; see %s-LICENSE.txt." % family)
    font["OS/2"].achVendID = VENDOR
    for record in table.names:
        if record.nameID in IDENTIFYING_NAMES + [10]:
            text = str(record)
            if any(word in text for word in ("Bitstream", "Vera", "DejaVu")):
                raise SystemExit("%s: name %d still reads %r" % (target, record.nameID, text))
    font.save(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tahoma-dir", required=True)
    parser.add_argument("--dejavu-dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    try:
        for source, target in TAHOMA:
            make_tahoma(os.path.join(args.tahoma_dir, source), os.path.join(args.out, target))
        for source, family, style, target in RENAMED:
            make_renamed(os.path.join(args.dejavu_dir, source), family, style,
                         os.path.join(args.out, target))
    except (OSError, KeyError) as error:
        print("make_fonts: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
