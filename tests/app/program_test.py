#!/usr/bin/env python3
"""Runs the real standalone program.

Modes:
  no-display    without any X server: one clear line, a non-zero exit, no crash.
  bare-x        on an X server without a window manager: the window appears, SIGINT ends it.
  end-to-end    under Xvfb with openbox, a home of its own and a JACK server with the dummy
                driver: the window appears at 960 x 530, the riff is heard through the Default IR,
                a preset step is heard, the program quits cleanly and stores window, workspace
                and audio; a second start restores them.
  hostile-settings
                under one Xvfb with openbox, a start for each of a table of stored window states
                (huge, negative, overflowing, full-screen, empty, garbage): every one that shows
                nothing on the display starts a centred 960 x 530 window and is stored anew; a
                settings file that JUCE's parser cannot read is left byte for byte as it was.
  save-preset   under Xvfb with openbox: the preset menu's "Save as..." opens the dialog, and
                what is typed into it, then Return, is the saved preset's name.
"""

import argparse
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

TITLE = "Halvorn Guitar Tessaly"
# The program's first JACK output port.
PROGRAM_PORT = "Guitar Tessaly:out_1"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, check, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    fail("timed out waiting for " + what)


# The lock a running instance of the program holds; it is the machine's, not the home's.
INSTANCE_LOCK = "/var/tmp/juceAppLock_Guitar Tessaly" if os.path.isdir("/var/tmp") else "/tmp/juceAppLock_Guitar Tessaly"


def no_other_instance():
    """A second instance hands its command line to the first and quits without a window."""
    try:
        with open(INSTANCE_LOCK, "a") as f:
            try:
                fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                fail("another Guitar Tessaly runs on this machine (it holds %s): close it first" % INSTANCE_LOCK)
            fcntl.lockf(f, fcntl.LOCK_UN)
    except PermissionError:
        pass


def free_display():
    for number in range(140, 240):
        if not os.path.exists("/tmp/.X%d-lock" % number) and not os.path.exists("/tmp/.X11-unix/X%d" % number):
            return number
    fail("no free X display number")


class Session:
    """The processes a run needs, stopped in reverse order at the end."""

    def __init__(self, root):
        self.root = root
        self.processes = []
        self.env = dict(os.environ)
        home = os.path.join(root, "home")
        os.makedirs(home)
        self.env["HOME"] = home
        self.env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        # No ALSA device at all, so that the program's device manager settles on JACK.
        alsa = os.path.join(root, "alsa.conf")
        open(alsa, "w").close()
        self.env["ALSA_CONFIG_PATH"] = alsa
        self.env.pop("DISPLAY", None)
        self.settings = os.path.join(home, ".config", "Halvorn", "Guitar Tessaly.settings")

    def start(self, argv, **kwargs):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   **kwargs)
        self.processes.append(process)
        return process

    def run(self, argv, timeout=20, check=True):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            fail("%s failed: %s" % (" ".join(argv), result.stderr.strip()))
        return result

    def x_server(self, window_manager):
        # Xvfb takes a free display number itself and writes it once it accepts connections.
        # It must not reset when its last client leaves: the test's own short-lived clients
        # (xdotool, xwininfo) would otherwise make it reset while the program's connection is
        # still being set up, and the program would find no display.
        ready, writer = os.pipe()
        try:
            self.start(["Xvfb", "-displayfd", str(writer), "-noreset", "-screen", "0", "1920x1080x24",
                        "-nolisten", "tcp"], pass_fds=(writer,))
        finally:
            os.close(writer)
        with os.fdopen(ready) as announced:
            if not select.select([announced], [], [], 10)[0]:
                fail("timed out waiting for the X server")
            number = announced.readline().strip()
        if not number.isdigit():
            fail("the X server did not start")
        self.env["DISPLAY"] = ":" + number
        if window_manager:
            self.start(["openbox", "--sm-disable"])
            wait_for("openbox", lambda: "window id" in self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout, 10)

    def jack(self):
        name = "tessaly-program-%d" % os.getpid()
        self.env["JACK_DEFAULT_SERVER"] = name
        self.env["JACK_NO_AUDIO_RESERVATION"] = "1"
        self.start(["jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"])
        self.run(["jack_wait", "-w", "-t", "10"], timeout=15)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def window_info(session, window):
    result = session.run(["xwininfo", "-id", window], check=False)
    values = {}
    for line in result.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return values


def mapped_window(session, name):
    """A mapped window of this title, or None."""
    result = session.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], check=False)
    for window in result.stdout.split():
        if window_info(session, window).get("Map State") == "IsViewable":
            return window
    return None


