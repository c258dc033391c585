#!/usr/bin/python3
"""The application's desktop window under Xvfb, driven like a person would.

Usage: desktop_window.py PROGRAM HOME SHOTS_DIR FRESH_HOME

Starts Xvfb on a display it picks (-displayfd). PROGRAM first starts on
FRESH_HOME, an empty home: its first screen is the root tabs, and closing
it saves no drawing. Then it runs with HOME, whose autosave belongs to the
active slot: the drawing screen opens on it; the script drags the pointer
across the canvas, zooms with Ctrl +
wheel, presses Ctrl+Z, closes the window the way a window manager does and
starts the program again, draws and undoes a stroke, takes the display
away under it, and starts it once more on a new display with a file that
is no drawing on its command line. Screenshots of the window go to SHOTS_DIR; PIL
finds the stroke in them. Exit 0 when every check held, 1 otherwise.
"""
import os
import subprocess
import sys
import time

from PIL import Image, ImageChops
from Xlib import X, display as xdisplay, protocol

DRAG_Y, DRAG_X0, DRAG_X1 = 500, 450, 950
TOOLBAR = 60  # the toolbar's strip changes with the undo button


def start_xvfb():
    read, write = os.pipe()
    # -noreset: the server would otherwise reset each time its last client
    # leaves (a run's end, each xdotool call), and a start that connects
    # during the reset finds no display.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb gave no display number")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


