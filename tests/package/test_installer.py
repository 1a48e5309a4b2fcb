#!/usr/bin/env python3
"""The Windows setup program under Wine, in a fresh prefix of its own: a
silent install for this user and one for all users, what each wrote (files,
shortcut, association, Apps & features, PATH), brolo-cli found by name in a
new console, a first part opened through the association, an install over it,
a PATH too long to change safely, and a silent uninstall that takes back
exactly what was installed; its pages in an interactive run, its refusal while
brolo.exe runs, PATH at the length NSIS can hold, install folders named in
other scripts, and the signatures of what it installs.

test_installer.py PACKAGE_FOLDER (on a display: brolo.exe shows a result box,
the setup program its pages)
BROLO_SIGNED_BY: the certificate the programs were signed with.
BROLO_SETUP_PAGES: win32_setup_pages.exe (default: the Windows build's).
"""
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_package import check_signature  # noqa: E402

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
MACHINE_ENVIRONMENT = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
# brolo-cli's catalogues stand beside it, where it looks for them.
INSTALLED = ["brolo.exe", "brolo-cli.exe", "mert.chm", "brolo.chm", "catalan.chm", "pim.chm", "trune.chm",
             *["locale/%s/LC_MESSAGES/brolo-cli.mo" % code for code in ("ca", "de", "es", "eu", "fr", "gl", "it", "pt")],
             "README.txt", "uninstall.exe"]
WAIT = 60  # seconds, for what Wine does in the background; nothing is timed
NSIS_LONGEST = 1023  # characters an NSIS string holds (NSIS_MAX_STRLEN 1024, with its NUL)
IN_USE = 32  # the setup program's status when brolo.exe runs
HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.environ.get("BROLO_SETUP_PAGES",
                       os.path.join(HERE, "..", "..", "build", "windows", "tests", "win32", "win32_setup_pages.exe"))
TITLE = "Brolo 3.7 Setup"


