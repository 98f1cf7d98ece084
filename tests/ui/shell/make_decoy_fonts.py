#!/usr/bin/env python3
"""Writes faces that claim the families Tahoma and Verdana but are DejaVu Serif, and a
fontconfig file that adds them to the system's faces, so that a test can check that the
client draws its own faces where the system has others of the same families.

usage: make_decoy_fonts.py --dejavu-dir DIR --out DIR
"""

import argparse
import os
import sys

from fontTools.ttLib import TTFont

DECOYS = [
    ("DejaVuSerif.ttf", "Tahoma", "Regular"),
    ("DejaVuSerif-Bold.ttf", "Tahoma", "Bold"),
    ("DejaVuSerif.ttf", "Verdana", "Regular"),
    ("DejaVuSerif-Bold.ttf", "Verdana", "Bold"),
    ("DejaVuSerif-Italic.ttf", "Verdana", "Italic"),
    ("DejaVuSerif-BoldItalic.ttf", "Verdana", "Bold Italic"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dejavu-dir", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    faces = os.path.join(args.out, "faces")
    os.makedirs(faces, exist_ok=True)
    for source, family, style in DECOYS:
        font = TTFont(os.path.join(args.dejavu_dir, source))
        table = font["name"]
        table.names = [r for r in table.names if r.nameID not in (1, 2, 3, 4, 6, 16, 17)]
        full = family if style == "Regular" else family + " " + style
        postscript = "Decoy" + family + "-" + style.replace(" ", "")
        for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
            for name_id, text in ((1, family), (2, style), (3, postscript), (4, full),
                                  (6, postscript)):
                table.setName(text, name_id, platform, encoding, language)
        font.save(os.path.join(faces, postscript + ".ttf"))
    with open(os.path.join(args.out, "fonts.conf"), "w") as conf:
        conf.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                   "<fontconfig>\n"
                   '  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>\n'
                   "  <dir>%s</dir>\n  <cachedir>%s</cachedir>\n</fontconfig>\n"
                   % (faces, os.path.join(args.out, "cache")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