class Window:
    def __init__(self, program, env, shots, files=()):
        self.env, self.shots = env, shots
        self.log = open(os.path.join(shots, "inkmoor.log"), "ab")
        self.screens = log_text(shots).count("First screen:")
        self.proc = subprocess.Popen([program] + list(files), env=dict(env), stdout=self.log, stderr=subprocess.STDOUT)
        self.wid = self.find()
        self.launched()

    def launched(self):
        """Waits for the launch to choose its first screen (the loading
        screen shows until then, however long the documents take)."""
        end = time.time() + 180
        while time.time() < end:
            if log_text(self.shots).count("First screen:") > self.screens:
                return
            if self.proc.poll() is not None:
                raise RuntimeError("the program ended before its first screen (status %d)%s" %
                                   (self.proc.returncode, self.last_words()))
            time.sleep(0.5)
        raise RuntimeError("no first screen was chosen")

    def last_words(self):
        """The end of the program's log, for a run that ended too early."""
        tail = log_text(self.shots).splitlines()[-12:]
        return "; its log ends:\n" + "\n".join("    " + line for line in tail)

    def find(self):
        end = time.time() + 120
        while time.time() < end:
            if self.proc.poll() is not None:
                raise RuntimeError("the program ended before its window showed (status %d)%s" %
                                   (self.proc.returncode, self.last_words()))
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Inkmoor$"], env=self.env,
                                 capture_output=True, text=True).stdout.split()
            if out:
                return out[0]
            time.sleep(0.5)
        raise RuntimeError("no window showed")

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png")
        subprocess.run(["import", "-display", self.env["DISPLAY"], "-window", self.wid, path], env=self.env, check=True)
        return Image.open(path).convert("RGB")

    def settled(self, name, ready=None, timeout=90):
        """A screenshot once the window shows something (that `ready`
        accepts, when given) and two taken a second apart agree."""
        last = None
        end = time.time() + timeout
        while time.time() < end:
            time.sleep(1)
            image = self.shot(name)
            if image.getbbox() is None:
                continue  # not drawn yet: all black
            if ready is not None and not ready(image):
                last = None
                continue
            if last is not None and ImageChops.difference(image, last).getbbox() is None:
                return image
            last = image
        return last

    def drag(self, x0, x1, y):
        self.xdo("mousemove", "--window", self.wid, x0, y)
        self.xdo("mousedown", 1)
        for x in range(x0, x1 + 1, 10):
            self.xdo("mousemove", "--window", self.wid, x, y + int(20 * ((x - x0) % 100 > 50)))
        self.xdo("mouseup", 1)

    def close(self):
        """WM_DELETE_WINDOW, as a window manager's close button sends it.
        Under heavy load the toolkit sometimes leaves a close message unheard
        (its main loop sits idle in poll and never asks to close); a person
        would click again, and so does this, every 15 s for up to 120 s."""
        d = xdisplay.Display(self.env["DISPLAY"])
        win = d.create_resource_object("window", int(self.wid))
        protocols = d.intern_atom("WM_PROTOCOLS")
        event = protocol.event.ClientMessage(window=win, client_type=protocols,
                                             data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        try:
            for attempt in range(8):
                try:
                    win.send_event(event)
                    d.flush()
                except Exception:
                    pass  # the window is already gone
                try:
                    status = self.proc.wait(timeout=15)
                    if attempt:
                        print("note the close message was sent %d times" % (attempt + 1))
                    return status
                except subprocess.TimeoutExpired:
                    continue
            return self.proc.wait(timeout=1)
        finally:
            d.close()


def stroke_box(image, ground):
    """The box of canvas pixels (below the toolbar) that differ from
    `ground` by more than a shade."""
    diff = ImageChops.difference(image, ground).convert("L").point(lambda v: 255 if v > 40 else 0)
    diff.paste(0, (0, 0, diff.width, TOOLBAR))
    return diff.getbbox()


def log_text(shots):
    return open(os.path.join(shots, "inkmoor.log"), errors="replace").read()


def logged(shots, text, timeout):
    """Whether the program's log says `text` within `timeout` seconds (a
    loaded machine may take minutes to read and refuse a file)."""
    end = time.time() + timeout
    while text not in log_text(shots):
        if time.time() >= end:
            return False
        time.sleep(0.5)
    return True


def colourful(image):
    """Whether the window shows saturated colours (the welcome pages'
    picture; the loading screen is grey)."""
    small = image.resize((image.width // 8, image.height // 8))
    return sum(1 for p in small.getdata() if max(p) - min(p) > 80) > 200


def canvas_shown(image):
    return white_share(image) > 0.5


def white_share(image):
    """The share of the window's pixels that are near white (a canvas)."""
    grey = image.convert("L").point(lambda v: 255 if v > 235 else 0)
    return sum(grey.histogram()[255:]) / float(image.width * image.height)


def check(condition, message, failures):
    print(("ok   " if condition else "FAIL ") + message)
    if not condition:
        failures.append(message)


def main(program, home, shots, fresh):
    os.makedirs(shots, exist_ok=True)
    xvfb, name = start_xvfb()
    # No GL at all: the toolkit otherwise probes Mesa's software driver at start and unloads it, and an
    # allocation that driver keeps is then reported by the leak checker at exit, with no module left to
    # name it (the program's exit status is then 1).
    env = dict(os.environ, DISPLAY=name, GSK_RENDERER="cairo", GDK_DEBUG="gl-disable", GDK_BACKEND="x11",
               INKMOOR_HOME=home, NO_AT_BRIDGE="1")
    env.pop("WAYLAND_DISPLAY", None)
    failures = []
    try:
        # A first start: the root tabs (under the welcome pages), no canvas.
        first = Window(program, dict(env, INKMOOR_HOME=fresh), shots)
        tabs = first.settled("0-first-start", colourful)
        status = first.close()
        log = log_text(shots)
        check("First screen: the root tabs" in log, "a first start shows the root tabs", failures)
        check(tabs is not None and colourful(tabs) and white_share(tabs) < 0.3,
              "the welcome pages over the tabs, no blank canvas, fill the first start's window (white share %.2f)" %
              (white_share(tabs) if tabs else -1), failures)
        check(status == 0, "closing the tabs ends the program cleanly (status %d)" % status, failures)
        autosaves = [os.path.join(d, f) for d, _, fs in os.walk(fresh) for f in fs if f == "autosave"]
        check(not autosaves, "closing the tabs saved no drawing aside", failures)
        # A start with the autosave of the active slot: the drawing screen.
        win = Window(program, env, shots)
        blank = win.settled("1-start", canvas_shown)
        check(log_text(shots).count("First screen: the drawing screen, recovering the autosave") == 1,
              "the autosave of the active slot opens the drawing screen", failures)
        check(white_share(blank) > 0.5, "the recovered canvas fills the window (white share %.2f)" %
              white_share(blank), failures)
        win.drag(DRAG_X0, DRAG_X1, DRAG_Y)
        stroked = win.settled("2-stroke")
        box = stroke_box(stroked, blank)
        print("stroke box", box)
        check(box is not None and box[0] >= DRAG_X0 - 30 and box[2] <= DRAG_X1 + 30 and
              box[1] >= DRAG_Y - 30 and box[3] <= DRAG_Y + 50 and box[2] - box[0] > (DRAG_X1 - DRAG_X0) // 2,
              "the stroke is where the pointer dragged", failures)
        # Ctrl + wheel up, three notches, zooms in about the pointer.
        win.xdo("mousemove", "--window", win.wid, (DRAG_X0 + DRAG_X1) // 2, DRAG_Y)
        win.xdo("keydown", "ctrl")
        for _ in range(3):
            win.xdo("click", 4)
        win.xdo("keyup", "ctrl")
        zoomed = win.settled("3-zoom")
        zbox = stroke_box(zoomed, blank)
        print("zoomed stroke box", zbox)
        check(zbox is not None and box is not None and zbox[2] - zbox[0] > (box[2] - box[0]) * 1.15,
              "Ctrl + wheel zoomed in on the stroke", failures)
        status = win.close()
        check(status == 0, "closing the window ends the program cleanly (status %d)" % status, failures)
        again = Window(program, env, shots)
        back = again.settled("4-restart", canvas_shown)
        rbox = stroke_box(back, blank)
        print("after restart", rbox)
        check(rbox is not None and box is not None and abs(rbox[0] - box[0]) <= 4 and abs(rbox[2] - box[2]) <= 4,
              "the drawing came back after closing the window and starting again", failures)
        # A second stroke, then the undo key command takes it away.
        again.drag(DRAG_X0, DRAG_X1, DRAG_Y + 200)
        second = again.settled("5-second-stroke")
        check(stroke_box(second, back) is not None, "a second stroke was drawn", failures)
        again.xdo("key", "ctrl+z")
        undone = again.settled("6-undo")
        check(stroke_box(undone, back) is None, "the undo key command took the second stroke away", failures)
        # The display goes away under the second run: it says so, saves the
        # drawing aside and ends without a crash.
        xvfb.terminate()
        xvfb.wait()
        status = again.proc.wait(timeout=120)
        check(status == 1, "losing the display ends the program with status 1, not a crash (%d)" % status, failures)
        log = open(os.path.join(shots, "inkmoor.log"), errors="replace").read()
        check("the display went away" in log, "the program said that the display went away", failures)
        # A third run on a new display.
        xvfb, name = start_xvfb()
        env["DISPLAY"] = name
        third = Window(program, env, shots)
        last = third.settled("7-after-display-loss", canvas_shown)
        check(last is not None and stroke_box(last, undone) is None and stroke_box(last, blank) is not None,
              "the drawing as it was when the display went away came back", failures)
        check(third.close() == 0, "the third run ends cleanly", failures)
        # A fourth, given a file that is no drawing: an alert over the
        # drawing says so, and the drawing stays.
        bogus = os.path.join(home, "not-a-drawing.txt")
        with open(bogus, "w") as f:
            f.write("hello")
        fourth = Window(program, env, shots, [bogus])
        refused = fourth.settled("8-refused-file", lambda image: not canvas_shown(image), timeout=180)
        check(logged(shots, "Import of %s refused" % bogus, 180),
              "a file that is no drawing is refused", failures)
        check(refused is not None, "an alert over the dimmed drawing tells the user", failures)
        status = fourth.close()
        check(status == 0, "the fourth run ends cleanly (status %d)" % status, failures)
    finally:
        xvfb.terminate()
        xvfb.wait()
    if failures:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
