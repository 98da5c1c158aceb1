#!/usr/bin/env python3
"""Runs the real program's --stills and checks what it wrote against the expected pictures.

The names and pixel sizes below are written out from the cabinet and microphone tables, not
taken from the program; the PNGs are read with libpng (png_probe) and the SVGs with xmllint.
Runs:
  1. "--stills" alone from a working folder, RAVIK_SHOTS naming a folder: exit 0, into "stills",
     with the two pictures in the shots folder.
  2. "--stills --other" from the same folder: the option is not a folder name, so the same
     folder again: exit 0 and the same file set (pictures replaced, nothing added).
  3. "--stills out" with RAVIK_SHOTS naming a missing folder: exit 2, everything else written.
  4. A folder whose parent is a regular file (or, when not root, a read-only folder): exit 1,
     nothing written.
"""

import argparse
import os
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SCALE = 2.0
BACKGROUND = "111119ff"

# Cabinet faces in metres, the picker's cabinets in row order, with the name each is written
# under: its size label where no other picker cabinet shares it, else its id.
BOXES = [
    ("4x12", 0.76, 0.76),
    ("2x12-vertical", 0.545, 0.7),
    ("1x10", 0.46, 0.4),
    ("2x12-open", 0.7, 0.5),
    ("2x10", 0.6, 0.46),
    ("4x10", 0.62, 0.62),
    ("1x12", 0.6, 0.48),
]
MICS = ["sm57", "e906", "md421", "re20", "u87", "ribbon"]
PANELS = ["default", "comb", "one-mic", "find", "eq", "eq-flat"]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def nearest(x):
    return int(x + 0.5)


def expected_pictures():
    """Relative path -> (width, height) for PNGs, None for SVGs."""
    files = {}
    for name in PANELS:
        files["panel-%s@2x.png" % name] = (nearest(960 * SCALE), nearest(446 * SCALE))
    for name in ["default", "comb"]:
        files["window-%s@4x.png" % name] = (nearest(960 * 2 * SCALE), nearest(530 * 2 * SCALE))
    for name, w, h in BOXES:
        files["boxes/box-%s.png" % name] = (nearest(SCALE * (420 * w + 8)), nearest(SCALE * (420 * h + 8)))
        files["boxes/box-%s.svg" % name] = None
    for mic in MICS:
        files["mics/mic-%s.svg" % mic] = None
    return files


def listing(folder):
    found = set()
    for root, _, names in os.walk(folder):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), folder))
    return found


def probe(png_probe, paths):
    result = subprocess.run([png_probe] + paths, capture_output=True, text=True)
    rows = {}
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[1] == "unreadable":
            fail("libpng cannot read " + fields[0])
        path, width, height, c0, c1, c2, c3, varied = fields
        rows[path] = (int(width), int(height), [c0, c1, c2, c3], varied == "varied")
    if result.returncode != 0 or len(rows) != len(paths):
        fail("png_probe: " + result.stdout + result.stderr)
    return rows


def check_pictures(folder, png_probe, what):
    files = expected_pictures()
    found = listing(folder)
    if found != set(files):
        fail("%s: files %s missing, %s unexpected" % (what, sorted(set(files) - found), sorted(found - set(files))))
    pngs = [os.path.join(folder, name) for name, size in files.items() if size is not None]
    rows = probe(png_probe, pngs)
    for name, size in files.items():
        path = os.path.join(folder, name)
        if size is None:
            check_svg(path, name)
            continue
        width, height, corners, varied = rows[path]
        if (width, height) != size:
            fail("%s is %d x %d, expected %d x %d" % (name, width, height, size[0], size[1]))
        if not varied:
            fail(name + " is blank")
        if name.startswith("panel-") and corners != [BACKGROUND] * 4:
            fail("%s corners %s, not the background" % (name, corners))
        if name.startswith("boxes/") and any(c[6:] != "00" for c in corners):
            fail("%s corners %s, not transparent" % (name, corners))


def check_svg(path, name):
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if lint.returncode != 0:
        fail("xmllint refuses %s: %s" % (name, lint.stderr))
    root = ElementTree.parse(path).getroot()
    width, height = float(root.get("width")), float(root.get("height"))
    if name.startswith("mics/"):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if "#000000" in text:
            fail(name + " still holds #000000")
        if "#6f6b86" not in text or (width, height) != (36, 96) or not text.endswith("\n"):
            fail(name + " is not the recoloured 36 x 96 icon")
    else:
        box = os.path.basename(name)[len("box-"):-len(".svg")]
        w, h = next((w, h) for n, w, h in BOXES if n == box)
        if abs(width - (420 * w + 8)) > 0.01 or abs(height - (420 * h + 8)) > 0.01:
            fail("%s is %g x %g units" % (name, width, height))


def run(program, args, cwd, env):
    result = subprocess.run([program] + args, cwd=cwd, env=env, capture_output=True, text=True, timeout=120)
    return result.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--png-probe", required=True)
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="stills-test-") as root:
        env = dict(os.environ)
        home = os.path.join(root, "home")
        os.makedirs(home)
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        work = os.path.join(root, "work")
        shots = os.path.join(root, "shots")
        os.makedirs(work)
        os.makedirs(shots)

        env["RAVIK_SHOTS"] = shots
        code = run(options.program, ["--stills"], work, env)
        if code != 0:
            fail("the first run exited with %d" % code)
        stills = os.path.join(work, "stills")
        check_pictures(stills, options.png_probe, "first run")
        if listing(shots) != {"after-editor.png", "after-about.png"}:
            fail("shots folder holds %s" % sorted(listing(shots)))
        for name, row in probe(options.png_probe, [os.path.join(shots, n) for n in sorted(listing(shots))]).items():
            if row[:2] != (960, 530) or not row[3]:
                fail("%s is %d x %d%s" % (name, row[0], row[1], "" if row[3] else ", blank"))

        env["RAVIK_SHOTS"] = ""
        before = {name: os.stat(os.path.join(stills, name)).st_mtime_ns for name in listing(stills)}
        code = run(options.program, ["--stills", "--other"], work, env)
        if code != 0:
            fail("the second run exited with %d" % code)
        check_pictures(stills, options.png_probe, "second run")
        if any(os.stat(os.path.join(stills, n)).st_mtime_ns == t for n, t in before.items()):
            fail("the second run left pictures of the first in place")

        env["RAVIK_SHOTS"] = os.path.join(root, "no-such-folder")
        code = run(options.program, ["--stills", "out"], work, env)
        if code != 2:
            fail("a missing RAVIK_SHOTS folder gave exit code %d, not 2" % code)
        check_pictures(os.path.join(work, "out"), options.png_probe, "run with a missing shots folder")
        if os.path.exists(env["RAVIK_SHOTS"]):
            fail("the missing RAVIK_SHOTS folder was created")

        del env["RAVIK_SHOTS"]
        blocked = os.path.join(root, "a-file")
        with open(blocked, "w") as f:
            f.write("not a folder")
        targets = [os.path.join(blocked, "stills")]
        if os.geteuid() != 0:  # root writes into read-only folders
            locked = os.path.join(root, "locked")
            os.makedirs(locked)
            os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
            targets.append(os.path.join(locked, "sub", "stills"))
        for target in targets:
            code = run(options.program, ["--stills", target], work, env)
            if code != 1:
                fail("a folder that cannot be made gave exit code %d, not 1" % code)
        if not os.path.isfile(blocked) or (os.geteuid() != 0 and os.listdir(locked)):
            fail("something was written where the folder could not be made")
    print("stills: all checks passed")


if __name__ == "__main__":
    main()
