#!/usr/bin/env python3
"""The real window driven by keys alone (xdotool) and read as a screen reader
reads it (the AT-SPI tree, pyatspi), under Xvfb with openbox and a session
bus: a whole cut and a whole join, byte-exact, and what each view shows in
two languages: every visible control with its role and name, nothing of a
parked panel, no hidden trigger."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi

BROLO = None
CLI = None


def wait_until(predicate, what, timeout=20.0):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.1)


def key(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)
    time.sleep(0.3)


def typed(text):
    subprocess.run(["xdotool", "type", "--delay", "15", text], check=True)
    time.sleep(0.3)


def showing(node):
    state = node.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def nodes(node):
    for child in node:
        if child is None:
            continue
        yield child
        yield from nodes(child)


class KeysAndScreenReader(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="brolo-keys-")
        self.dir = self._dir.name
        self.env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        XDG_RUNTIME_DIR=os.path.join(self.dir, "run"), HOME=self.dir)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        # Help opens through xdg-open: this one only says what it was asked to open.
        tools = os.path.join(self.dir, "tools")
        os.mkdir(tools)
        self.opened = os.path.join(self.dir, "opened")
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        self.env["PATH"] = tools + os.pathsep + os.environ.get("PATH", "")
        self.program = None

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        self._dir.cleanup()

    def start(self, language=None):
        if language is not None:
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "9kta")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "9kta.ini"), "w") as f:
                f.write("[qlng]\nqcountry=%s\n" % language)
        self.program = subprocess.Popen([BROLO], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def frame():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == "brolo" and app.get_process_id() == self.program.pid:
                    for window in app:
                        if window is not None and window.name.endswith("v3.7") and showing(window):
                            return window
            return None
        self.frame = wait_until(frame, "the window in the accessibility tree")
        subprocess.run(["xdotool", "search", "--sync", "--pid", str(self.program.pid), "--onlyvisible", "--name",
                        "v3.7", "windowactivate", "--sync"], check=True, stdout=subprocess.DEVNULL)
        time.sleep(0.5)

    def stop(self):
        key("alt+F4")
        self.assertEqual(self.program.wait(timeout=20), 0)

    def view(self):
        """The window's children in reading order, with a panel's own controls after it."""
        seen = []
        for child in self.frame:
            if child is None or not showing(child):
                continue
            seen.append((child.getRoleName(), child.name))
            for inner in nodes(child):
                if showing(inner):
                    seen.append((inner.getRoleName(), inner.name))
        return seen

    def description(self, wanted):
        node = next((n for n in nodes(self.frame) if (n.getRoleName(), n.name) == wanted), None)
        self.assertIsNotNone(node, wanted)
        return node.description

    def every_name(self):
        return {(n.getRoleName(), n.name) for n in nodes(self.frame)}

    def focused(self):
        for node in nodes(self.frame):
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                return (node.getRoleName(), node.name)
        return None

    def has_focus(self, wanted):
        """The focus is reported where it is once the bridge has told it (later while a listener waits)."""
        wait_until(lambda: self.focused() == wanted, "the focus on %r (at %r)" % (wanted, self.focused()))

    def tab_to(self, wanted, limit=10):
        for _ in range(limit):
            if self.focused() == wanted:
                return
            key("Tab")
        self.fail("Tab never reached %r (at %r)" % (wanted, self.focused()))

    def active_dialog(self):
        """The program's box or picker that has the keyboard focus, if one is up."""
        for app in pyatspi.Registry.getDesktop(0):
            if app is None or app.get_process_id() != self.program.pid:
                continue
            for window in app:
                if window is not None and window.getRoleName() in ("dialog", "alert", "file chooser") and \
                        showing(window) and window.getState().contains(pyatspi.STATE_ACTIVE):
                    return window
        return None

    def result_box(self):
        """The text of the box that is up, once it has the keyboard focus."""
        window = wait_until(self.active_dialog, "a box with the focus", timeout=60)
        return " ".join(n.name for n in nodes(window) if n.getRoleName() == "label")

    def pick(self, path):
        """Types a path into the file picker the focused command opened."""
        picker = wait_until(self.active_dialog, "the file picker with the focus", timeout=60)
        # Its file name box has the focus once the picker has settled.
        wait_until(lambda: any(n.getRoleName() == "text" and n.getState().contains(pyatspi.STATE_FOCUSED)
                               for n in nodes(picker)), "the picker's name box")
        typed(path)
        key("Return")

    def home_view(self, logo, join, cut):
        return [("push button", join), ("image", logo), ("push button", cut), ("label", "WWW.BROLO.EXAMPLE")]

    def test_cut_and_join_by_keys_alone(self):
        source = os.path.join(self.dir, "film.bin")
        data = os.urandom(6 * 1048576 + 1234)
        with open(source, "wb") as f:
            f.write(data)
        self.start()
        self.assertEqual(self.view(), self.home_view("Languages and help", "JOIN", "CUT"))
        # Tab goes between the two boxes and nowhere else.
        met = set()
        for _ in range(4):
            key("Tab")
            met.add(self.focused())
        self.assertEqual(met, {("push button", "JOIN"), ("push button", "CUT")})

        # The cut: Enter on its box, the picker, the panel.
        self.tab_to(("push button", "CUT"))
        key("Return")
        self.pick(source)
        panel = [("panel", "Cut a file"), ("text", "Name of the parts"), ("label", "Size:"), ("text", "Size:"), ("label", "Mb."),
                 ("check box", "Source = Target"), ("label", "Source = Target"), ("check box", "Generate CRC"),
                 ("label", "Generate CRC"), ("check box", "Delete source"), ("label", "Delete source"),
                 ("check box", "Recovery data"), ("label", "Recovery data"),
                 ("progress bar", "Progress"), ("push button", "Metele Brolo"), ("push button", "Cancel")]
        wait_until(lambda: ("panel", "Cut a file") in self.view(), "the cut panel", timeout=60)
        self.assertEqual([entry for entry in self.view() if entry not in (("image", "Languages and help"),
                                                                           ("label", "WWW.BROLO.EXAMPLE"))], panel)
        # Nothing of the join or destination panels, no trigger, anywhere in the tree.
        for absent in [("push button", "Join Files"), ("push button", "Choose Target folder"),
                       ("push button", "cortar"), ("push button", "pegar"), ("push button", "CUT")]:
            self.assertNotIn(absent, self.every_name())
        self.has_focus(("text", "Name of the parts"))
        # Descriptions say what a control is for, in the window's language.
        self.assertEqual(self.description(("text", "Size:")), "Size of each part, in MB")
        self.assertEqual(self.description(("check box", "Generate CRC")), "An option of the cut")
        # What the parts will be called is read, not typed: the name comes from the source.
        name_box = next(n for n in nodes(self.frame) if (n.getRoleName(), n.name) == ("text", "Name of the parts"))
        self.assertTrue(name_box.getState().contains(pyatspi.STATE_READ_ONLY) or
                        not name_box.getState().contains(pyatspi.STATE_EDITABLE))
        key("Tab")
        self.has_focus(("text", "Size:"))
        key("ctrl+a")
        typed("1")
        key("Return")  # Enter in the size box runs the cut
        self.assertIn("File splitted in 7 Parts.", self.result_box())
        key("Return")
        wait_until(lambda: self.view() == self.home_view("Languages and help", "JOIN", "CUT"), "the boxes again")
        check = os.path.join(self.dir, "check")
        os.mkdir(check)
        subprocess.run([CLI, "join", source + ".0", "-o", check], check=True, capture_output=True)
        with open(os.path.join(check, "film.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

        # The join: Space on its box, the picker, Enter on an option runs it.
        os.remove(source)
        self.tab_to(("push button", "JOIN"))
        key("space")
        self.pick(source + ".0")
        wait_until(lambda: ("push button", "Join Files") in self.view(), "the join panel", timeout=60)
        self.has_focus(("check box", "Source = Target"))
        key("Return")
        self.assertIn("The file is joined", self.result_box())
        key("Return")
        with open(source, "rb") as f:
            self.assertEqual(f.read(), data)
        self.stop()

    def test_the_destination_panel_by_keys(self):
        # A folder chosen: Continue has the focus. Escape there leaves the
        # panel and the cut, with no question, and nothing is written.
        source = os.path.join(self.dir, "clip.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(300000))
        target = os.path.join(self.dir, "target")
        os.mkdir(target)
        self.start()
        self.tab_to(("push button", "CUT"))
        key("Return")
        self.pick(source)
        wait_until(lambda: ("panel", "Cut a file") in self.view(), "the cut panel", timeout=60)
        self.tab_to(("check box", "Source = Target"))
        key("space")  # the parts go elsewhere: the destination panel
        key("Return")
        self.pick(target)
        self.has_focus(("push button", "Continue..."))
        # The cut panel lies under it, covered whole: nothing of it is read.
        seen = self.view()
        self.assertIn(("panel", "Where the parts go"), seen)
        for covered in [("panel", "Cut a file"), ("push button", "Metele Brolo"), ("text", "Name of the parts")]:
            self.assertNotIn(covered, seen)
            self.assertNotIn(covered, self.every_name())
        key("Escape")
        wait_until(lambda: self.view() == self.home_view("Languages and help", "JOIN", "CUT"), "the boxes again")
        self.assertIsNone(self.active_dialog())
        self.assertEqual(sorted(os.listdir(target)), [])
        self.assertEqual(sorted(e for e in os.listdir(self.dir) if e.startswith("clip")), ["clip.bin"])
        self.stop()

    def test_a_command_line_result_box_takes_the_keys(self):
        # As a double-click in a file manager starts it: another window has
        # the focus, and the box that says the result must take it.
        other = subprocess.Popen(["xmessage", "-name", "other", "another program"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname", "other"],
                                    check=True, capture_output=True, text=True).stdout.split()[0]
            subprocess.run(["xdotool", "windowactivate", "--sync", window], check=True)
            # The user's last click there came later than anything the new program has seen.
            subprocess.run(["xdotool", "mousemove", "--window", window, "10", "10", "click", "1"], check=True)
            subprocess.run(["xprop", "-id", window, "-f", "_NET_WM_USER_TIME", "32c", "-set", "_NET_WM_USER_TIME",
                            "4000000000"], check=True)
            source = os.path.join(self.dir, "clip.bin")
            with open(source, "wb") as f:
                f.write(os.urandom(2500000))
            self.program = subprocess.Popen([BROLO, source], env=self.env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertIn("File splitted in 3 Parts.", self.result_box())
            key("Return")
            self.assertEqual(self.program.wait(timeout=20), 0)
            self.assertTrue(os.path.exists(source + ".2"))
        finally:
            other.kill()
            other.wait()

    def box_text(self):
        """The text of the program's box that has the keyboard focus, or None."""
        window = self.active_dialog()
        return " ".join(n.name for n in nodes(window) if n.getRoleName() == "label") if window else None

    def double_clicked(self, name, recovery, harm):
        """A set of NAME cut with `recovery` pieces and harmed, opened as a
        double-click opens it; its bytes are returned."""
        data = os.urandom(2500000)
        source = os.path.join(self.dir, name)
        with open(source, "wb") as f:
            f.write(data)
        subprocess.run([CLI, "split", source, "-s", "1000000", "-r", str(recovery), "-q"] if recovery else
                       [CLI, "split", source, "-s", "1000000", "-q"], check=True)
        os.remove(source)
        harm(source)
        self.program = subprocess.Popen([BROLO, source + ".0"], env=self.env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return source, data

    def box_saying(self, words):
        return wait_until(lambda: (t := self.box_text()) and words in t and t, repr(words), timeout=60)

    def test_a_double_clicked_damaged_set_by_enter_alone(self):
        # One part missing and a recovery file beside it: rebuilt, then joined.
        source, data = self.double_clicked("film.bin", 1, lambda s: os.remove(s + ".1"))
        self.assertIn("film.bin.1", self.box_saying("Rebuild and join?"))
        key("Return")
        self.assertIn("Rebuilt from the recovery files: film.bin.1", self.box_saying("The file is joined"))
        key("Return")
        self.assertEqual(self.program.wait(timeout=20), 0)
        with open(source, "rb") as f:
            self.assertEqual(f.read(), data)

        # A flipped byte and no recovery files: the bytes are kept apart, never under the file's name.
        def flip(s):
            with open(s + ".1", "r+b") as f:
                byte = f.read(1)
                f.seek(0)
                f.write(bytes([byte[0] ^ 1]))
        other, _ = self.double_clicked("clip.bin", 0, flip)
        self.assertIn("clip.bin.brolo-partial", self.box_saying("Something was wrong"))
        key("Return")
        self.assertEqual(self.program.wait(timeout=20), 1)
        self.assertFalse(os.path.exists(other))
        self.assertEqual(os.path.getsize(other + ".brolo-partial"), 2500000)

    def help_opened(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return f.read().splitlines()

    def windows_of_the_program(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.program.pid:
                return [(w.getRoleName(), w.name, showing(w)) for w in app if w is not None]
        return []

    def test_the_shadow_and_the_credits_say_what_they_are(self):
        # With a compositor the window casts its shadow: two windows of their
        # own, which a screen reader is told are the shadow and never showing.
        compositor = subprocess.Popen(["xcompmgr"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: subprocess.run(["xprop", "-root", "-notype"], capture_output=True,
                                              text=True).returncode == 0, "the display")
            # The credits stay up as long as they do for a user, to be read.
            self.env["BROLO_TEST_CREDITS_MS"] = "4000"
            self.start()
            shadow = ("frame", "The window's shadow", False)
            wait_until(lambda: self.windows_of_the_program().count(shadow) == 2, "the shadow's two strips",
                       timeout=60)
            for role, name, _ in self.windows_of_the_program():
                self.assertNotEqual((role, name), ("filler", ""), self.windows_of_the_program())
            # Closed: the credits, named by what they show.
            key("alt+F4")
            credits = ("frame", "Credits: Brolo, Quorvell, www.brolo.example", True)
            wait_until(lambda: credits in self.windows_of_the_program(), "the credits", timeout=60)
            self.assertEqual(self.program.wait(timeout=60), 0)
        finally:
            compositor.kill()
            compositor.wait()

    def test_views_in_german_and_escape(self):
        self.start("aleman")
        self.assertEqual(self.view(), self.home_view("Sprachen und Hilfe", "Kleben", "Teilen"))
        self.assertEqual(self.description(("image", "Sprachen und Hilfe")),
                         "Rechtsklick oder Menütaste: Sprachen und Hilfe")
        # F1 opens the help pages once, in the window's language.
        key("F1")
        wait_until(self.help_opened, "help opened")
        time.sleep(1.0)
        self.assertEqual(len(self.help_opened()), 1, self.help_opened())
        self.assertTrue(self.help_opened()[0].endswith("/de/index.html"), self.help_opened())
        source = os.path.join(self.dir, "a.bin")
        with open(source, "wb") as f:
            f.write(os.urandom(100000))
        self.tab_to(("push button", "Teilen"))
        key("Return")
        self.pick(source)
        wait_until(lambda: ("panel", "Datei teilen") in self.view(), "the cut panel", timeout=60)
        seen = self.view()
        self.assertEqual(self.description(("text", "Größe:")), "Größe jedes Teils in MB")
        for entry in [("check box", "CRC erzeugen"), ("text", "Größe:"), ("push button", "Nimm die Mert"),
                      ("push button", "Abbrechen"), ("progress bar", "Fortschritt"), ("text", "Name der Teile")]:
            self.assertIn(entry, seen)
        key("Escape")  # what Cancel does
        wait_until(lambda: self.view() == self.home_view("Sprachen und Hilfe", "Kleben", "Teilen"), "the boxes again")
        self.assertNotIn(("push button", "Nimm die Mert"), self.every_name())
        self.stop()


class KeysWhileAScreenReaderListens(KeysAndScreenReader):
    """The same while another process has AT-SPI event listeners registered
    for the whole run, as a screen reader has: the accessibility bridge then
    holds every key until the registry lets it go, and sends the window a
    copy. (In a process of its own: one that listens reads states from what
    its listeners were told, so the test's own reads stay without.)"""

    LISTENER = """
import pyatspi, sys
heard = []
pyatspi.Registry.registerEventListener(heard.append, "focus:", "object:state-changed",
                                       "object:property-change:accessible-value",
                                       "object:property-change:accessible-name", "window:activate")
print("listening", flush=True)
pyatspi.Registry.start()
"""

    def setUp(self):
        super().setUp()
        self.listener = subprocess.Popen([sys.executable, "-c", self.LISTENER], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.assertEqual(self.listener.stdout.readline().strip(), "listening")

    def tearDown(self):
        self.listener.kill()
        self.listener.wait()
        self.listener.stdout.close()
        super().tearDown()


if __name__ == "__main__":
    BROLO, CLI = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
