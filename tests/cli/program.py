"""The program under test, for the tests that run it: how it is started (the
Linux binary itself, or brolo-cli.exe under Wine) and how what it prints
differs between the two systems."""

import re
import os
import shutil

BINARY = None
WINDOWS = False
# The command that starts the program, to which its arguments are added.
PROGRAM = []

# The system's words for an error, where a test names one. Under Wine they
# are Wine's.
_REASONS = {
    "linux": {"ENOENT": "No such file or directory", "ENOSPC": "No space left on device",
              "EACCES": "Permission denied", "ENOTDIR": "Not a directory"},
    "wine": {"ENOENT": "File not found", "ENOSPC": "Disk full", "EACCES": "Access denied",
             "ENOTDIR": "Not a directory"},
}


def configure(binary, env):
    """Takes the program's path from the command line; `env` is the tests'
    environment, completed for Wine."""
    global BINARY, WINDOWS, PROGRAM
    BINARY = os.path.abspath(binary)
    WINDOWS = BINARY.endswith(".exe")
    PROGRAM = [shutil.which("wine"), BINARY] if WINDOWS else [BINARY]
    if WINDOWS:
        # Wine's own notes (and Debian's hint about 32-bit Wine) would mix with the program's.
        env.setdefault("WINEDEBUG", "-all")
        # Wine turns names into Unix ones in the locale's character set: UTF-8,
        # as a Windows system keeps any name. The messages' language stays unset.
        env["LC_CTYPE"] = "C.UTF-8"


def sanitized():
    """Whether the program was built with AddressSanitizer (its address space cannot be bounded)."""
    if WINDOWS:
        return False
    with open(BINARY, "rb") as f:
        return b"__asan_init" in f.read()


def shown(path):
    """A path as the program prints it: as typed, with the system's separators
    (under Wine a Linux path typed whole names the current drive's folder)."""
    if not WINDOWS:
        return path
    return path.replace("/", "\\")


def quoted(name):
    """A name as the program's lines quote it, as ls --quoting-style=shell-escape
    does (names here hold no control character): plain when every character is
    safe for a shell (on Windows the separator too), else in single quotes."""
    safe = r"[A-Za-z0-9%+,\-./:=@_\u0080-\U0010ffff" + (r"\\" if WINDOWS else "") + "]+"
    if re.fullmatch(safe, name) and name[0] not in "~#":
        return name
    return "'" + name.replace("'", "'\\''") + "'"


def named(path):
    return quoted(shown(path))


def reason(name):
    return _REASONS["wine" if WINDOWS else "linux"][name]


def interrupted_status():
    """128 + SIGINT; on Windows STATUS_CONTROL_C_EXIT, of which a Linux parent
    of Wine sees the low byte."""
    return 0xC000013A & 0xFF if WINDOWS else 130
