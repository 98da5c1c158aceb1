#!/usr/bin/env python3
"""Merges subsets of one typeface (WOFF2 or TrueType files) into one TrueType font.

    merge-font.py OUTPUT.ttf SUBSET...

The npm package of the brand typeface ships it cut into subsets by script (Latin, Latin
Extended); the program embeds the whole font, so that Polish, Czech, Turkish or Romanian
names draw from it. fontTools (Debian's python3-fonttools) decodes and merges them. The
output depends only on the inputs: the header's time stamp is kept from the first subset.
"""

import io
import sys

from fontTools.merge import Merger
from fontTools.ttLib import TTFont


def as_truetype(path):
    # The merger reads plain sfnt files; a WOFF2 subset is decompressed in memory first.
    font = TTFont(path, recalcTimestamp=False)
    font.flavor = None
    data = io.BytesIO()
    font.save(data)
    data.seek(0)
    return data


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    output, subsets = sys.argv[1], sys.argv[2:]
    merged = Merger().merge([as_truetype(p) for p in subsets])
    # The merger stamps the time of the merge; the font keeps its own.
    first = TTFont(subsets[0])["head"]
    merged["head"].created = first.created
    merged["head"].modified = first.modified
    merged.recalcTimestamp = False
    merged.save(output)


if __name__ == "__main__":
    main()