def window_named(session, name, timeout=10):
    """A mapped window of this title, once there is one."""
    return wait_for("the %r window" % name, lambda: mapped_window(session, name), timeout)


def window_of(session):
    """The program's window once it is mapped."""
    return window_named(session, TITLE, 20)


def geometry(session, window):
    values = window_info(session, window)
    if "Width" not in values:
        fail("the program's window %s has gone" % window)
    return int(values["Width"]), int(values["Height"])


def settings_values(path):
    if not os.path.exists(path):
        fail("no settings file at " + path)
    values = {}
    for element in ElementTree.parse(path).getroot().iter("VALUE"):
        children = list(element)
        values[element.get("name")] = ElementTree.tostring(children[0]) if children else element.get("val")
    return values


def seed_settings(session):
    # The automatic update check would ask the release server at once; nothing else is set.
    os.makedirs(os.path.dirname(session.settings), exist_ok=True)
    with open(session.settings, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>'
                '<VALUE name="updateAutoCheck" val="0"/></PROPERTIES>\n')


def quit_with_sigint(program):
    program.send_signal(signal.SIGINT)
    wait_for_exit(program)


def quit_with_close_button(session, program, window):
    # The window manager's Close (openbox binds it to Alt+F4) asks the window to close, as its
    # title bar's close button does.
    session.run(["xdotool", "windowactivate", "--sync", window], check=False)
    session.run(["xdotool", "key", "alt+F4"])
    wait_for_exit(program)


def wait_for_exit(program):
    try:
        code = program.wait(30)
    except subprocess.TimeoutExpired:
        program.kill()
        fail("the program did not quit")
    if code != 0:
        fail("the program quit with exit code %d" % code)


def no_display(args):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    root = tempfile.mkdtemp(prefix="tessaly-nodisplay-")
    env["HOME"] = root
    env["XDG_CONFIG_HOME"] = os.path.join(root, ".config")
    # Unset, the program would try ":0" as the toolkit does, which a desktop has: a number
    # where nothing listens is no display on any machine.
    env["DISPLAY"] = ":%d" % free_display()
    result = subprocess.run([args.program], env=env, capture_output=True, text=True, timeout=30)
    shutil.rmtree(root, ignore_errors=True)
    lines = [line for line in result.stderr.splitlines() if "display" in line.lower()]
    if result.returncode == 0 or result.returncode < 0:
        fail("exit code %d without a display (want a plain non-zero exit)" % result.returncode)
    if len(lines) != 1:
        fail("want one line about the display, got: %r" % result.stderr)
    print("no display: exit %d, %s" % (result.returncode, lines[0]))


def bare_x(args):
    session = Session(tempfile.mkdtemp(prefix="tessaly-barex-"))
    try:
        session.x_server(window_manager=False)
        seed_settings(session)
        program = session.start([args.program])
        window = window_of(session)
        size = geometry(session, window)
        if size != (960, 530):
            fail("window content %dx%d on a bare X server" % size)
        time.sleep(1.0)
        if program.poll() is not None:
            fail("the program ended by itself with code %d" % program.returncode)
        quit_with_sigint(program)
        print("bare X server: window %dx%d, clean exit" % size)
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


def heard(session, args, name, candidates):
    path = os.path.join(session.root, name + ".wav")
    session.run(["jack_rec", "-f", path, "-d", "2.5", "-b", "32", PROGRAM_PORT], timeout=20)
    result = session.run([args.heard_check, path, args.riff] + candidates, timeout=60).stdout
    scores = {}
    for line in result.splitlines():
        key, value = line.split()
        scores[key] = float(value)
    print("%s: %s" % (name, ", ".join("%s %.4f" % item for item in scores.items())))
    return scores


def expect_heard(scores, wanted):
    best = max(scores, key=scores.get)
    others = [v for k, v in scores.items() if k != wanted]
    # The dummy driver runs without real-time priority and may drop a cycle now and then, so
    # the recording is not quite the ideal output: what counts is that the wanted IR explains it
    # clearly better than the others and than the dry riff.
    if best != wanted or scores[wanted] < 0.95 or scores[wanted] - max(others) < 0.03:
        fail("want %s to be what was heard: %r" % (wanted, scores))


def start_and_play(session, args):
    program = session.start([args.program])
    window = window_of(session)
    wait_for("the program's JACK ports",
             lambda: PROGRAM_PORT in session.run(["jack_lsp"], check=False).stdout, 20)
    session.run(["xdotool", "windowactivate", "--sync", window], check=False)
    session.run(["xdotool", "windowfocus", "--sync", window], check=False)
    time.sleep(0.5)
    session.run(["xdotool", "key", "space"])
    return program, window


