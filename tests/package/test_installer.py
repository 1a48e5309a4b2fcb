#!/usr/bin/env python3
"""The Windows setup program under Wine, in a fresh prefix of its own: a
silent install for this user and one for all users, what each wrote (files,
shortcut, association, Apps & features, PATH), brolo-cli found by name in a
new console, a first part opened through the association, an install over it,
a PATH too long to change safely, and a silent uninstall that takes back
exactly what was installed.

test_installer.py PACKAGE_FOLDER (on a display: brolo.exe shows a result box)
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

UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
MACHINE_ENVIRONMENT = r"HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
INSTALLED = ["brolo.exe", "brolo-cli.exe", "mert.chm", "brolo.chm", "catalan.chm", "pim.chm", "trune.chm",
             "README.txt", "uninstall.exe"]
WAIT = 60  # seconds, for what Wine does in the background; nothing is timed


class Wine:
    def __init__(self, prefix):
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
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

    def subkeys(self, key):
        result = self.run("reg", "query", key, check=False)
        hives = {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}
        hive, _, rest = key.partition("\\")
        prefix = (hives.get(hive, hive) + "\\" + rest + "\\").upper()
        return [line.strip() for line in result.stdout.splitlines() if line.strip().upper().startswith(prefix)]

    def set_path(self, key, value):
        self.run("reg", "add", key, "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", value, "/f")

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

    def test_for_this_user_then_for_all_users(self):
        with self.subTest("this user"):
            self.check_scope(all_users=False)
        with self.subTest("all users"):
            self.check_scope(all_users=True)


if __name__ == "__main__":
    PACKAGES = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