class Wine:
    def __init__(self, prefix):
        # A UTF-8 locale: Wine passes names in other scripts through it.
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", LC_ALL="C.UTF-8",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        self.prefix = prefix

    def run(self, *args, timeout=300, check=True):
        result = subprocess.run(["wine", *args], env=self.env, capture_output=True, text=True, timeout=timeout,
                                errors="replace")
        if check and result.returncode != 0:
            raise AssertionError(f"wine {args}: {result.returncode}\n{result.stdout}\n{result.stderr}")
        return result

    def query(self, key, value=None):
        """A registry value's data, or None where there is none."""
        args = ["reg", "query", key] + (["/v", value] if value is not None else ["/ve"])
        result = self.run(*args, check=False)
        if result.returncode != 0:
            return None
        for line in result.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_") and parts[0] == (value or "(Default)"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def query_text(self, key, value=None):
        """As query, but whole in any script: read from an export (UTF-16),
        where reg's printed lines pass through the ANSI code page."""
        with tempfile.TemporaryDirectory() as folder:
            exported = os.path.join(folder, "key.reg")
            if self.run("reg", "export", key, self.windows(exported), "/y", check=False).returncode != 0:
                return None
            with open(exported, encoding="utf-16") as f:
                text = f.read().replace("\\\n  ", "")
        name = "@" if value is None else '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
        for line in text.splitlines():
            if not line.startswith(name + "="):
                continue
            data = line[len(name) + 1:]
            if data.startswith('"'):
                return data[1:-1].replace('\\"', '"').replace("\\\\", "\\")
            if data.startswith("hex(2):"):
                raw = bytes(int(b, 16) for b in data[len("hex(2):"):].split(",") if b)
                return raw.decode("utf-16-le").rstrip("\0")
        return None

    def subkeys(self, key):
        result = self.run("reg", "query", key, check=False)
        hives = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}
        hive, _, rest = key.partition("\\")
        prefix = (hives.get(hive, hive) + "\\" + rest + "\\").upper()
        return [line.strip() for line in result.stdout.splitlines() if line.strip().upper().startswith(prefix)]

    def set_path(self, key, value):
        self.run("reg", "add", key, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", value, "/f")

    def delete_path(self, key):
        self.run("reg", "delete", key, "/v", "Path", "/f", check=False)

    def unix(self, windows_path):
        return self.run("winepath", "-u", windows_path).stdout.strip()

    def windows(self, unix_path):
        return self.run("winepath", "-w", unix_path).stdout.strip()

    def expand(self, variable):
        return self.run("cmd", "/c", "echo", f"%{variable}%").stdout.strip()


def wait_until(condition):
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.5)
    return condition()


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        setups = glob.glob(os.path.join(PACKAGES, "brolo-*-setup.exe"))
        assert len(setups) == 1, setups
        cls.setup_program = setups[0]
        cls.root = tempfile.mkdtemp(prefix="brolo-setup-")
        cls.wine = Wine(os.path.join(cls.root, "prefix"))
        os.makedirs(cls.wine.prefix)
        subprocess.run(["wineboot", "--init"], env=cls.wine.env, capture_output=True, timeout=300, check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.wine.env, capture_output=True)
        shutil.rmtree(cls.root, ignore_errors=True)

    def install(self, *options):
        self.wine.run(self.setup_program, "/S", *options)

    def entries(self, hive):
        """The Apps & features entries named Brolo."""
        return [key for key in self.wine.subkeys(f"{hive}\\{UNINSTALL}")
                if self.wine.query(key, "DisplayName") == "Brolo"]

    def check_scope(self, all_users):
        wine = self.wine
        hive = "HKLM" if all_users else "HKCU"
        options = ["/AllUsers"] if all_users else []
        folder = wine.expand("ProgramFiles") + "\\Brolo" if all_users else \
            wine.expand("LOCALAPPDATA") + "\\Programs\\Brolo"
        menu = (wine.expand("ProgramData") if all_users else wine.expand("APPDATA")) + \
            "\\Microsoft\\Windows\\Start Menu\\Programs\\Brolo.lnk"
        path_key = MACHINE_ENVIRONMENT if all_users else r"HKCU\Environment"
        before = wine.query(path_key, "Path") or ""
        if not all_users:
            before = r"C:\existing"
            wine.set_path(path_key, before)

        self.install(*options)
        unix_folder = wine.unix(folder)
        for name in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(unix_folder, name)), name)
        self.assertTrue(os.path.isfile(wine.unix(menu)), "the Start-menu shortcut")
        exe = folder + "\\brolo.exe"
        command = wine.query(f"{hive}\\Software\\Classes\\Brolo\\shell\\open\\command")
        self.assertEqual(command, f'"{exe}" "%1"')
        self.assertEqual(wine.query(f"{hive}\\Software\\Classes\\.0"), "Brolo")
        self.assertEqual(wine.query(f"{hive}\\Software\\Classes\\Brolo\\defaulticon"), exe + ",0")
        entries = self.entries(hive)
        self.assertEqual(len(entries), 1)
        entry = entries[0]
        for value, expected in [("DisplayVersion", "3.7"), ("Publisher", "Quorvell"), ("DisplayIcon", exe + ",0"),
                                ("InstallLocation", folder)]:
            self.assertEqual(wine.query(entry, value), expected, value)
        self.assertIn(folder + "\\uninstall.exe", wine.query(entry, "UninstallString"))
        self.assertIn("/S", wine.query(entry, "QuietUninstallString"))
        self.assertTrue(int(wine.query(entry, "EstimatedSize"), 16) > 1000)
        self.assertEqual(wine.query(path_key, "Path"), before + ";" + folder)

        # A new console finds brolo-cli by name.
        version = wine.run("cmd", "/c", "brolo-cli", "--version")
        self.assertTrue(version.stdout.startswith("brolo-cli "), version.stdout)

        if not all_users:
            self.open_through_the_association(command)

        # Over it again: the same entry, the files replaced.
        os.remove(os.path.join(unix_folder, "README.txt"))
        self.install(*options)
        self.assertEqual(len(self.entries(hive)), 1)
        self.assertTrue(os.path.isfile(os.path.join(unix_folder, "README.txt")))
        self.assertEqual(wine.query(path_key, "Path"), before + ";" + folder, "PATH holds the folder once")

        # A PATH longer than NSIS reads whole is never written back cut short.
        long_path = ";".join(f"C:\\tools\\long folder {i:03}" for i in range(65))
        self.assertGreater(len(long_path), 1500)
        wine.set_path(path_key, long_path)
        self.install(*options)
        self.assertEqual(wine.query(path_key, "Path"), long_path)
        wine.set_path(path_key, before + ";" + folder + r";C:\after")

        # What the uninstaller must leave: a user's file (and so the folder),
        # the language, and an association another program has taken over.
        with open(os.path.join(unix_folder, "my notes.txt"), "w") as notes:
            notes.write("mine")
        wine.run("reg", "add", r"HKCU\Software\9kta\qlng", "/v", "qcountry", "/d", "aleman", "/f")
        if all_users:
            wine.run("reg", "add", r"HKLM\Software\Classes\Brolo\shell\open\command", "/ve", "/d",
                     r'"C:\other\opener.exe" "%1"', "/f")

        uninstaller = folder + "\\uninstall.exe"
        wine.run(uninstaller, "/S", *options)
        # It goes on from a copy of itself in a temporary folder and returns at once.
        self.assertTrue(wait_until(lambda: not self.entries(hive)), "the Apps & features entry stays")
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(unix_folder, "uninstall.exe"))))
        for name in INSTALLED:
            self.assertFalse(os.path.exists(os.path.join(unix_folder, name)), name)
        self.assertFalse(os.path.exists(os.path.join(unix_folder, "locale")), "the catalogues' folder stays")
        with open(os.path.join(unix_folder, "my notes.txt")) as notes:
            self.assertEqual(notes.read(), "mine")
        self.assertFalse(os.path.exists(wine.unix(menu)), "the shortcut stays")
        self.assertEqual(wine.query(path_key, "Path"), before + r";C:\after")
        self.assertEqual(wine.query(r"HKCU\Software\9kta\qlng", "qcountry"), "aleman")
        if all_users:
            self.assertEqual(wine.query(r"HKLM\Software\Classes\Brolo\shell\open\command"),
                             r'"C:\other\opener.exe" "%1"')
            wine.run("reg", "delete", r"HKLM\Software\Classes\Brolo", "/f")
        else:
            self.assertIsNone(wine.query(r"HKCU\Software\Classes\Brolo\shell\open\command"))
            self.assertNotEqual(wine.query(r"HKCU\Software\Classes\.0"), "Brolo")
        shutil.rmtree(unix_folder)

    def open_through_the_association(self, command):
        # Wine does not merge the user's classes into HKEY_CLASSES_ROOT: the
        # command is read from them and run as the shell would.
        work = os.path.join(self.root, "work folder")
        os.makedirs(work, exist_ok=True)
        source = os.path.join(work, "opened.bin")
        data = random.Random(3).randbytes(300000)
        with open(source, "wb") as out:
            out.write(data)
        self.wine.run("cmd", "/c", "brolo-cli", "split", self.wine.windows(source), "--size", "100K")
        os.remove(source)
        first = self.wine.windows(source + ".0")
        # "program" "%1": the program, and the file in place of the placeholder.
        match = re.fullmatch(r'"([^"]+)" "%1"', command)
        self.assertIsNotNone(match, command)
        brolo = subprocess.Popen(["wine", match.group(1), first], env=self.wine.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The joined file takes its name only once complete and checked.
            self.assertTrue(wait_until(lambda: os.path.exists(source)), "nothing was joined")
            with open(source, "rb") as joined:
                self.assertEqual(joined.read(), data)
        finally:
            # Its result box is not answered here: the program is ended.
            self.wine.run("taskkill", "/f", "/im", "brolo.exe", check=False)
            brolo.wait(timeout=WAIT)

    def folder_for_this_user(self):
        return self.wine.expand("LOCALAPPDATA") + "\\Programs\\Brolo"

    def uninstall_in_place(self, folder, *options):
        """The uninstaller run from the folder itself: it waits, and its status is seen."""
        return self.wine.run(folder + "\\uninstall.exe", "/S", *options, f"_?={folder}", check=False)

    def uninstall_and_wait(self, folder, *options, unix_folder=None):
        self.wine.run(folder + "\\uninstall.exe", "/S", *options)
        self.assertTrue(wait_until(lambda: not self.entries("HKCU") and not self.entries("HKLM")))
        unix_folder = unix_folder or self.wine.unix(folder)
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(unix_folder, "uninstall.exe"))))

    def pages(self, *args):
        # Its output goes through a file: a process Wine starts on the way
        # (the desktop's) would hold a pipe open long after it ended.
        with tempfile.TemporaryFile() as out:
            result = subprocess.run(["wine", PAGES, *args], env=self.wine.env, stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=120)
            out.seek(0)
            result.stdout = out.read().decode("utf-8", "replace").replace("\r\n", "\n")
        return result

    def wait_for_page(self, text):
        seen = ""

        def shown():
            nonlocal seen
            result = self.pages("show", TITLE)
            seen = result.stdout if result.returncode == 0 else ""
            return text in seen
        self.assertTrue(wait_until(shown), f"no page shows {text!r}; the last one read:\n{seen}")
        return seen

    def press(self, control):
        self.assertEqual(self.pages("press", TITLE, str(control)).returncode, 0, f"no button {control}")

    def brolo_runs(self):
        return self.pages("running").returncode == 0

    def test_an_interactive_run_shows_its_pages_and_nothing_is_replaced_while_brolo_runs(self):
        wine = self.wine
        self.assertTrue(os.path.isfile(PAGES), PAGES)
        folder = self.folder_for_this_user()
        unix_folder = wine.unix(folder)
        path_key = r"HKCU\Environment"
        wine.delete_path(path_key)

        def start():
            return subprocess.Popen(["wine", self.setup_program], env=wine.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        # Shown, then cancelled: nothing is installed.
        setup = start()
        try:
            self.wait_for_page("Welcome to Brolo 3.7 Setup")
            self.press(2)
            self.assertTrue(wait_until(lambda: setup.poll() is not None), "Cancel did not end the setup program")
        finally:
            if setup.poll() is None:
                setup.kill()
            setup.wait()
        self.assertFalse(os.path.exists(unix_folder))
        self.assertEqual(self.entries("HKCU"), [])

        # Through every page; the finish page offers to start Brolo, ticked.
        setup = start()
        try:
            self.wait_for_page("Welcome to Brolo 3.7 Setup")
            self.press(1)
            self.wait_for_page("Choose Install Location")
            self.press(1)
            self.wait_for_page("Choose Components")
            self.press(1)
            finish = self.wait_for_page("Completing Brolo 3.7 Setup")
            self.assertIn("[x] &Run Brolo 3.7", finish.splitlines())
            self.press(1)
            self.assertEqual(setup.wait(timeout=WAIT), 0)
        finally:
            if setup.poll() is None:
                setup.kill()
        try:
            self.assertTrue(wait_until(self.brolo_runs), "Finish did not start brolo.exe")
            for name in INSTALLED:
                self.assertTrue(os.path.isfile(os.path.join(unix_folder, name)), name)
            for name in ("brolo.exe", "brolo-cli.exe", "uninstall.exe"):
                with self.subTest(signed=name):
                    check_signature(self, os.path.join(unix_folder, name))

            # While it runs, neither an install over it nor the uninstaller touches a file.
            os.remove(os.path.join(unix_folder, "README.txt"))
            self.assertEqual(wine.run(self.setup_program, "/S", check=False).returncode, IN_USE)
            self.assertFalse(os.path.exists(os.path.join(unix_folder, "README.txt")), "a file was replaced")
            self.assertEqual(self.uninstall_in_place(folder).returncode, IN_USE)
            for name in INSTALLED[:-2]:
                self.assertTrue(os.path.isfile(os.path.join(unix_folder, name)), f"{name} was removed")
            self.assertEqual(len(self.entries("HKCU")), 1)
        finally:
            wine.run("taskkill", "/f", "/im", "brolo.exe", check=False)
            self.assertTrue(wait_until(lambda: not self.brolo_runs()))

        # A silent run shows no page and starts nothing.
        self.install()
        self.assertTrue(os.path.isfile(os.path.join(unix_folder, "README.txt")))
        self.assertFalse(self.brolo_runs(), "a silent install started brolo.exe")

        # There was no Path before: there is none after.
        self.assertEqual(wine.query(path_key, "Path"), folder)
        self.uninstall_and_wait(folder)
        self.assertIsNone(wine.query(path_key, "Path"), "an empty Path was left behind")
        shutil.rmtree(unix_folder, ignore_errors=True)

    def test_installs_under_folders_named_in_other_scripts(self):
        # One name the ANSI code page has, one it has not.
        wine = self.wine
        for name in ("José", "Юлия"):  # no blank: Wine would quote /D=
            with self.subTest(folder=name):
                folder = wine.expand("LOCALAPPDATA") + f"\\{name}\\Brolo"
                self.install(f"/D={folder}")
                # winepath prints through the ANSI code page too.
                unix_folder = os.path.join(wine.unix(wine.expand("LOCALAPPDATA")), name, "Brolo")
                for installed in INSTALLED:
                    self.assertTrue(os.path.isfile(os.path.join(unix_folder, installed)), installed)
                command = wine.query_text(r"HKCU\Software\Classes\Brolo\shell\open\command")
                self.assertEqual(command, f'"{folder}\\brolo.exe" "%1"')
                self.assertIn(folder, wine.query_text(r"HKCU\Environment", "Path"))
                version = wine.run("cmd", "/c", "brolo-cli", "--version")
                self.assertTrue(version.stdout.startswith("brolo-cli "), version.stdout)
                self.open_through_the_association(command)
                self.uninstall_and_wait(folder, unix_folder=unix_folder)
                self.assertFalse(os.path.exists(os.path.join(unix_folder, "brolo.exe")))
                shutil.rmtree(os.path.dirname(unix_folder), ignore_errors=True)

    def test_path_at_the_length_nsis_holds(self):
        wine = self.wine
        key = r"HKCU\Environment"
        folder = self.folder_for_this_user()

        def path_of(length, holding=None):
            """A PATH of exactly LENGTH characters (with the folder among its entries when HOLDING)."""
            entries = [f"C:\\tools\\folder {i:03}" for i in range(30)] + ([holding] if holding else []) + \
                ["C:\\last\\"]
            text = ";".join(entries)
            self.assertLessEqual(len(text), length)
            return text + "x" * (length - len(text))

        # Extended, it must fit whole; one that would not is left as it is.
        for extended_to, extended in [(NSIS_LONGEST - 1, True), (NSIS_LONGEST, True), (NSIS_LONGEST + 1, False)]:
            with self.subTest(extended_to=extended_to):
                before = path_of(extended_to - len(folder) - 1)
                wine.set_path(key, before)
                self.install()
                self.assertEqual(wine.query(key, "Path"), before + ";" + folder if extended else before)
        # The uninstaller takes the folder out of one it can read whole, and
        # leaves one it cannot as it is.
        for length in (NSIS_LONGEST - 1, NSIS_LONGEST, NSIS_LONGEST + 1):
            with self.subTest(uninstall_from=length):
                wine.set_path(key, r"C:\short")
                self.install()
                holding = path_of(length, holding=folder)
                wine.set_path(key, holding)
                self.assertEqual(self.uninstall_in_place(folder).returncode, 0)
                expected = holding.replace(";" + folder + ";", ";") if length <= NSIS_LONGEST else holding
                self.assertEqual(wine.query(key, "Path"), expected)
        # Stored with %SystemRoot%: longer than NSIS holds, though its expansion is not.
        raw = ";".join(f"%SystemRoot%\\t{i:03}" for i in range(58))
        self.assertGreater(len(raw), NSIS_LONGEST)
        self.assertLess(len(raw.replace("%SystemRoot%", wine.expand("SystemRoot"))), NSIS_LONGEST - len(folder) - 1)
        wine.set_path(key, raw)
        self.install()
        self.assertEqual(wine.query(key, "Path"), raw)
        self.uninstall_and_wait(folder)
        self.assertEqual(wine.query(key, "Path"), raw)
        shutil.rmtree(wine.unix(folder), ignore_errors=True)

    def test_for_this_user_then_for_all_users(self):
        with self.subTest("this user"):
            self.check_scope(all_users=False)
        with self.subTest("all users"):
            self.check_scope(all_users=True)


if __name__ == "__main__":
    PACKAGES = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