def end_to_end(args):
    session = Session(tempfile.mkdtemp(prefix="tessaly-program-"))
    candidates = ["dry", "default", "factory:0"]
    try:
        session.x_server(window_manager=True)
        session.jack()
        seed_settings(session)

        program, window = start_and_play(session, args)
        size = geometry(session, window)
        if size != (960, 530):
            fail("window content %dx%d, want 960x530" % size)
        time.sleep(1.5)
        expect_heard(heard(session, args, "default", candidates), "default")
        # The right arrow steps from the Default preset to the first factory preset.
        session.run(["xdotool", "key", "Right"])
        time.sleep(1.5)
        expect_heard(heard(session, args, "stepped", candidates), "factory:0")
        quit_with_sigint(program)

        first = settings_values(session.settings)
        for key in ("window", "workspace", "audio"):
            if not first.get(key):
                fail("the settings file has no %r: %r" % (key, sorted(first)))
        if b'deviceType="JACK"' not in first["audio"]:
            fail("the stored device is not the JACK one: %r" % first["audio"])

        program, window = start_and_play(session, args)
        if geometry(session, window) != size:
            fail("the second start's window is %dx%d" % geometry(session, window))
        time.sleep(1.5)
        expect_heard(heard(session, args, "restarted", candidates), "factory:0")
        quit_with_close_button(session, program, window)
        second = settings_values(session.settings)
        for key in ("window", "workspace"):
            if second.get(key) != first.get(key):
                fail("%s changed over a restart:\n%r\n%r" % (key, first.get(key), second.get(key)))
        print("end to end: window %dx%d, riff heard through the Default IR and the stepped preset, "
              "window, workspace and audio restored" % size)
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


def window_place(session, window):
    values = window_info(session, window)
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def settings_with_window(session, window_state):
    os.makedirs(os.path.dirname(session.settings), exist_ok=True)
    window = '<VALUE name="window" val="%s"/>' % window_state if window_state else ""
    with open(session.settings, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="updateAutoCheck" val="0"/>'
                '%s</PROPERTIES>\n' % window)


def start_and_quit(session, args):
    """Starts the program, waits for its window and ends it: the window's place and size, or
    a text saying how the program failed."""
    program = session.start([args.program])
    end = time.monotonic() + 20
    window = None
    while window is None:
        if program.poll() is not None:
            return "the program ended with code %d before it showed a window" % program.returncode
        if time.monotonic() > end:
            program.kill()
            program.wait()
            return "no window"
        window = mapped_window(session, TITLE)
        time.sleep(0.1)
    # The window manager frames and may move the window just after mapping it: the place
    # counts once it holds still.
    place = window_place(session, window)
    for _ in range(30):
        time.sleep(0.2)
        now = window_place(session, window)
        if now == place:
            break
        place = now
    quit_with_sigint(program)
    return place


def near(place, wanted):
    """The same size and about the same place: a window manager's frame moves the content by
    some pixels, and when it frames the window varies between starts."""
    return (not isinstance(place, str) and place[2:] == wanted[2:]
            and all(abs(a - b) <= 32 for a, b in zip(place[:2], wanted[:2])))


def stored_bounds(session):
    numbers = settings_values(session.settings).get("window", "").split()
    try:
        return tuple(int(n) for n in numbers[:4])
    except ValueError:
        return numbers


# Stored window states: a name, the text, and whether the program starts with the centred
# 960 x 530 window of a first start (False: with the stored state's own place and size).
WINDOW_STATES = [
    ("huge and overflowing", "999999999 -99999999 2147483647 2147483647", True),
    ("right and bottom past int", "2147483000 2147483000 960 530", True),
    ("most negative", "-2147483648 -2147483648 960 530", True),
    ("past int altogether", "99999999999999999999 0 960 530", True),
    ("off the display, bottom right", "5000 5000 960 530", True),
    ("off the display, left", "-3000 200 960 530", True),
    ("full screen, huge", "fs 999999999 -99999999 2147483647 2147483647", True),
    ("full screen without bounds", "fs", True),
    ("zero size", "100 100 0 0", True),
    ("negative size", "600 400 -960 -530", True),
    ("frame past int", "100 100 960 530 frame 2147483647 2147483647 0 0", True),
    ("garbage", "window, please", True),
    ("on the display, with a frame", "200 150 1152 636 frame 0 0 0 0", False),
    ("full screen, on the display", "fs 200 150 1152 636", False),
]


