#!/usr/bin/env python3
"""What brolo-cli ships beside itself: the manual page, the completions and
the README's tour, checked against the built program so they cannot drift."""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

BINARY = None
QUIET_ENV = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}


def run(*args):
    return subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=60, env=QUIET_ENV,
                          stdin=subprocess.DEVNULL)


SHARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "cli", "share")


class Documentation(unittest.TestCase):
    def help_options(self, command):
        """Every option a command's help lists, long and short."""
        options = set()
        for line in run(command, "--help").stdout.splitlines():
            match = re.match(r"  (-[-\w]+(?:,-[-\w]+)*)", line)
            if match:
                options.update(match.group(1).split(","))
        return options - {"-h", "--help"}

    def test_the_manual_page_names_every_option_and_renders_cleanly(self):
        with open(os.path.join(SHARE, "brolo-cli.1.in"), encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        for command in ("split", "join", "info", "verify", "repair", "protect"):
            for option in sorted(self.help_options(command)):
                with self.subTest(command=command, option=option):
                    self.assertIn(option, page)
        if subprocess.run(["sh", "-c", "command -v groff"], capture_output=True).returncode == 0:
            checked = subprocess.run(["groff", "-man", "-ww", "-z", os.path.join(SHARE, "brolo-cli.1.in")],
                                     capture_output=True, text=True)
            self.assertEqual((checked.returncode, checked.stderr), (0, ""))

    def complete(self, line, cwd):
        """What the bash completion offers at the end of `line`."""
        script = ('source "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE=%s; COMP_POINT=${#COMP_LINE}; '
                  '_brolo_cli; printf "%%s\\n" "${COMPREPLY[@]}"') % (
            os.path.join(SHARE, "brolo-cli.bash"), line + ("''" if line.endswith(" ") else ""),
            len(line.split()) - (0 if line.endswith(" ") else 1), shlex.quote(line))
        result = subprocess.run(["bash", "-c", script], capture_output=True, text=True, cwd=cwd)
        self.assertEqual(result.stderr, "")
        return sorted(filter(None, result.stdout.splitlines()))

    def test_bash_completion(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("film.mkv", "film.mkv.0", "film.mkv.1", "notes.txt"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "sets"))
            cases = [
                ("brolo-cli ", ["help", "info", "join", "protect", "repair", "split", "verify"]),
                ("brolo-cli --lang ca", ["ca", "castellano", "catalan"]),
                ("brolo-cli --lang it join ", ["film.mkv.0", "sets"]),
                ("brolo-cli split --p", ["--parts"]),
                ("brolo-cli join film.mkv.0 --s", ["--silent", "--stdout"]),
                ("brolo-cli verify ", ["film.mkv.0", "sets"]),
                ("brolo-cli split no", ["notes.txt"]),
                ("brolo-cli help ", ["info", "join", "protect", "repair", "split", "verify"]),
                ("brolo-cli split film.mkv --rec", ["--recovery"]),
                ("brolo-cli repair ", ["film.mkv.0", "sets"]),
                ("brolo-cli protect film.mkv.0 --rec", ["--recovery"]),
            ]
            for line, offered in cases:
                with self.subTest(line=line):
                    self.assertEqual(self.complete(line, folder), offered)
        # The completion offers only what the tool takes.
        for command in ("split", "join", "info", "verify", "repair", "protect"):
            with self.subTest(command=command):
                offered = set(self.complete("brolo-cli %s -" % command, SHARE))
                self.assertEqual(offered - {"-h", "--help", "--lang"}, self.help_options(command))


class ReadmeTour(unittest.TestCase):
    def test_the_tour_runs_as_written(self):
        readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        tour = re.search(r"### A short tour\n\n```sh\n(.*?)```", text, re.S).group(1)
        with tempfile.TemporaryDirectory() as folder:
            script = tour.replace("/tmp/brolo-tour", os.path.join(folder, "tour"))
            bin_dir = os.path.join(folder, "bin")
            os.mkdir(bin_dir)
            os.symlink(BINARY, os.path.join(bin_dir, "brolo-cli"))
            result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", script], capture_output=True, text=True,
                                    timeout=120, env={**QUIET_ENV, "PATH": bin_dir + ":" + os.environ["PATH"]})
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("film.bin.0: all 3 parts are here", result.stderr)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
