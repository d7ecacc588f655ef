"""A person at the desktop: finds what is on screen through the accessibility tree and acts with real pointer and
key events (xdotool), so every event goes through the X server and the window manager as a user's would."""
import os
import subprocess
import time

import pyatspi
from gi.repository import Atspi, GLib

TIMEOUT = 20.0


class JourneyFailure(AssertionError):
    pass


def _safe(call, default=None):
    try:
        return call()
    except Exception:  # a widget that went away while we looked
        return default


def walk(node):
    """Every showing node below `node`, depth first."""
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        count = _safe(lambda: current.childCount, 0)
        for i in reversed(range(count)):
            child = _safe(lambda: current.getChildAtIndex(i))
            if child is not None and _safe(lambda: child.getState().contains(pyatspi.STATE_SHOWING), False):
                stack.append(child)


def pump():
    """Takes in what the programs announced (new and changed widgets), which keeps the local picture current."""
    while GLib.MainContext.default().iteration(False):
        pass


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


_in_front = None


class App:
    """One running installation: its process and its accessibility tree."""

    def __init__(self, name, profile, arguments=()):
        self.name = name
        self.profile = profile
        environment = dict(os.environ, PEMBERWICK_PROFILE=profile)
        log = open(os.path.join(os.environ["JOURNEY_WORK"], f"{profile}.log"), "wb")
        self.process = subprocess.Popen([os.environ["JOURNEY_APP"], *arguments], env=environment, stdout=log,
                                        stderr=subprocess.STDOUT)
        self.root = self._wait_for_root()

    def _wait_for_root(self):
        desktop = pyatspi.Registry.getDesktop(0)
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            self.alive()
            for i in range(_safe(lambda: desktop.childCount, 0)):
                app = _safe(lambda: desktop.getChildAtIndex(i))
                if app is not None and _safe(app.get_process_id) == self.process.pid:
                    # What the program announces of its changes does not cover every new widget: ask afresh.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            time.sleep(0.2)
        raise JourneyFailure(f"{self.name}: the program never showed up on the accessibility bus")

    def alive(self):
        code = self.process.poll()
        if code is not None:
            raise JourneyFailure(f"{self.name}: the program ended unexpectedly with exit code {code}")

    def open_with(self, link):
        """A second start of the same installation, as the browser does with a link: it hands over and ends."""
        environment = dict(os.environ, PEMBERWICK_PROFILE=self.profile)
        handed = subprocess.run([os.environ["JOURNEY_APP"], link], env=environment, timeout=30)
        if handed.returncode != 0:
            raise JourneyFailure(f"{self.name}: handing over a link ended with {handed.returncode}")

    # Looking.
    def nodes(self, role=None, name=None, contains=None):
        self.alive()
        pump()
        found = []
        for node in walk(self.root):
            if role is not None and _safe(node.getRoleName) != role:
                continue
            node_name = _safe(lambda: node.name, "")
            if name is not None and node_name != name:
                continue
            if contains is not None and contains not in node_name:
                continue
            found.append(node)
        return found

    def find(self, role=None, name=None, contains=None, timeout=TIMEOUT, index=0):
        deadline = time.monotonic() + timeout
        while True:
            found = self.nodes(role, name, contains)
            if len(found) > index:
                return found[index]
            if time.monotonic() > deadline:
                raise JourneyFailure(f"{self.name}: nothing on screen with role {role!r}, name {name!r}, "
                                     f"containing {contains!r}\n" + self.describe())
            time.sleep(0.15)

    def gone(self, role=None, name=None, contains=None, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while self.nodes(role, name, contains):
            if time.monotonic() > deadline:
                raise JourneyFailure(f"{self.name}: still on screen: {role!r} {name!r} {contains!r}")
            time.sleep(0.15)

    def shows(self, role=None, name=None, contains=None):
        return bool(self.nodes(role, name, contains))

    def checked(self, role=None, name=None, contains=None):
        return any(_safe(lambda: node.getState().contains(pyatspi.STATE_CHECKED), False)
                   for node in self.nodes(role, name, contains))

    def describe(self):
        lines = []
        for node in walk(self.root):
            role, name = _safe(node.getRoleName, "?"), _safe(lambda: node.name, "")
            if name or role in ("push button", "text", "check box", "menu item", "dialog"):
                lines.append(f"  [{role}] {name!r}")
        return "\n".join(lines[:200])

    # Acting.
    def front(self):
        """Brings this program's main window to the front, as a person clicks on it before working there."""
        global _in_front
        if _in_front is self:
            return
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                 capture_output=True, text=True).stdout.split()
        if not windows:
            raise JourneyFailure(f"{self.name}: no window on screen")
        # Not waiting for the main window itself to be active: an open dialog takes the activation over.
        xdotool("windowactivate", windows[0])
        time.sleep(0.4)
        _in_front = self

    def click(self, node, button=1, double=False, from_left=None, from_right=None):
        """Clicks the middle of `node`, or `from_left` pixels from its left edge, or `from_right` from its right."""
        self.front()
        box = extents(node)
        x = box.x + box.width // 2
        if from_left is not None:
            x = box.x + from_left
        elif from_right is not None:
            x = box.x + box.width - from_right
        y = box.y + box.height // 2
        xdotool("mousemove", str(x), str(y))
        xdotool("click", *(["--repeat", "2", "--delay", "80"] if double else []), str(button))
        time.sleep(0.15)
        self.alive()

    def press(self, role=None, name=None, contains=None, **options):
        self.click(self.find(role, name, contains, **options))

    def choose(self, item_name):
        """Picks an entry of the pop-up menu just opened. Pop-ups are not part of the tree; their entries announce
        themselves as the keyboard moves through them."""
        focused = []

        def on_focus(event):
            if event.detail1 == 1 and _safe(event.source.getRoleName) == "menu item":
                focused.append(event.source)

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        try:
            time.sleep(0.2)
            self.key("Down")
            deadline = time.monotonic() + TIMEOUT
            while not focused:
                pump()
                if time.monotonic() > deadline:
                    raise JourneyFailure(f"{self.name}: no pop-up menu showed its entries")
                time.sleep(0.05)
        finally:
            pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
        menu = focused[0].parent
        names = []
        for i in range(menu.childCount):
            entry = menu.getChildAtIndex(i)
            names.append(entry.name)
            if entry.name == item_name:
                self.click(entry)
                return
        raise JourneyFailure(f"{self.name}: the menu offers {names}, not {item_name!r}")

    def type(self, text):
        self.front()
        xdotool("type", "--delay", "15", "--", text)
        self.alive()

    def key(self, *keys):
        self.front()
        xdotool("key", "--delay", "40", *keys)
        time.sleep(0.1)
        self.alive()

    def fill(self, field_name, text, role="text"):
        field = self.find(role, field_name)
        self.click(field)
        self.key("ctrl+a")
        self.type(text)

    def quit(self):
        """Ctrl+Q in the main window: the program closes the account and ends normally."""
        global _in_front
        _in_front = None
        self.front()
        xdotool("key", "ctrl+q")
        try:
            code = self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise JourneyFailure(f"{self.name}: Ctrl+Q did not end the program")
        if code != 0:
            raise JourneyFailure(f"{self.name}: the program ended with exit code {code}")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def eventually(check, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            raise JourneyFailure(f"never happened: {what}")
        time.sleep(0.2)
