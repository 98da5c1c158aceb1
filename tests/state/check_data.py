#!/usr/bin/env python3
"""Checks the built-in data files with independent readers: Python's tomllib for the
factory presets, ElementTree and rsvg-convert for the product mark."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import tomllib
import xml.etree.ElementTree as ET

data = os.path.join(sys.argv[1], "src", "data")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


# The product mark: a 1024 x 1024 view box whose first child is the dark plate.
mark_path = os.path.join(data, "mark.svg")
mark = open(mark_path, "rb").read()
check(b"\n" not in mark.replace(b"\r\n", b""), "mark.svg: CR LF line ends")
svg = ET.fromstring(mark)
check(svg.get("viewBox") == "0 0 1024 1024", "mark.svg: view box")
plate = list(svg)[0]
check(plate.tag.endswith("rect"), "mark.svg: first child is a rect")
check({k: plate.get(k) for k in ("x", "y", "width", "height", "rx", "fill")} ==
      {"x": "32", "y": "32", "width": "960", "height": "960", "rx": "216", "fill": "#0b0b11"}, "mark.svg: plate")
if shutil.which("rsvg-convert"):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "mark.png")
        check(subprocess.run(["rsvg-convert", "-w", "64", "-h", "64", mark_path, "-o", out]).returncode == 0
              and os.path.getsize(out) > 0, "mark.svg: rsvg-convert renders it")

# The factory presets.
styles = {"blues": "Blues", "metal": "Metal", "punk": "Punk", "rock": "Rock", "top12": "Top 12"}
sizes = {"4x12-closed": "4x12", "2x12-vertical": "2x12", "2x12-open": "2x12", "1x12-open": "1x12",
         "4x10-open": "4x10", "2x10-open": "2x10", "1x10-open": "1x10"}
files = sorted(os.listdir(os.path.join(data, "presets")))
check(len(files) == 52, "52 preset files")
top = []
for f in files:
    raw = open(os.path.join(data, "presets", f), "rb").read()
    check(b"\n" not in raw.replace(b"\r\n", b"") and raw.endswith(b"\r\n"), f + ": CR LF line ends")
    check(not raw.startswith(b"\xef\xbb\xbf") and len(raw) <= 1048576, f + ": no BOM, small")
    lines = raw.decode("utf-8").split("\r\n")
    m = re.fullmatch(r"(blues|metal|punk|rock|top12)-(\d\d)-(\dx1\d)-([a-z]+(?:-[a-z]+)?)\.toml", f)
    check(m is not None, f + ": file name pattern")
    if not m:
        continue
    doc = tomllib.loads(raw.decode("utf-8"))
    style = styles[m.group(1)]
    name = style.upper() + ": " + m.group(3) + " " + m.group(4).replace("-", " ").upper()
    check(lines[0] == 'name = "%s"' % name and lines[1] == 'style = "%s"' % style, f + ": name and style lines")
    check(lines[2] == "ravik = 1" and doc["ravik"] == 1, f + ": format key")
    check(sizes.get(doc["box"]) == m.group(3), f + ": size label of its box")
    check(doc["horn"] is False and doc["horn_db"] == 0 and doc["invert"] is False, f + ": horn and invert")
    check(set(doc["mic"]) == {"a", "b"}, f + ": two microphones")
    if style == "Top 12":
        top.append((int(m.group(2)), doc))
    else:
        check(doc["align"] is True and "eq" not in doc, f + ": align on, no EQ")

top.sort(key=lambda t: t[0])
check([t[0] for t in top] == list(range(1, 13)), "top 12 numbered 01 to 12")
check([t[1]["box"] for t in top] == ["4x12-closed"] * 5 + ["2x12-vertical", "1x12-open", "1x10-open"] +
      ["4x12-closed"] * 4, "top 12 cabinets in order")
check(sum(1 for _, d in top if d.get("eq", {}).get("on") is True) == 11, "eleven top 12 with the EQ on")
check(sum(1 for _, d in top if d["align"] is False) == 1, "one top 12 with align off")
check(sum(1 for _, d in top if d.get("wall") is True) >= 2, "several top 12 set the wall")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