def hostile_settings(args):
    session = Session(tempfile.mkdtemp(prefix="tessaly-hostile-"))
    # Were the automatic update check's setting lost, the program would ask the release
    # server: nothing here may leave the machine.
    session.env["http_proxy"] = session.env["https_proxy"] = "http://127.0.0.1:9"
    try:
        session.x_server(window_manager=True)
        # A first start, without a stored window, shows where the centred window is.
        settings_with_window(session, "")
        centred = start_and_quit(session, args)
        if isinstance(centred, str) or centred[2:] != (960, 530):
            fail("the first start's window: %r" % (centred,))
        centred_state = stored_bounds(session)
        failures = []
        for name, text, wants_centred in WINDOW_STATES:
            settings_with_window(session, text)
            place = start_and_quit(session, args)
            stored = stored_bounds(session)
            if wants_centred and not near(place, centred):
                failures.append("%s (%r): the window starts at %r, want %r" % (name, text, place, centred))
            elif wants_centred and not near(stored, centred_state):
                failures.append("%s (%r): stored anew as %r, want %r" % (name, text, stored, centred_state))
            elif not wants_centred and (isinstance(place, str) or near(place, centred)):
                failures.append("%s (%r): the stored state is not restored: %r" % (name, text, place))
        if failures:
            fail("\n".join(failures))

        # A VALUE element whose name has a letter past ASCII: JUCE's parser stops in the name and
        # would read the whole file as empty, and the next save would write defaults over it.
        os.makedirs(os.path.dirname(session.settings), exist_ok=True)
        unreadable = ('<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
                      '  <VALUE name="updateAutoCheck" val="0"/>\n  <VALUE name="window" val="200 150 1152 636"/>\n'
                      '  <VAL\u00dcE name="spectrum" val="0"/>\n</PROPERTIES>\n').encode("utf-8")
        with open(session.settings, "wb") as f:
            f.write(unreadable)
        start_and_quit(session, args)
        with open(session.settings, "rb") as f:
            if f.read() != unreadable:
                fail("a settings file that JUCE's parser cannot read was written over")
        print("hostile settings: %d window states started centred or restored, an unreadable settings "
              "file left as it was" % len(WINDOW_STATES))
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


def saved_presets(session):
    found = {}
    for folder, _, files in os.walk(session.env["HOME"]):
        if os.path.basename(folder) == "Guitar" and "Presets" in folder:
            for name in files:
                if name.endswith(".toml"):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        found[name] = f.readline().strip()
    return found


def save_preset(args):
    session = Session(tempfile.mkdtemp(prefix="tessaly-save-"))
    typed = "Clean Take"
    try:
        session.x_server(window_manager=True)
        seed_settings(session)
        probe = session.run([args.layout_probe]).stdout.split()
        x, y = int(probe[probe.index("presetName") + 1]), int(probe[probe.index("presetName") + 2])
        program = session.start([args.program])
        window = window_of(session)
        session.run(["xdotool", "windowactivate", "--sync", window], check=False)
        time.sleep(0.5)
        session.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"])
        time.sleep(0.8)
        # From the menu's foot: "Show the presets folder", past the disabled "Delete" to
        # "Save as...".
        session.run(["xdotool", "key", "Up", "Up", "Return"])
        window_named(session, "Save preset")
        time.sleep(0.5)
        # Typed at once, as a user does: no click into the field first.
        session.run(["xdotool", "type", "--delay", "40", typed])
        session.run(["xdotool", "key", "Return"])
        wait_for("a saved preset", lambda: saved_presets(session), 10)
        time.sleep(0.3)
        presets = saved_presets(session)
        if presets != {typed + ".toml": 'name = "%s"' % typed}:
            fail("typing into the save dialog saved %r, want one preset named %r" % (presets, typed))
        if program.poll() is not None:
            fail("the program ended with code %d" % program.returncode)
        quit_with_sigint(program)
        print("save preset: the typed name %r was saved" % typed)
    finally:
        session.stop()
        shutil.rmtree(session.root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["no-display", "bare-x", "end-to-end", "hostile-settings", "save-preset"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--heard-check")
    parser.add_argument("--riff")
    parser.add_argument("--layout-probe")
    args = parser.parse_args()
    no_other_instance()
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "jackd", "jack_rec", "jack_lsp", "jack_wait"):
        if args.mode != "no-display" and shutil.which(tool) is None:
            fail(tool + " is missing: run scripts/setup")
    {"no-display": no_display, "bare-x": bare_x, "end-to-end": end_to_end,
     "hostile-settings": hostile_settings, "save-preset": save_preset}[args.mode](args)


if __name__ == "__main__":
    main()
