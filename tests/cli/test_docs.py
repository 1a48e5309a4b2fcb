#!/usr/bin/env python3
"""What brolo-cli ships beside itself: the manual page, the completions and
the README's tour, checked against the built program so they cannot drift."""

import json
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
            match = re.match(r"  (-[-\w]+(?:, -[-\w]+)*)", line)
            if match:
                options.update(match.group(1).split(", "))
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
            # Rendered, each command's entry begins a paragraph of its own.
            rendered = subprocess.run(["groff", "-man", "-Tutf8", "-P-c", "-P-b", "-P-u",
                                       os.path.join(SHARE, "brolo-cli.1.in")], capture_output=True, text=True).stdout
            for entry in ("split", "join", "info", "verify", "repair", "protect", "help [COMMAND]"):
                with self.subTest(entry=entry):
                    self.assertRegex(rendered, r"\n {7}%s(?=\s)" % re.escape(entry))

    def test_the_manual_page_names_every_json_field(self):
        with open(os.path.join(SHARE, "brolo-cli.1.in"), encoding="utf-8") as f:
            page = f.read().replace("\\-", "-")
        section = page.split(".SH JSON OUTPUT")[1].split(".SH ")[0]
        for args in (["split", "none"], ["join", "none.0"], ["info", "none.0"], ["verify", "none.0"],
                     ["repair", "none.0"], ["protect", "none.0", "-r", "1"], ["help", "split"], ["--version"]):
            with self.subTest(command=args[0]):
                out = json.loads(run(*args, "--json").stdout)
                for key in out:
                    self.assertRegex(section, r"\b%s\b" % key)

    def complete(self, line, cwd, library=False):
        """What the bash completion offers at the end of `line`, typed as a
        user types it (a blank in a name escaped with a backslash), with or
        without the bash-completion library loaded."""
        words = re.findall(r"(?:\\.|[^ ])+", line) + ([""] if line.endswith(" ") else [])
        setup = "source /usr/share/bash-completion/bash_completion; " if library else ""
        script = ('%ssource "%s"; COMP_WORDS=(%s); COMP_CWORD=%d; COMP_LINE=%s; COMP_POINT=${#COMP_LINE}; '
                  '_brolo_cli; printf "%%s\\n" "${COMPREPLY[@]}"') % (
            setup, os.path.join(SHARE, "brolo-cli.bash"), " ".join(shlex.quote(w) for w in words), len(words) - 1,
            shlex.quote(line))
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
        # Names with blanks are offered whole, typed plain or with the blank escaped.
        with tempfile.TemporaryDirectory() as folder:
            for name in ("my film.mkv", "my film.mkv.0", "my notes.txt", "other"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "my sets"))
            cases = [
                ("brolo-cli split my", ["my film.mkv", "my film.mkv.0", "my notes.txt", "my sets"]),
                ("brolo-cli split my\\ f", ["my film.mkv", "my film.mkv.0"]),
                ("brolo-cli join my", ["my film.mkv.0", "my sets"]),
                ("brolo-cli verify my\\ film", ["my film.mkv.0"]),
                ("brolo-cli join my\\ film.mkv.0 -o my", ["my sets"]),
            ]
            for library in (False, True):
                for line, offered in cases:
                    with self.subTest(line=line, library=library):
                        self.assertEqual(self.complete(line, folder, library), offered)
        # The completion offers only what the tool takes.
        for command in ("split", "join", "info", "verify", "repair", "protect"):
            with self.subTest(command=command):
                offered = set(self.complete("brolo-cli %s -" % command, SHARE))
                self.assertEqual(offered - {"-h", "--help", "--lang"}, self.help_options(command))


# zsh completes only inside its line editor: a zsh on a pseudo-terminal is
# given the line and a Tab, and every match the completion adds is printed
# between two marks.
ZSH_CAPTURE = r"""
PROMPT=
fpath=($SHARE $fpath)
autoload -U compinit && compinit -u -D
bindkey '^I' complete-word
zstyle ':completion:*' list-grouped false
zstyle ':completion:*' insert-tab false
mark() { print -r -- "@@@" }
compprefuncs=(mark)
comppostfuncs=(mark exit)
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then
    builtin compadd "$@"; return $?
  fi
  local -a hits
  builtin compadd -A hits "$@"
  local h
  for h in $hits; do print -r -- "MATCH:$h"; done
  builtin compadd "$@"
}
print ready
"""
ZSH_DRIVE = r"""
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "SHARE=${(q)SHARE}; source ${(q)CAPTURE}"
local line
repeat 100; do zpty -r z line; [[ $line == ready* ]] && break; done
zpty -w -n z "$1"$'\t'
integer seen=0
while zpty -r z line; do
  [[ $line == *@@@* ]] && { (( seen++ )); (( seen == 2 )) && break; continue }
  [[ $line == MATCH:* ]] && print -r -- "${${line#MATCH:}%$'\r'}"
done
zpty -d z
"""


class ZshCompletion(unittest.TestCase):
    def test_what_zsh_offers_names_with_blanks_included(self):
        if subprocess.run(["sh", "-c", "command -v zsh"], capture_output=True).returncode != 0:
            self.skipTest("no zsh")
        with tempfile.TemporaryDirectory() as folder:
            for name in ("my film.mkv", "my film.mkv.0", "my notes.txt"):
                open(os.path.join(folder, name), "w").close()
            os.mkdir(os.path.join(folder, "my sets"))
            scripts = tempfile.TemporaryDirectory()
            self.addCleanup(scripts.cleanup)
            capture = os.path.join(scripts.name, "capture.zsh")
            drive = os.path.join(scripts.name, "drive.zsh")
            with open(capture, "w") as f:
                f.write(ZSH_CAPTURE)
            with open(drive, "w") as f:
                f.write(ZSH_DRIVE)
            # What zsh inserts: a blank in a name escaped, so the name stays one word.
            cases = [
                ("brolo-cli ", ["help", "info", "join", "protect", "repair", "split", "verify"]),
                ("brolo-cli split my", ["my\\ film.mkv", "my\\ film.mkv.0", "my\\ notes.txt", "my\\ sets"]),
                ("brolo-cli join my", ["my\\ film.mkv.0", "my\\ sets"]),
                ("brolo-cli verify my\\ film", ["my\\ film.mkv.0"]),
                ("brolo-cli join my\\ film.mkv.0 -o my", ["my\\ sets"]),
                ("brolo-cli verify --j", ["--json"]),
                ("brolo-cli --lang ca", ["ca", "castellano", "catalan"]),
            ]
            for line, offered in cases:
                with self.subTest(line=line):
                    result = subprocess.run(["zsh", "-f", drive, line], capture_output=True, text=True, cwd=folder,
                                            timeout=60, env={**QUIET_ENV, "SHARE": SHARE, "CAPTURE": capture})
                    # A folder may be offered under two tags (a folder for -o, a place to look for files).
                    self.assertEqual(sorted(set(filter(None, result.stdout.splitlines()))), offered, result.stderr)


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
            self.assertIn("film.bin.0: all 3 parts are here", result.stdout)


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
