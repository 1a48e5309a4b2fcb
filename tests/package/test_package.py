#!/usr/bin/env python3
"""The packages as a user gets them: the Debian package unpacked and its
programs run, its contents, its dependencies and lintian's verdict; the zip
for Windows unpacked and its program run under Wine."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

PACKAGES = None


def check_signature(test, path):
    """The file carries an Authenticode signature that verifies against the
    run's certificate (BROLO_SIGNED_BY, as `make test-package` signs)."""
    certificate = os.environ.get("BROLO_SIGNED_BY")
    if not certificate:
        test.skipTest("BROLO_SIGNED_BY names no certificate: the packages were not signed for this run")
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", certificate, "-in", path], capture_output=True,
                            text=True)
    test.assertEqual(result.returncode, 0, f"{path}: {result.stdout}{result.stderr}")
    test.assertIn("Signature verification: ok", result.stdout, path)


def only(pattern):
    found = glob.glob(os.path.join(PACKAGES, pattern))
    if len(found) != 1:
        raise unittest.SkipTest(f"expected one {pattern} in {PACKAGES}, found {found}")
    return found[0]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = only("brolo_*.deb")

    def test_holds_the_programs_and_everything_around_them(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True, check=True).stdout
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        for path in ("/usr/bin/brolo", "/usr/bin/brolo-cli",
                     "/usr/share/man/man1/brolo-cli.1.gz",
                     "/usr/share/bash-completion/completions/brolo-cli",
                     "/usr/share/zsh/site-functions/_brolo-cli",
                     "/usr/share/applications/brolo.desktop",
                     "/usr/share/mime/packages/brolo-part.xml",
                     "/usr/share/icons/hicolor/scalable/apps/brolo.svg",
                     "/usr/share/doc/brolo/help/en/index.html",
                     "/usr/share/doc/brolo/help/de/index.html",
                     "/usr/share/doc/brolo/help/es/index.html",
                     "/usr/share/doc/brolo/help/ca/index.html",
                     "/usr/share/doc/brolo/help/fr/index.html",
                     "/usr/share/doc/brolo/recovery-format.md",
                     "/usr/share/doc/brolo/copyright",
                     *["/usr/share/locale/%s/LC_MESSAGES/brolo-cli.mo" % code
                       for code in ("de", "es", "ca", "eu", "fr", "gl", "it", "pt")]):
            with self.subTest(path=path):
                self.assertIn(path, files)

    def test_depends_on_the_runtime_packages(self):
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], capture_output=True, text=True,
                                 check=True).stdout
        names = {item.split()[0] for item in depends.replace("|", ",").split(",") if item.strip()}
        for package in ("libisal2", "libqt6core6", "libqt6widgets6", "libqt6network6", "libstdc++6",
                        "qt6-translations-l10n", "fonts-liberation"):
            with self.subTest(package=package):
                self.assertIn(package, names)

    def test_its_programs_run_from_the_unpacked_package(self):
        with tempfile.TemporaryDirectory(prefix="brolo-deb-") as root:
            subprocess.run(["dpkg-deb", "-x", self.deb, root], check=True)
            cli = os.path.join(root, "usr/bin/brolo-cli")
            version = subprocess.run([cli, "--version"], capture_output=True, text=True)
            self.assertEqual((version.returncode, version.stdout.split()[0]), (0, "brolo-cli"), version.stderr)
            # The catalogues where the installed program looks for them.
            german = subprocess.run([cli, "--lang", "de", "info", os.path.join(root, "none.0")], capture_output=True,
                                    text=True)
            self.assertEqual(german.stderr, "brolo-cli: %s: Datei nicht gefunden\n" % os.path.join(root, "none.0"))
            data = os.urandom(300000)
            source = os.path.join(root, "café.bin")
            with open(source, "wb") as f:
                f.write(data)
            cut = subprocess.run([cli, "split", source, "-s", "100K", "-r", "1"], capture_output=True, text=True)
            self.assertEqual(cut.returncode, 0, cut.stderr)
            os.remove(source)
            os.remove(source + ".1")
            repair = subprocess.run([cli, "repair", source + ".0"], capture_output=True, text=True)
            self.assertEqual(repair.returncode, 0, repair.stderr)
            # The window's program, run as a file manager runs it, without a display.
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            env.update(HOME=root, XDG_CONFIG_HOME=os.path.join(root, "config"),
                       XDG_RUNTIME_DIR=os.path.join(root, "run"))
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
            joined = subprocess.run([os.path.join(root, "usr/bin/brolo"), source + ".0"], capture_output=True,
                                    text=True, env=env, timeout=120)
            self.assertEqual(joined.returncode, 0, joined.stdout + joined.stderr)
            with open(source, "rb") as f:
                self.assertEqual(f.read(), data)

    def test_lintian_finds_no_error(self):
        if shutil.which("lintian") is None:
            self.fail("lintian is not installed")
        result = subprocess.run(["lintian", "--no-tag-display-limit", self.deb], capture_output=True, text=True)
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)


class WindowsZip(unittest.TestCase):
    def test_holds_the_programs_the_help_and_the_readme_and_the_terminal_tool_runs(self):
        archive = only("brolo-[0-9]*-windows-x64.zip")
        with zipfile.ZipFile(archive) as z:
            names = set(z.namelist())
            top = os.path.basename(archive)[:-len(".zip")]
            for name in ["brolo.exe", "brolo-cli.exe", "README.txt", "mert.chm", "brolo.chm", "catalan.chm",
                         "pim.chm", "trune.chm",
                         *["locale/%s/LC_MESSAGES/brolo-cli.mo" % code
                           for code in ("de", "es", "ca", "eu", "fr", "gl", "it", "pt")]]:
                self.assertIn(f"{top}/{name}", names)
                self.assertGreater(z.getinfo(f"{top}/{name}").file_size, 0, name)
            with tempfile.TemporaryDirectory(prefix="brolo-zip-") as root:
                z.extractall(root)
                for name in ["brolo.exe", "brolo-cli.exe"]:
                    with self.subTest(signed=name):
                        check_signature(self, os.path.join(root, top, name))
                exe = os.path.join(root, top, "brolo-cli.exe")
                version = subprocess.run([shutil.which("wine"), exe, "--version"], capture_output=True, text=True,
                                         timeout=300)
                self.assertEqual(version.returncode, 0, version.stderr)
                self.assertTrue(version.stdout.startswith("brolo-cli "), version.stdout)
                # Beside the program, brolo-cli finds its catalogues.
                spanish = subprocess.run([shutil.which("wine"), exe, "--lang", "es", "info", "none.0"],
                                         capture_output=True, text=True, timeout=300, cwd=root)
                self.assertEqual(spanish.stderr.replace("\r", ""), "brolo-cli: none.0: no existe el archivo\n")


class SetupProgram(unittest.TestCase):
    def test_is_signed(self):
        check_signature(self, only("brolo-*-setup.exe"))


if __name__ == "__main__":
    PACKAGES = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
