#!/usr/bin/env python3
"""brolo-cli run as a user runs it: real files, exit codes, output, and what is
left on disk. Sets it writes are read back by the independent format reader."""

import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import partset  # noqa: E402
import program  # noqa: E402
from program import interrupted_status, named, quoted, reason, shown  # noqa: E402

BINARY = None
PROGRAM = []
WINDOWS = False


# The messages' language comes from the environment: tests start from none.
QUIET_ENV = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}


def run(*args, cwd=None, stdin=subprocess.DEVNULL, env=None):
    return subprocess.run([*PROGRAM, *args], cwd=cwd, stdin=stdin, capture_output=True, text=True, timeout=300,
                          env={**QUIET_ENV, **(env or {})})


class Workspace(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="brolo-cli-")
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def shown(self, *names):
        return shown(self.path(*names))

    def posix_only(self, why):
        """Skips what only a POSIX system has (or what Wine cannot show of Windows)."""
        if WINDOWS:
            self.skipTest(why)

    def make(self, name, length, seed=1):
        data = (bytes(range(256)) * (length // 256 + 1))[:length]
        data = bytes((b * 31 + seed + i // 7) & 0xFF for i, b in enumerate(data))
        with open(self.path(name), "wb") as f:
            f.write(data)
        return data

    def listing(self):
        return sorted(os.listdir(self.dir))


class Split(Workspace):
    def test_sets_read_back_byte_for_byte_by_the_independent_reader(self):
        cases = [  # size argument, part size in bytes, crc stored
            ("1M", 1048576, True),
            ("700K", 716800, True),
            ("0.5M", 524288, False),
            ("1MB", 1000000, True),
            ("999999", 999999, True),
        ]
        for size, part_size, crc in cases:
            with self.subTest(size=size):
                data = self.make("report 2024.pdf", 3000000)
                args = ["split", self.path("report 2024.pdf"), "--size", size] + ([] if crc else ["--no-crc"])
                result = run(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                header, rebuilt = partset.read_set(self.path("report 2024.pdf.0"))
                self.assertEqual(rebuilt, data)
                self.assertEqual(header["name"], "report 2024.pdf")
                self.assertEqual(header["length"], 3000000)
                self.assertEqual(header["part_size"], part_size)
                self.assertEqual(header["crc"], partset.crc_field(data) if crc else 7)
                # Byte for byte what the independent writer makes of the same source.
                expected_dir = self.path("expected")
                os.makedirs(expected_dir)
                count = partset.write_set(expected_dir, "report 2024.pdf", data, part_size, crc)
                for n in range(count):
                    with open(self.path(f"report 2024.pdf.{n}"), "rb") as ours, \
                            open(os.path.join(expected_dir, f"report 2024.pdf.{n}"), "rb") as theirs:
                        self.assertEqual(ours.read(), theirs.read(), f"part {n}")
                subprocess.run(["rm", "-rf", expected_dir])
                for name in self.listing():
                    os.remove(self.path(name))

    def test_relative_source_and_out_folder(self):
        data = self.make("a.txt", 2500)
        os.mkdir(self.path("parts"))
        result = run("split", "a.txt", "--size", "1000", "--out", "parts", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("parts"))), ["a.txt.0", "a.txt.1", "a.txt.2"])
        self.assertEqual(partset.read_set(self.path("parts", "a.txt.0"))[1], data)

    def test_delete_source_only_after_a_good_cut(self):
        data = self.make("gone.bin", 5000)
        self.assertEqual(run("split", self.path("gone.bin"), "--size", "5000", "--delete-source").returncode, 1)
        self.assertIn("gone.bin", self.listing())
        result = run("split", self.path("gone.bin"), "--size", "2000", "--delete-source")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("gone.bin", self.listing())
        self.assertEqual(partset.read_set(self.path("gone.bin.0"))[1], data)

    def test_no_progress_when_standard_error_is_not_a_terminal(self):
        self.make("p.bin", 3000000)
        result = run("split", self.path("p.bin"), "--size", "100K")
        self.assertEqual(result.returncode, 0)
        self.assertNotIn("%", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_ctrl_c_stops_cleanly_with_130_and_leaves_the_parts(self):
        with open(self.path("huge.bin"), "wb") as f:
            f.truncate(3 * 1024 * 1048576)
        proc = subprocess.Popen([*PROGRAM, "split", self.path("huge.bin"), "--size", "10M"],
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 60
        while not os.path.exists(self.path("huge.bin.1")) and time.time() < deadline:
            time.sleep(0.001)
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=60)
        if proc.returncode == 0:
            self.skipTest("the cut finished before the interrupt arrived")
        self.assertEqual(proc.returncode, interrupted_status(), err)
        self.assertIn("brolo-cli: %s: interrupted" % self.shown("huge.bin"), err)
        self.assertTrue(os.path.exists(self.path("huge.bin.0")))
        self.assertFalse(os.path.exists(self.path("huge.bin.307")))


class Join(Workspace):
    def cut(self, name="d.bin", length=2500, size="1000", crc=True):
        data = self.make(name, length)
        result = run("split", self.path(name), "--size", size, *([] if crc else ["--no-crc"]))
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path(name))
        return data

    def read(self, *names):
        with open(self.path(*names), "rb") as f:
            return f.read()

    def test_join_back_and_delete_parts(self):
        data = self.cut()
        result = run("join", self.path("d.bin.0"), "--delete-parts")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("d.bin"), data)
        self.assertEqual(self.listing(), ["d.bin"])

    def test_windows_made_set_with_a_western_name(self):
        data = self.make("src", 1500)
        partset.write_set(self.dir, "café.txt", data, 1000, True)
        result = run("join", self.path("café.txt.0"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("café.txt"), data)

    def test_existing_target_needs_force_when_nobody_can_be_asked(self):
        data = self.cut()
        with open(self.path("d.bin"), "wb") as f:
            f.write(b"mine")
        result = run("join", self.path("d.bin.0"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("--force", result.stderr)
        self.assertEqual(self.read("d.bin"), b"mine")
        result = run("join", self.path("d.bin.0"), "--force")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("d.bin"), data)

    def test_out_folder(self):
        data = self.cut()
        os.mkdir(self.path("out"))
        self.assertEqual(run("join", self.path("d.bin.0"), "--out", self.path("out")).returncode, 0)
        self.assertEqual(self.read("out", "d.bin"), data)
        # A folder that is not there is made, as 7z -o does.
        result = run("join", self.path("d.bin.0"), "--out", self.path("new", "folder"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("new", "folder", "d.bin"), data)

    def test_set_without_crc_joins_with_a_one_line_note(self):
        data = self.cut(crc=False)
        result = run("join", self.path("d.bin.0"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("d.bin"), data)
        self.assertEqual(len([l for l in result.stderr.splitlines() if "no CRC" in l]), 1, result.stderr)

    def test_part_gone_during_the_copy_fails_at_once_naming_it(self):
        with open(self.path("m.bin"), "wb") as f:
            f.truncate(700 * 1048576)
        self.assertEqual(run("split", self.path("m.bin"), "--size", "600M", "--no-crc").returncode, 0)
        os.remove(self.path("m.bin"))
        proc = subprocess.Popen([*PROGRAM, "join", self.path("m.bin.0")], stdin=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        # The new file appears once the parts were scanned; part 1 is taken away then.
        deadline = time.time() + 60
        while not os.path.exists(self.path("m.bin.brolo-partial")) and time.time() < deadline:
            time.sleep(0.001)
        os.rename(self.path("m.bin.1"), self.path("away"))
        _, err = proc.communicate(timeout=120)
        if proc.returncode == 0:
            self.skipTest("the copy reached part 1 before it was taken away")
        self.assertEqual(proc.returncode, 1, err)
        self.assertIn("brolo-cli: %s: missing; the join stopped" % self.shown("m.bin.1"), err)

    def test_damaged_data_fails_the_crc_and_keeps_everything(self):
        self.cut()
        part = bytearray(self.read("d.bin.1"))
        part[10] ^= 0xFF
        with open(self.path("d.bin.1"), "wb") as f:
            f.write(part)
        result = run("join", self.path("d.bin.0"), "--delete-parts")
        self.assertEqual(result.returncode, 1)
        self.assertIn("brolo-cli: %s: the rebuilt data does not match the set's CRC" % self.shown("d.bin"),
                      result.stderr)
        self.assertEqual(self.listing(), ["d.bin.0", "d.bin.1", "d.bin.2", "d.bin.brolo-partial"])
        # Without the check, the next join replaces the bytes that failed it.
        self.assertEqual(run("join", self.path("d.bin.0"), "--no-crc-check").returncode, 0)
        self.assertEqual(self.listing(), ["d.bin", "d.bin.0", "d.bin.1", "d.bin.2"])


class InfoAndVerify(Workspace):
    def test_info_json_describes_header_and_parts(self):
        data = self.make("i.bin", 2500)
        run("split", self.path("i.bin"), "--size", "1000")
        os.remove(self.path("i.bin.1"))
        with open(self.path("i.bin.2"), "ab") as f:
            f.write(b"x")
        result = run("info", self.path("i.bin.0"), "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        info = json.loads(result.stdout)
        self.assertEqual(info["name"], "i.bin")
        self.assertEqual(info["length"], 2500)
        self.assertEqual(info["partSize"], 1000)
        # The header keeps the CRC without its sign: the data's CRC-32 is one of the two it stands for.
        self.assertEqual(info["crcField"], partset.crc_field(data))
        self.assertIn("%08X" % zlib.crc32(data), info["crc32Candidates"])
        self.assertEqual(len(info["crc32Candidates"]), 2)
        self.assertEqual(info["headerLength"], 29 + 5 + 4 + 4)
        self.assertEqual(info["partCount"], 3)
        self.assertFalse(info["complete"])
        self.assertEqual([p["state"] for p in info["parts"]], ["present", "missing", "wrong-size"])
        self.assertEqual([p["expectedSize"] for p in info["parts"]], [1042, 1000, 500])

        text = run("info", self.path("i.bin.0")).stdout
        self.assertRegex(text, r"\ncrc-32:        [0-9A-F]{8} or [0-9A-F]{8} \(the header keeps it without its sign")
        self.assertIn("%08X" % zlib.crc32(data), text)
        self.assertIn("missing    " + self.shown("i.bin.1"), text)

    def test_verify_reports_every_bad_part_at_once(self):
        self.make("v.bin", 4500)
        run("split", self.path("v.bin"), "--size", "1000")
        self.assertEqual(run("verify", self.path("v.bin.0")).returncode, 0)
        os.remove(self.path("v.bin.1"))
        with open(self.path("v.bin.3"), "ab") as f:
            f.write(b"x")
        result = run("verify", self.path("v.bin.0"))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(), [
            "missing: " + self.shown("v.bin.1"),
            "wrong size: %s has 1,001 bytes, 1,000 bytes expected" % self.shown("v.bin.3"),
        ])
        self.assertEqual(result.stderr, "brolo-cli: %s: incomplete: 2 of its parts must be sent again\n"
                         % self.shown("v.bin.0"))

    def test_verify_checks_the_crc_over_the_parts_without_writing(self):
        self.make("c.bin", 4500)
        run("split", self.path("c.bin"), "--size", "1000")
        os.remove(self.path("c.bin"))
        before = self.listing()
        part = bytearray(open(self.path("c.bin.2"), "rb").read())
        part[0] ^= 1
        open(self.path("c.bin.2"), "wb").write(part)
        result = run("verify", self.path("c.bin.0"), "--quiet")
        self.assertEqual(result.returncode, 1)
        self.assertIn("does not match the set's CRC", result.stderr)
        self.assertEqual(self.listing(), before)

    def test_not_a_set(self):
        with open(self.path("x.0"), "wb") as f:
            f.write(b"hello")
        for cmd in ("info", "verify", "join"):
            with self.subTest(cmd=cmd):
                result = run(cmd, self.path("x.0"))
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.strip())


def on_terminal(args, steps, timeout=60, columns=None, stdin_path=None):
    """Runs brolo-cli on a pseudo-terminal (of `columns` columns when given).
    Each step waits for a text on the screen, then types bytes or sends a
    signal. Returns the exit status and everything shown."""
    pid, fd = pty.fork()
    if pid == 0:
        if columns:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        if stdin_path:
            os.dup2(os.open(stdin_path, os.O_RDONLY), 0)
        os.execve(PROGRAM[0], [*PROGRAM, *args], QUIET_ENV)
    out = b""
    seen = 0
    deadline = time.time() + timeout

    def read_some():
        nonlocal out
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            return True
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return False
        out += chunk
        return bool(chunk)

    try:
        for wait_for, action in steps:
            while out.find(wait_for.encode(), seen) < 0:
                if time.time() > deadline or not read_some():
                    raise AssertionError("never saw %r; the screen: %r" % (wait_for, out))
            seen = out.find(wait_for.encode(), seen) + len(wait_for)
            if isinstance(action, bytes):
                os.write(fd, action)
            else:
                os.kill(pid, action)
        while time.time() < deadline and read_some():
            pass
    finally:
        if time.time() > deadline:
            os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        os.close(fd)
    return os.waitstatus_to_exitcode(status), out.decode(errors="replace")


class Mount:
    """A small tmpfs (root only)."""

    def __init__(self, folder, size):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.mounted = os.geteuid() == 0 and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", folder]).returncode == 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.mounted:
            subprocess.run(["umount", "-l", self.folder])


class ExistingFileIsNeverLost(Workspace):
    """An existing target × every way a join can fail: the old file is byte-identical afterwards."""

    OLD = b"the only copy of last year's file"

    def setUp(self):
        super().setUp()
        self.data = self.make("o.bin", 2500000)
        self.assertEqual(run("split", self.path("o.bin"), "--size", "1000000").returncode, 0)
        with open(self.path("o.bin"), "wb") as f:
            f.write(self.OLD)

    def old_file_is_intact(self, folder=None, stopped_early=False):
        """The user's file stands; the new bytes are kept, as the partial file, only to go on from."""
        with open(os.path.join(folder or self.dir, "o.bin"), "rb") as f:
            self.assertEqual(f.read(), self.OLD)
        self.assertEqual(os.path.exists(os.path.join(folder or self.dir, "o.bin.brolo-partial")), stopped_early)

    def test_failed_joins(self):
        def missing():
            os.remove(self.path("o.bin.2"))

        def short():
            os.truncate(self.path("o.bin.2"), 1000)

        def flipped():
            with open(self.path("o.bin.1"), "r+b") as f:
                f.seek(777)
                byte = f.read(1)
                f.seek(777)
                f.write(bytes([byte[0] ^ 0x20]))

        for name, damage, message, stopped_early in [
                ("last part missing", missing, "o.bin.2: missing", True),
                ("last part short", short, "o.bin.2: has 1,000 bytes, 500,000 bytes expected", False),
                ("a flipped byte", flipped, "does not match the set's CRC", False)]:
            with self.subTest(name):
                self.setUp()
                damage()
                result = run("join", self.path("o.bin.0"), "--force", "--delete-parts")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertIn("brolo-cli: %s: left unchanged\n" % self.shown("o.bin"), result.stderr)
                self.old_file_is_intact(stopped_early=stopped_early)
                self.assertIn("o.bin.0", self.listing())

    def test_disk_full(self):
        with Mount(self.path("small"), 512 * 1024) as small:
            if not small.mounted:
                self.skipTest("needs root to mount a small file system")
            with open(self.path("small", "o.bin"), "wb") as f:
                f.write(self.OLD)
            result = run("join", self.path("o.bin.0"), "--out", self.path("small"), "--force")
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn(reason("ENOSPC"), result.stderr)
            self.old_file_is_intact(self.path("small"), stopped_early=True)

    def test_killed_during_the_copy(self):
        self.posix_only("killed at a question on a terminal: a pty is no Windows console")
        # Waiting for the last part on a terminal, with the rest copied: killed there.
        os.rename(self.path("o.bin.2"), self.path("away"))
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(BINARY, [BINARY, "join", self.path("o.bin.0"), "--force"])
        deadline = time.time() + 60
        screen = b""
        while b"insert the medium" not in screen and time.time() < deadline:
            if select.select([fd], [], [], 0.1)[0]:
                screen += os.read(fd, 4096)
        self.assertIn(b"o.bin.2: not here; insert the medium that holds it", screen)
        self.assertEqual(os.path.getsize(self.path("o.bin.brolo-partial")), 2000042 - 42)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
        with open(self.path("o.bin"), "rb") as f:
            self.assertEqual(f.read(), self.OLD)
        # The next join takes the dead run's leftover over and finishes the job.
        os.rename(self.path("away"), self.path("o.bin.2"))
        result = run("join", self.path("o.bin.0"), "--force")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read_file("o.bin"), self.data)
        self.assertNotIn("o.bin.brolo-partial", self.listing())

    def test_another_join_at_work_is_not_disturbed(self):
        self.posix_only("Windows locks by sharing modes, which Wine keeps to itself; the engine tests hold one")
        with open(self.path("o.bin.brolo-partial"), "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = run("join", self.path("o.bin.0"), "--force")
            self.assertEqual(result.returncode, 1)
            self.assertIn("another join is writing it", result.stderr)
        with open(self.path("o.bin"), "rb") as f:
            self.assertEqual(f.read(), self.OLD)

    def read_file(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class CutTouchesOnlyItsOwnFiles(Workspace):
    def snapshot(self):
        state = {}
        for name in self.listing():
            p = self.path(name)
            state[name] = os.readlink(p) if os.path.islink(p) else open(p, "rb").read()
        return state

    def test_an_unreadable_source_leaves_the_earlier_set(self):
        self.posix_only("file modes and another user")
        self.make("movie.avi", 5000)
        self.assertEqual(run("split", self.path("movie.avi"), "--size", "2000").returncode, 0)
        os.chmod(self.path("movie.avi"), 0)
        os.chmod(self.dir, 0o777)
        before = self.snapshot()
        as_nobody = (lambda: os.setuid(65534)) if os.geteuid() == 0 else None
        result = subprocess.run([*PROGRAM, "split", self.path("movie.avi"), "--size", "1000"],
                                capture_output=True, text=True, timeout=60, preexec_fn=as_nobody)
        self.assertEqual(result.returncode, 1)
        self.assertIn("brolo-cli: %s: cannot read: %s" % (self.shown("movie.avi"), reason("EACCES")), result.stderr)
        self.assertEqual(self.snapshot(), before)

    def test_files_that_are_not_ours_are_refused_untouched(self):
        def source_linked_to_its_own_part():
            self.make("x", 2500)
            run("split", self.path("x"), "--size", "1000")
            os.remove(self.path("x"))
            os.symlink("x.2", self.path("x"))
            return "x", "100", "%s: is the very file being cut" % self.shown("x.2")

        def rotated_logs():
            self.make("app.log", 3000)
            for n in range(1, 10):
                with open(self.path("app.log.%d" % n), "w") as f:
                    f.write("log %d\n" % n)
            return "app.log", "1000", "%s: not a part of an earlier cut of this file" % self.shown("app.log.1")

        for arrange in (source_linked_to_its_own_part, rotated_logs):
            if WINDOWS and arrange is source_linked_to_its_own_part:
                continue  # Wine shows a Linux link as the file it leads to
            with self.subTest(arrange.__name__):
                for name in self.listing():
                    os.remove(self.path(name))
                source, size, message = arrange()
                before = self.snapshot()
                result = run("split", self.path(source), "--size", size)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(self.snapshot(), before)

    def test_a_back_slash_name_writes_no_other_sets_parts(self):
        self.posix_only("a back-slash separates folders on Windows")
        self.make("x\\b.txt", 3000)
        os.mkdir(self.path("o"))
        other = self.make("b.txt", 2500, seed=5)
        run("split", self.path("b.txt"), "--size", "1000", "--out", self.path("o"))
        before = sorted(os.listdir(self.path("o")))
        result = run("split", self.path("x\\b.txt"), "--size", "1000", "--out", self.path("o"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot be stored in the header", result.stderr)
        self.assertEqual(sorted(os.listdir(self.path("o"))), before)
        self.assertEqual(partset.read_set(self.path("o", "b.txt.0"))[1], other)


class JoinReadsOnlyTheSet(Workspace):
    def test_a_name_field_that_spells_a_part_of_a_back_slash_set(self):
        self.posix_only("a back-slash separates folders on Windows")
        data = self.make("src", 3000)
        partset.write_set(self.dir, "s.1", data, 1000, True)
        for n in range(3):
            os.rename(self.path("s.1.%d" % n), self.path("a\\s.%d" % n))
        result = run("join", self.path("a\\s.0"), "--force", "--delete-parts")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("s.1"), "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(self.listing(), ["s.1", "src"])

    def test_a_part_that_links_elsewhere_is_never_copied(self):
        self.posix_only("Wine shows a Linux link as the file it leads to")
        self.make("l.bin", 2500)
        run("split", self.path("l.bin"), "--size", "1000")
        os.remove(self.path("l.bin"))
        os.remove(self.path("l.bin.1"))
        os.symlink("/etc/passwd", self.path("l.bin.1"))
        result = run("join", self.path("l.bin.0"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("brolo-cli: %s: cannot read: a symbolic link, which is not followed" % self.shown("l.bin.1"),
                      result.stderr)
        self.assertNotIn("l.bin", self.listing())

    def test_a_fifo_is_never_waited_on(self):
        self.posix_only("Windows has no FIFO to place at a name")
        os.mkfifo(self.path("f.0"))
        for cmd in ("info", "verify", "join"):
            with self.subTest(cmd):
                result = subprocess.run([*PROGRAM, cmd, "./f.0"], cwd=self.dir, capture_output=True, text=True,
                                        timeout=20, stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, "brolo-cli: ./f.0: Not a regular file\n")

    def test_numbers_no_set_can_have(self):
        big = 2 ** 63 - 1
        for length, part_size in [(big, big), (1001, 1)]:
            with self.subTest(length=length, part_size=part_size):
                for name in self.listing():
                    os.remove(self.path(name))
                header = b"?????\x07\x00\x00\x00?????e.out?????%d?????%d?????" % (length, part_size)
                with open(self.path("e.0"), "wb") as f:
                    f.write(header + b"x")
                for n in range(1, 1000 if part_size == 1 else 2):
                    with open(self.path("e.%d" % n), "wb") as f:
                        f.write(b"x")
                for cmd in ("info", "verify", "join"):
                    result = run(cmd, self.path("e.0"))
                    self.assertEqual(result.returncode, 1, (cmd, result.stdout))
                    self.assertEqual(result.stderr, "brolo-cli: %s: not the first part of a set, or damaged: "
                                     "its header cannot be read\n" % self.shown("e.0"), cmd)
                self.assertNotIn("e.out", self.listing())

    def test_a_stray_part_past_the_set(self):
        data = self.make("d.bin", 4500)
        run("split", self.path("d.bin"), "--size", "1000")
        os.remove(self.path("d.bin"))
        with open(self.path("d.bin.5"), "wb") as f:
            f.write(b"left over from a longer cut")
        result = run("verify", self.path("d.bin.0"))
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("extra: %s" % self.shown("d.bin.5"), result.stdout)
        info = json.loads(run("info", self.path("d.bin.0"), "--json").stdout)
        self.assertEqual(info["extra"], [self.shown("d.bin.5")])
        self.assertTrue(info["complete"])
        result = run("join", self.path("d.bin.0"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("d.bin"), "rb") as f:
            self.assertEqual(f.read(), data)


class NamesAcrossSystems(Workspace):
    """Sets travel between systems: names in any script, bytes as they are, and
    the names Windows would take for another file, in one table."""

    def test_names_in_any_script(self):
        for name in ("café notes.txt", "日本語.txt", "Ωmega ß.bin"):
            with self.subTest(name=name):
                data = self.make(name, 2500)
                self.assertEqual(run("split", self.path(name), "-s", "1000", "-qq").returncode, 0)
                os.remove(self.path(name))
                result = run("verify", self.path(name + ".0"), "-qq")
                self.assertEqual(result.returncode, 0, result.stderr)
                result = run("join", self.path(name + ".0"), "--delete-parts")
                self.assertEqual((result.returncode, result.stderr),
                                 (0, "brolo-cli: %s: rebuilt, 2,500 bytes\n"
                                     "brolo-cli: %s: deleted its 3 parts, %s to %s\n"
                                     % (named(self.path(name)), named(self.path(name + ".0")), quoted(name + ".0"),
                                        quoted(name + ".2"))))
                self.assertEqual(self.listing(), [name])
                with open(self.path(name), "rb") as f:
                    self.assertEqual(f.read(), data)
                os.remove(self.path(name))

    def test_bytes_are_bytes(self):
        # CR LF, a lone LF, ^Z and NUL: what a text mode would change or end at.
        data = b"line\r\nnext\nEOF\x1a after\x00" * 500
        with open(self.path("t.txt"), "wb") as f:
            f.write(data)
        self.assertEqual(run("split", self.path("t.txt"), "-s", "1000", "-qq").returncode, 0)
        self.assertEqual(partset.read_set(self.path("t.txt.0"))[1], data)
        out = subprocess.run([*PROGRAM, "join", "t.txt.0", "-o", "-", "-qq"], cwd=self.dir, capture_output=True,
                             env=QUIET_ENV, timeout=60)
        self.assertEqual((out.returncode, out.stdout), (0, data))
        os.remove(self.path("t.txt"))
        self.assertEqual(run("join", self.path("t.txt.0"), "-qq").returncode, 0)
        with open(self.path("t.txt"), "rb") as f:
            self.assertEqual(f.read(), data)
        cut = subprocess.run([*PROGRAM, "split", "-", "--name", "s.txt", "-s", "1000", "-qq"], cwd=self.dir,
                             input=data, capture_output=True, env=QUIET_ENV, timeout=60)
        self.assertEqual(cut.returncode, 0, cut.stderr)
        self.assertEqual(partset.read_set(self.path("s.txt.0"))[1], data)

    def test_a_name_that_is_not_utf8_is_refused_saying_why(self):
        self.posix_only("a Windows command line is text: it cannot carry such bytes")
        result = subprocess.run([*PROGRAM, "split", "-", "--name", b"bad\xff.bin"], cwd=self.dir,
                                input=b"x" * 5000, capture_output=True, env=QUIET_ENV, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, b"brolo-cli: 'bad'$'\\377''.bin': this name cannot be stored in the header of the "
                                        b"first part: it is not valid UTF-8, and the header keeps names as text: "
                                        b"give --name a name in UTF-8\n")
        self.assertEqual(self.listing(), [])
        # A file's own name: renamed, or cut from standard input under another.
        with open(os.path.join(self.dir.encode(), b"bad\xff.bin"), "wb") as f:
            f.write(b"x" * 5000)
        result = subprocess.run([*PROGRAM, "split", b"bad\xff.bin", "-s", "1000"], cwd=self.dir,
                                capture_output=True, env=QUIET_ENV, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"not valid UTF-8, and the header keeps names as text (rename the file, or cut it from "
                      b"standard input with a name of your own: brolo-cli split - --name NAME < FILE)", result.stderr)

    def test_a_word_starting_with_a_slash_is_a_path(self):
        # Windows programs often take /x for an option: here it is always a path.
        for word in ("/V", "/help", "/s"):
            with self.subTest(word=word):
                result = run("info", word + ".0")
                self.assertEqual((result.returncode, result.stderr),
                                 (1, "brolo-cli: %s: No such file\n" % shown(word + ".0")))

    def test_paths_print_as_the_system_writes_them(self):
        # Typed with "/", printed with the system's separator, whatever built them.
        os.mkdir(self.path("sub"))
        result = run("join", "sub/x.3", cwd=self.dir)
        self.assertEqual(result.stderr.splitlines()[0],
                         "brolo-cli: %s: not a first part; a set is joined from its part 0, %s"
                         % (shown("sub/x.3"), shown("sub/x.0")))
        # Relative stays relative; a device name stays the name typed.
        result = run("verify", "sub/none.0", cwd=self.dir)
        self.assertEqual(result.stderr, "brolo-cli: %s: No such file\n" % shown("sub/none.0"))
        result = run("split", "aux", cwd=self.dir)
        self.assertEqual(result.stderr, "brolo-cli: aux: %s\n" % (
            "not a regular file; what a pipe or a device gives is cut from standard input: brolo-cli split - --name "
            "NAME < aux" if WINDOWS else "No such file"))

    # A set's parts d.bin.0-2 whose header names the file below. On Linux most
    # are names like any other; Windows would open another file (a part of the
    # set itself, a device, a stream) for them, so there the join refuses and
    # writes nothing. (A header's name loses its outer blanks on every system.)
    PART = "is a file of the set itself; join into another folder with --out"
    UNUSABLE = ("the name it stores, \"%s\", is not one this system can give a file; join with --name NAME to name "
                "the file yourself")
    ALIASES = [
        # (name field, (file named, message) on Linux, the same on Windows; None: joined under the name)
        ("joined.bin", None, None),
        ("d.bin.1", ("d.bin.1", PART), ("d.bin.1", PART)),
        ("d.bin.1 ", ("d.bin.1", PART), ("d.bin.1", PART)),
        ("D.BIN.1", None, ("D.BIN.1", PART)),
        ("d.bin.1.", None, ("d.bin.0", UNUSABLE % "d.bin.1.")),
        ("d.bin.1. .", None, ("d.bin.0", UNUSABLE % "d.bin.1. .")),
        ("CON", None, ("d.bin.0", UNUSABLE % "CON")),
        ("nul.txt", None, ("d.bin.0", UNUSABLE % "nul.txt")),
        ("com1.tar.gz", None, ("d.bin.0", UNUSABLE % "com1.tar.gz")),
        ("d.bin:hidden", None, ("d.bin.0", UNUSABLE % "d.bin:hidden")),
    ]

    def test_names_windows_would_alias(self):
        data = self.make("src", 2500)
        for field, on_linux, on_windows in self.ALIASES:
            with self.subTest(field=field):
                folder = tempfile.mkdtemp(dir=self.dir)
                partset.write_set(folder, field, data, 1000, True)
                for n in range(3):
                    os.rename(os.path.join(folder, "%s.%d" % (field, n)), self.path("d.bin.%d" % n))
                os.rmdir(folder)
                before = self.listing()
                result = run("join", self.path("d.bin.0"))
                refused = on_windows if WINDOWS else on_linux
                if refused:
                    named, message = refused
                    self.assertEqual((result.returncode, result.stderr),
                                     (1, "brolo-cli: %s: %s\n" % (self.shown(named), message)))
                    self.assertEqual(self.listing(), before)
                    if message != self.PART:
                        # --name gives the file a name this system can use; info shows the set all the same.
                        self.assertEqual(run("info", self.path("d.bin.0")).returncode, 0)
                        result = run("join", self.path("d.bin.0"), "--name", "aux-free.bin")
                        self.assertEqual(result.returncode, 0, result.stderr)
                        with open(self.path("aux-free.bin"), "rb") as f:
                            self.assertEqual(f.read(), data)
                        os.remove(self.path("aux-free.bin"))
                else:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with open(self.path(field), "rb") as f:
                        self.assertEqual(f.read(), data)
                    os.remove(self.path(field))
                for n in range(3):
                    os.remove(self.path("d.bin.%d" % n))


class TerminalQuestions(Workspace):
    def setUp(self):
        super().setUp()
        self.posix_only("needs a terminal: a pty is no Windows console")
        self.data = self.make("q.bin", 2500)
        run("split", self.path("q.bin"), "--size", "1000")
        with open(self.path("q.bin"), "wb") as f:
            f.write(b"mine")

    def content(self):
        with open(self.path("q.bin"), "rb") as f:
            return f.read()

    def test_only_an_explicit_yes_replaces(self):
        # Another language's yes is no yes in English.
        cases = [(b"stop\n", False), (b"o sea, no\n", False), (b"\n", False), (b"yes please\n", False),
                 (b"\x04", False), ("sí\n".encode(), False), (b"ja\n", False), (b"oui\n", False),
                 (b"y\n", True), (b"YES\n", True), (b" yes \n", True)]
        for answer, replaced in cases:
            with self.subTest(answer=answer):
                with open(self.path("q.bin"), "wb") as f:
                    f.write(b"mine")
                status, screen = on_terminal(["join", self.path("q.bin.0")], [("[y/N]", answer)])
                self.assertEqual(self.content(), self.data if replaced else b"mine", screen)
                self.assertEqual(status, 0 if replaced else 1, screen)

    def test_the_yes_word_of_the_chosen_language(self):
        status, screen = on_terminal(["--lang", "castellano", "join", self.path("q.bin.0")],
                                     [("[y/N]", "sí\n".encode())])
        self.assertEqual(status, 0, screen)
        self.assertEqual(self.content(), self.data)

    def test_ctrl_c_at_a_question_ends_at_once_with_nothing_changed(self):
        status, screen = on_terminal(["join", self.path("q.bin.0")], [("[y/N]", signal.SIGINT)])
        self.assertEqual(status, 130, screen)
        self.assertEqual(self.content(), b"mine")

        os.remove(self.path("q.bin"))
        os.rename(self.path("q.bin.2"), self.path("away"))
        status, screen = on_terminal(["join", self.path("q.bin.0")], [("insert the medium", signal.SIGINT)])
        self.assertEqual(status, 130, screen)
        self.assertEqual(screen.count("insert the medium"), 1, screen)


USAGE = ("usage: brolo-cli {split SOURCE|join FIRST.0|info FIRST.0|verify FIRST.0|repair FIRST.0|protect FIRST.0 -r R|help [COMMAND]} "
         "[options]; "
         "brolo-cli --help for more\n")
# A usage error in a command prints that command's own line.
COMMAND_USAGES = {
    "split": "usage: brolo-cli split SOURCE [-s SIZE | -n N] [-o DIR] [--no-crc] [--delete-source] [-r R], or "
             "brolo-cli split - --name NAME [-s SIZE] [-o DIR] [-r R]; brolo-cli help split for more\n",
    "join": "usage: brolo-cli join FIRST.0 [-o DIR | -o -] [-f] [--no-crc-check] [--delete-parts] [--resume] "
            "[--name NAME]; brolo-cli help join for more\n",
    "info": "usage: brolo-cli info FIRST.0 [--json]; brolo-cli help info for more\n",
    "verify": "usage: brolo-cli verify FIRST.0 [--json]; brolo-cli help verify for more\n",
    "repair": "usage: brolo-cli repair FIRST.0 [--json]; brolo-cli help repair for more\n",
    "protect": "usage: brolo-cli protect FIRST.0 -r R [--json]; brolo-cli help protect for more\n",
    "help": "usage: brolo-cli help [COMMAND]; brolo-cli --help for more\n",
}


def usage_for(args):
    """The usage line a usage error in these arguments ends with."""
    words = iter(args)
    for word in words:
        if word == "--lang":
            next(words, None)
        elif not word.startswith("-"):
            return COMMAND_USAGES.get(word, USAGE)
    return USAGE


class ExactOutput(Workspace):
    """What a user sees, line for line: standard output, standard error and
    the exit status, with {D} for the scratch folder."""

    CASES = [
        # (environment, arguments, exit status, standard output, standard error)
        # Files that are not there or are no files, in the tool's own words.
        ({}, ["split", "none"], 1, "", "brolo-cli: none: No such file\n"),
        ({}, ["split", "dir"], 1, "", "brolo-cli: dir: Is a directory\n"),
        ({}, ["split", "/dev/stdin"], 1, "",
         "brolo-cli: /dev/stdin: not a regular file; what a pipe or a device gives is cut from standard input: "
         "brolo-cli split - --name NAME < /dev/stdin\n"),
        ({}, ["join", "missing.0"], 1, "", "brolo-cli: missing.0: No such file\n"),
        ({}, ["join", "x.3"], 2, "",
         "brolo-cli: x.3: not a first part; a set is joined from its part 0, x.0\n" + "{USAGE}"),
        ({}, ["info", "big"], 2, "",
         "brolo-cli: big: not a first part; a set is joined from its part 0, big.0\n" + "{USAGE}"),
        ({}, ["join", "p.bin.0"], 1, "",
         "brolo-cli: p.bin.0: only the first part is here; parts 1 to 2 are missing\n"),
        ({}, ["join", "d.bin.0", "-o", "/proc/x"], 1, "",
         "brolo-cli: /proc/x: cannot create: No such file or directory\n"),
        ({}, ["split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 bytes, no longer than the part size of 1,000 bytes: it already fits in one part, and a set has at least two; nothing was cut\n"),
        # The 1000-part limit names the smallest size that works, in the unit typed.
        ({}, ["split", "big"], 1, "",
         "brolo-cli: big: 2,600,000,000 bytes in parts of 1,048,576 bytes is more than a set holds "
         "(1000 parts, the last one short); use --size 2.48M or more, or --parts 1000\n"),
        ({}, ["split", "big", "-s", "2MB"], 1, "",
         "brolo-cli: big: 2,600,000,000 bytes in parts of 2,000,000 bytes is more than a set holds "
         "(1000 parts, the last one short); use --size 2.61MB or more, or --parts 1000\n"),
        ({}, ["split", "big", "-s", "2600000"], 1, "",
         "brolo-cli: big: 2,600,000,000 bytes in parts of 2,600,000 bytes is more than a set holds "
         "(1000 parts, the last one short); use --size 2600001 or more, or --parts 1000\n"),
        # The language: --lang before or after the command, else LC_ALL, LC_MESSAGES, LANG.
        ({}, ["--lang", "castellano", "split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 bytes, no más que el tamaño de parte de 1,000 bytes: ya cabe en una parte, y un conjunto tiene al menos dos; no se cortó nada\n"),
        ({}, ["split", "small", "-s", "1000", "--lang", "castellano"], 1, "",
         "brolo-cli: small: 1,000 bytes, no más que el tamaño de parte de 1,000 bytes: ya cabe en una parte, y un conjunto tiene al menos dos; no se cortó nada\n"),
        ({"LANG": "de_DE.UTF-8"}, ["split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 Bytes, nicht länger als die Teilgröße von 1,000 Bytes: passt schon in einen Teil, und ein Satz hat mindestens zwei; nichts wurde zerlegt\n"),
        ({"LANG": "de_DE.UTF-8", "LC_ALL": "C"}, ["split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 bytes, no longer than the part size of 1,000 bytes: it already fits in one part, and a set has at least two; nothing was cut\n"),
        ({"LANG": "C", "LC_MESSAGES": "es_ES"}, ["split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 bytes, no más que el tamaño de parte de 1,000 bytes: ya cabe en una parte, y un conjunto tiene al menos dos; no se cortó nada\n"),
        ({"LANG": "es_ES.UTF-8"}, ["--lang", "ingles", "split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 bytes, no longer than the part size of 1,000 bytes: it already fits in one part, and a set has at least two; nothing was cut\n"),
        # Every line in the tool's own form, whatever the language; the system's reason stays the system's.
        ({"LANG": "it_IT.UTF-8"}, ["join", "p.bin.0"], 1, "",
         "brolo-cli: p.bin.0: c'è solo la prima parte; mancano le parti da 1 a 2\n"),
        ({"LANG": "de_DE.UTF-8"}, ["join", "d.bin.0", "-o", "/proc/x"], 1, "",
         "brolo-cli: /proc/x: kann nicht angelegt werden: {ENOENT}\n"),
        ({"LANG": "es_ES.UTF-8"}, ["join", "missing.0"], 1, "", "brolo-cli: missing.0: no existe el archivo\n"),
        # Usage errors name the word.
        ({}, ["--lang", "klingon", "info", "e.0"], 2, "",
         "brolo-cli: --lang klingon: not a language; the languages are de (aleman), es (castellano), ca (catalan), "
         "en (ingles), eu (euskera), fr (frances), gl (gallego), it (italiano), pt (portugues)\n" + "{USAGE}"),
        ({}, ["info", "e.0", "--lang", "ES"], 2, "",
         "brolo-cli: --lang ES: not a language; the languages are de (aleman), es (castellano), ca (catalan), "
         "en (ingles), eu (euskera), fr (frances), gl (gallego), it (italiano), pt (portugues)\n" + "{USAGE}"),
        # The two-letter codes the environment uses are words of --lang too.
        ({}, ["split", "small", "-s", "1000", "--lang", "es"], 1, "",
         "brolo-cli: small: 1,000 bytes, no más que el tamaño de parte de 1,000 bytes: ya cabe en una parte, y un conjunto tiene al menos dos; no se cortó nada\n"),
        ({"LANG": "es_ES.UTF-8"}, ["--lang", "en", "split", "small", "-s", "1000"], 1, "",
         "brolo-cli: small: 1,000 bytes, no longer than the part size of 1,000 bytes: it already fits in one part, and a set has at least two; nothing was cut\n"),
        # A missing file reads the same for every command.
        ({"LANG": "es_ES.UTF-8"}, ["split", "no-such-source"], 1, "", "brolo-cli: no-such-source: no existe el archivo\n"),
        ({}, ["split", "no-such-source", "--lang", "de"], 1, "", "brolo-cli: no-such-source: Datei nicht gefunden\n"),
        # LANGUAGE's list comes first, as gettext has it, but not under the C locale.
        ({"LANG": "fr_FR.UTF-8", "LANGUAGE": "nl:de:es"}, ["split", "no-such-source"], 1, "",
         "brolo-cli: no-such-source: Datei nicht gefunden\n"),
        ({"LC_ALL": "C", "LANGUAGE": "de"}, ["split", "no-such-source"], 1, "",
         "brolo-cli: no-such-source: No such file\n"),
        ({}, ["frob"], 2, "",
         "brolo-cli: 'frob' is not a command; the commands are split, join, info, verify, repair, protect and help\n" + "{USAGE}"),
        # A mistyped command is met as a mistyped option is: with what was probably meant.
        *[({}, words, 2, "",
           "brolo-cli: '%s' is not a command; did you mean '%s'? The commands are split, join, info, verify, repair, "
           "protect and help\n" % (typed, meant) + "{USAGE}")
          for words, typed, meant in [(["splt", "small"], "splt", "split"), (["verfy", "d.bin.0"], "verfy", "verify"),
                                      (["Split", "small"], "Split", "split"), (["REPAIR", "d.bin.0"], "REPAIR", "repair"),
                                      (["prot", "d.bin.0"], "prot", "protect"), (["help", "jion"], "jion", "join")]],
        ({}, ["split", "small", "-s", "1.5"], 2, "",
         "brolo-cli: --size 1.5: a size with a decimal point needs a unit (K, M, G or T)\n" + "{USAGE}"),
        ({}, ["split", "small", "-n", "1001"], 2, "", "brolo-cli: --parts 1001: a set has 2 to 1000 parts\n" + "{USAGE}"),
        ({}, ["join", "d.bin.0", "--bogus"], 2, "", "brolo-cli: unrecognized option '--bogus'\n" + "{USAGE}"),
        # The parser's words never show: each mistake is named, with what was probably meant.
        ({}, [], 2, "",
         "brolo-cli: a command is required; the commands are split, join, info, verify, repair, protect and help\n"
         + "{USAGE}"),
        ({}, ["split"], 2, "", "brolo-cli: split needs SOURCE (file to cut)\n" + "{USAGE}"),
        ({}, ["-q", "info"], 2, "", "brolo-cli: info needs FIRST.0 (first part, ending in .0)\n" + "{USAGE}"),
        ({}, ["protect", "d.bin.0"], 2, "",
         "brolo-cli: protect needs --recovery (recovery pieces per group: any R lost or damaged parts can be "
         "rebuilt)\n" + "{USAGE}"),
        ({}, ["split", "small", "2M", "--sise"], 2, "",
         "brolo-cli: unrecognized option '--sise'; did you mean '--size'?\n" + "{USAGE}"),
        ({}, ["split", "small", "--rec", "2"], 2, "",
         "brolo-cli: unrecognized option '--rec'; did you mean '--recovery'?\n" + "{USAGE}"),
        ({}, ["split", "small", "-qz"], 2, "", "brolo-cli: unrecognized option '-z'\n" + "{USAGE}"),
        # A short option in the wrong case is met with the one meant.
        ({}, ["-v"], 2, "", "brolo-cli: unrecognized option '-v'; did you mean '-V'?\n" + "{USAGE}"),
        ({}, ["split", "small", "-S", "1M"], 2, "", "brolo-cli: unrecognized option '-S'; did you mean '-s'?\n" + "{USAGE}"),
        # An empty --name is a mistake, not a wish for the stored name.
        ({}, ["join", "d.bin.0", "--name", ""], 2, "",
         "brolo-cli: --name \"\": an empty name; leave --name out for the name the set stores\n" + "{USAGE}"),
        ({}, ["split", "small", "2M"], 2, "",
         "brolo-cli: unexpected '2M': split takes one SOURCE (file to cut)\n" + "{USAGE}"),
        ({}, ["split", "small", "-r", "x"], 2, "", "brolo-cli: --recovery x: not a whole number\n" + "{USAGE}"),
        ({}, ["split", "small", "-n", "2", "-s", "3"], 2, "",
         "brolo-cli: --size and --parts say the same thing two ways: give one of them\n" + "{USAGE}"),
        ({}, ["split", "small", "-s"], 2, "", "brolo-cli: -s needs a value\n" + "{USAGE}"),
        ({}, ["info", "--json=yes", "e.0"], 2, "", "brolo-cli: --json takes no value\n" + "{USAGE}"),
        # -r 0 would be a cut without recovery that looks like one with it.
        ({}, ["split", "small", "-r", "0"], 2, "",
         "brolo-cli: --recovery 0: give 1 to 64 recovery pieces per group\n" + "{USAGE}"),
        # protect speaks of recovery files, not of a join.
        ({}, ["protect", "p.bin.0", "-r", "1"], 1, "",
         "brolo-cli: p.bin.0: recovery: 1 x 1 group = 1 part's worth, 33.3 % of the parts\n"
         "brolo-cli: p.bin.1: missing; recovery files are made from every part of the set, so nothing was "
         "written\n"),
        ({}, ["protect", "e.0", "-r", "0"], 2, "",
         "brolo-cli: --recovery 0: give 1 to 64 recovery pieces per group\n" + "{USAGE}"),
        ({}, ["join", "d.bin.0", "-o", "-", "--delete-parts"], 2, "",
         "brolo-cli: --delete-parts with -o -: a pipe can fail after the bytes have left; delete the parts "
         "yourself once the data is safe\n" + "{USAGE}"),
        ({}, ["split", "-"], 2, "", "brolo-cli: split -: give the set a name with --name NAME\n" + "{USAGE}"),
        # Words that say why, and what was meant.
        ({}, ["info", "e.rec2"], 2, "",
         "brolo-cli: e.rec2: not a first part; a set is joined from its part 0, e.0\n" + "{USAGE}"),
        ({}, ["verify", "-"], 2, "",
         "brolo-cli: -: a set is read from its files, not from standard input: give its first part, NAME.0\n" + "{USAGE}"),
        ({}, ["join", "d.bin.0", "-o", "small/sub"], 1, "", "brolo-cli: {S:small/sub}: cannot create: {ENOTDIR}\n"),
        ({}, ["split", "-", "--name", "a\\b"], 2, "",
         "brolo-cli: {Q:a\\b}: this name cannot be stored in the header of the first part: it holds a \\, which Windows "
         "reads as a folder separator\n"),
        # The header keeps no blanks at a name's ends: a typed name with them is refused and told why, a
        # file's is stored without them and the cut says so (a leading one: Windows keeps no trailing blank).
        ({}, ["split", "-", "--name", "  sp  "], 2, "",
         "brolo-cli: '  sp  ': this name cannot be stored in the header of the first part: it begins or ends with a "
         "blank, which the header does not keep: give the name without it\n"),
        ({}, ["split", " ends .bin", "-s", "500"], 0, "",
         "brolo-cli: ' ends .bin': cut into 2 parts, ' ends .bin.0' to ' ends .bin.1'\n"
         "brolo-cli: ' ends .bin': the set stores its name as 'ends .bin', without the blanks at its ends: a join "
         "gives the file that name (join --name NAME gives another)\n"),
        ({}, ["split", "-", "--name", "why?"], 2, "",
         "brolo-cli: 'why?': this name cannot be stored in the header of the first part: it holds a ?, which no "
         "Windows name may hold\n"),
        ({}, ["join", "d.bin.0", "--name", "renamed.bin", "-o", "nm"], 0, "",
         "brolo-cli: {S:nm/renamed.bin}: rebuilt, 2,500 bytes\n"),
        ({}, ["join", "d.bin.0", "--name", "sub/x"], 2, "",
         "brolo-cli: --name sub/x: a name without a folder; the folder is --out\n" + "{USAGE}"),
        ({}, ["join", "d.bin.0", "-o", "-", "--name", "x"], 2, "",
         "brolo-cli: --name with -o -: the bytes go to standard output, which has no name\n" + "{USAGE}"),
        # A failed check says where the file it made was left, in the language spoken.
        ({"LANG": "de_DE.UTF-8"}, ["verify", "c.bin.0"], 1, "",
         "brolo-cli: c.bin.0: alle Teile sind da, aber ihre Daten (CRC-32 44706976) passen nicht zur CRC des "
         "Satzes\n"),
        ({"LANG": "de_DE.UTF-8"}, ["join", "c.bin.0", "-o", "de"], 1, "",
         "brolo-cli: {S:de/c.bin}: die wiederhergestellten Daten passen nicht zur CRC des Satzes; einige Teile sind "
         "beschädigt\n"
         "brolo-cli: {S:de/c.bin.brolo-partial}: die wiederhergestellten Bytes blieben hier, nicht unter dem Namen der "
         "Datei: sie passen nicht zum Satz, traue ihnen nicht; repariere oder ersetze die beschädigten Teile und füge "
         "noch einmal zusammen (das ersetzt diese Datei)\n"),
        ({}, ["join", "c.bin.0", "-o", "en"], 1, "",
         "brolo-cli: {S:en/c.bin}: the rebuilt data does not match the set's CRC; some parts are damaged\n"
         "brolo-cli: {S:en/c.bin.brolo-partial}: the rebuilt bytes were kept here, not under the file's name: they "
         "do not match the set, do not trust them; repair or replace the damaged parts and join again (that join "
         "replaces this file)\n"),
        ({}, ["-V"], 0, "brolo-cli 3.7\n", ""),
        ({}, ["--version"], 0, "brolo-cli 3.7\n", ""),
        # Short options, and how quiet -q and -qq are.
        ({}, ["split", "e2", "-s", "400", "-o", "out", "-q"], 0, "",
         "brolo-cli: e2: cut into 3 parts, e2.0 to e2.2\n"),
        ({}, ["split", "e2", "-n", "2", "-o", "out2", "-qq"], 0, "", ""),
        # The common options on either side of the command, and counted together.
        ({}, ["-qq", "split", "e2", "-n", "2", "-o", "out3"], 0, "", ""),
        ({}, ["-q", "split", "e2", "-n", "2", "-o", "out4", "-q"], 0, "", ""),
        ({}, ["--silent", "join", "out/e2.0", "-o", "out", "-f"], 0, "", ""),
        ({}, ["join", "out/e2.0", "-o", "out", "-f"], 0, "", "brolo-cli: {S:out/e2}: rebuilt, 1,001 bytes\n"),
        ({}, ["join", "out/e2.0", "-o", "out", "-f", "--silent"], 0, "", ""),
        # Said what was done, and offered what works.
        ({}, ["split", "mib", "-s", "104800"], 0, "",
         "brolo-cli: mib: cut into 11 parts, mib.0 to mib.10\n"
         "brolo-cli: mib: the last part holds only 576 bytes, under 1 % of 104,800 bytes; --parts 10 cuts it into "
         "10 parts of 104,858 bytes instead\n"),
        ({}, ["split", "e2", "-n", "1"], 2, "", "brolo-cli: --parts 1: a set has 2 to 1000 parts\n" + "{USAGE}"),
        ({}, ["split", "rc", "-s", "400", "-r", "1", "-qq"], 0, "", ""),
        ({}, ["split", "rc", "-s", "600"], 0, "",
         "brolo-cli: rc: cut into 2 parts, rc.0 to rc.1\n"
         "brolo-cli: rc: removed what the earlier cut of this file left beyond this one: rc.2, rc.rec1\n"),
        ({}, ["split", "dp", "-s", "400", "-r", "1", "-qq"], 0, "", ""),
        ({}, ["join", "dp.0", "-o", "dp out", "--delete-parts"], 0, "",
         "brolo-cli: {QS:dp out/dp}: rebuilt, 1,001 bytes\n"
         "brolo-cli: dp.0: deleted its 3 parts, dp.0 to dp.2, and dp.rec1\n"),
        ({}, ["info", "e.0"], 0,
         "name:          e\n"
         "length:        1,001 bytes\n"
         "part size:     1,000 bytes\n"
         "crc-32:        {CRC} (the header keeps it without its sign: verify reads the data and prints the one)\n"
         "header length: 38 bytes\n"
         "parts:         2\n"
         "  present    e.0  1,038 bytes\n"
         "  present    e.1  1 byte\n", ""),
    ]

    def setUp(self):
        super().setUp()
        self.make("small", 1000)
        self.make(" ends .bin", 1000)
        self.make("e2", 1001)
        self.make("mib", 1048576)
        self.make("rc", 1001)
        self.make("dp", 1001)
        os.mkdir(self.path("dir"))
        with open(self.path("big"), "wb") as f:
            f.truncate(2600000000)
        for name, length in (("d.bin", 2500), ("p.bin", 2500), ("e", 1001), ("c.bin", 2500)):
            self.make(name, length, seed=length)
            self.assertEqual(run("split", name, "-s", "1000", "-qq", cwd=self.dir).returncode, 0)
            os.remove(self.path(name))
        os.remove(self.path("p.bin.1"))
        os.remove(self.path("p.bin.2"))
        with open(self.path("c.bin.1"), "r+b") as f:
            f.write(b"\xff")
        self.crc_field = partset.read_set(self.path("e.0"))[0]["crc"]

    def test_a_refused_join_leaves_no_folder_it_made(self):
        result = run("join", "p.bin.0", "-o", "never/made", cwd=self.dir)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertFalse(os.path.exists(self.path("never")), "the folder made for the join stayed")
        # One that was there before stays, and so does what is in it.
        os.makedirs(self.path("there/inside"))
        self.assertEqual(run("join", "p.bin.0", "-o", "there/inside/new", cwd=self.dir).returncode, 1)
        self.assertEqual(sorted(os.listdir(self.path("there"))), ["inside"])
        self.assertEqual(os.listdir(self.path("there/inside")), [])

    def test_protect_of_damaged_parts_speaks_of_the_parts(self):
        result = run("protect", "c.bin.0", "-r", "1", cwd=self.dir)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"brolo-cli: c\.bin\.0: the parts' data \(CRC-32 [0-9A-F]{8}\) does not "
                                        r"match the set's CRC: some parts are damaged, and recovery files made from "
                                        r"them would rebuild the damage; nothing was written")
        self.assertNotIn("rebuilt data", result.stderr)

    def test_every_case(self):
        for env, args, status, out, err in self.CASES:
            if WINDOWS and any(arg.startswith(("/dev/", "/proc/")) for arg in args):
                continue  # Linux's own files
            with self.subTest(env=env, args=args):
                result = run(*args, cwd=self.dir, env=env)
                # {D}: the scratch folder; {S:path}: a path typed relative, as this system writes it.
                fill = lambda text: re.sub(r"\{S:([^}]*)\}", lambda m: shown(m.group(1)), re.sub(
                    r"\{Q:([^}]*)\}", lambda m: quoted(m.group(1)), re.sub(
                        r"\{QS:([^}]*)\}", lambda m: named(m.group(1)), re.sub(
                    r"\{D\}([^\s:]*)", lambda m: shown(self.dir + m.group(1)), text)))).replace("{CRC}", "%08X or %08X" % tuple(sorted(
                                               (self.crc_field, 2 ** 32 - self.crc_field)))).replace(
                                               "{ENOTDIR}", reason("ENOTDIR")).replace("{ENOENT}", reason("ENOENT"))
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, fill(out), fill(err).replace("{USAGE}", usage_for(args))))

    def test_a_quote_a_backslash_took_in_is_explained_on_windows(self):
        # cmd.exe hands over --out "D:\restored\" -q as the one word D:\restored" -q.
        result = run("split", "small", "--out", 'C:\\restored" -q')
        if WINDOWS:
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn("brolo-cli: 'C:\\restored\" -q': a backslash just before a closing quote makes the quote "
                          "part of the name, and the words after it too; leave out that backslash "
                          "(\"D:\\restored\") or double it (\"D:\\restored\\\\\")\n", result.stderr)
        else:
            # Elsewhere a quote is a character of names like any other.
            self.assertNotIn("backslash", result.stderr)

    def test_with_no_locale_variable_windows_own_language_speaks(self):
        # Windows users set none of LC_ALL, LC_MESSAGES or LANG: the display
        # language decides. (Wine takes it from the locale it starts in; cmd
        # then clears the variables for the program.)
        if not WINDOWS:
            self.skipTest("Windows' display language")
        missing = os.path.join(self.dir, "no-such-source")
        line = "set LC_ALL=&& set LANG=&& set LC_MESSAGES=&& %s split %s" % (
            "Z:" + program.BINARY.replace("/", "\\"), "Z:" + missing.replace("/", "\\"))
        for locale, said in (("es_ES.UTF-8", "no-such-source: no existe el archivo"),
                             ("en_US.UTF-8", "no-such-source: No such file")):
            with self.subTest(locale):
                env = dict(QUIET_ENV, LC_ALL=locale)
                result = subprocess.run([shutil.which("wine"), "cmd", "/c", line], env=env, capture_output=True,
                                        text=True, timeout=120, stdin=subprocess.DEVNULL)
                self.assertIn(said, result.stderr)

    def test_help_of_each_command(self):
        # Each command's own layout: its forms, what it does, its arguments and
        # options with the values they take, notes, examples, exit statuses.
        taken = {"split": ["SOURCE ", "-s, --size SIZE", "-n, --parts N", "-o, --out DIR", "-r, --recovery R",
                           "--name NAME", "--no-crc ", "--json "],
                 "join": ["FIRST.0 ", "-o, --out DIR", "--name NAME", "-f, --force ", "--resume "],
                 "info": ["FIRST.0 ", "--json "], "verify": ["FIRST.0 ", "-q, --quiet "],
                 "repair": ["FIRST.0 ", "--json "], "protect": ["FIRST.0 ", "-r, --recovery R"]}
        for args in (["help", "split"], ["split", "--help"], ["help", "join"], ["help", "info"], ["help", "verify"],
                     ["help", "repair"], ["protect", "-h"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                command = args[1] if args[0] == "help" else args[0]
                self.assertTrue(result.stdout.startswith("usage: brolo-cli %s " % command), result.stdout)
                for section in ("\nArguments:\n", "\nOptions:\n", "\nExamples:\n"):
                    self.assertIn(section, result.stdout)
                listed = [line for line in result.stdout.splitlines() if line.startswith("  ")]
                for entry in taken[command]:
                    self.assertTrue(any(line.startswith("  " + entry) for line in listed), (entry, result.stdout))
                # None of the parser's stock words.
                for stock in ("TEXT", "INT", "REQUIRED", "Excludes", "Print this help message", "[OPTIONS]",
                              "Usage:", "Positionals:", "SUBCOMMAND"):
                    self.assertNotIn(stock, result.stdout)
                self.assertLessEqual(max(len(line) for line in result.stdout.splitlines()), 79, result.stdout)
                self.assertIn("Exit status: 0", result.stdout)
                # Ctrl-C's status as this system gives it (info reads nothing Ctrl-C could stop).
                if command != "info":
                    self.assertIn("0xC000013A interrupted" if WINDOWS else "130 interrupted", result.stdout)
                self.assertNotIn("130 interrupted" if WINDOWS else "0xC000013A", result.stdout)
                examples = result.stdout.split("Examples:\n")[1].split("\n\n")[0].strip().splitlines()
                self.assertGreaterEqual(len(examples), 2, result.stdout)
                self.assertTrue(all("brolo-cli " + command in line for line in examples), examples)
        # In the five languages that translate the help, every word of it is theirs: no option's meaning,
        # note or heading stays English (the forms and examples are commands, the same in every language).
        def words(text):
            said = set()
            for line in text.splitlines():
                if line.startswith("usage: ") or line.startswith("  brolo-cli ") or "| brolo-cli " in line:
                    continue  # the forms and the examples
                meaning = line[24:] if line.startswith("  ") and len(line) > 24 else line
                if re.search(r"[a-z]{3,} [a-z]{3,}", meaning):
                    said.add(meaning.strip())
            return said
        for command in ("split", "join", "info", "verify", "repair", "protect", "help", None):
            english = words(run("help", *([command] if command else [])).stdout)
            for language in ("de", "es", "ca", "fr", "it"):
                with self.subTest(command=command, language=language):
                    translated = run("--lang", language, "help", *([command] if command else []))
                    self.assertEqual(translated.returncode, 0, translated.stderr)
                    self.assertEqual(sorted(english & words(translated.stdout)), [])
        whole = run("help")
        self.assertEqual((whole.returncode, whole.stdout), (0, run("--help").stdout))
        self.assertIn("0xC000013A interrupted" if WINDOWS else "130 interrupted", whole.stdout)
        self.assertEqual(run("help", "frob").returncode, 2)
        self.assertEqual(json.loads(run("help", "split", "--json").stdout)["text"], run("help", "split").stdout)
        itself = run("help", "help")
        self.assertEqual(itself.returncode, 0, itself.stderr)
        self.assertTrue(itself.stdout.startswith("usage: brolo-cli help [COMMAND]\n"), itself.stdout)
        # Windows' own way of asking; elsewhere "/?" is a name like any other.
        for args, same_as in ((["/?"], ["--help"]), (["split", "/?"], ["split", "--help"])):
            with self.subTest(args=args):
                result = run(*args)
                if WINDOWS:
                    self.assertEqual((result.returncode, result.stdout), (0, run(*same_as).stdout))
                else:
                    self.assertEqual(result.returncode, 2 if args == ["/?"] else 1, result.stderr)


class JsonSchema(Workspace):
    """--json prints one object, whatever becomes of the run, with the same
    keys for a success and a failure, and parts and recovery files described
    alike by every command."""

    COMMON = ["command", "status", "result", "error", "messages"]
    FIELDS = {
        "split": ["source", "firstPart", "partCount", "partSize", "length", "recoveryFiles"],
        "join": ["first", "target", "length", "crcChecked", "resumedAt", "partsNotDeleted"],
        "info": ["first", "name", "length", "partSize", "crc32Candidates", "crcField", "headerLength", "partCount",
                 "complete", "parts", "extra", "recovery"],
        "verify": ["first", "crc32", "partCount", "parts", "extra", "recovery"],
        "repair": ["first", "crc32", "partCount", "parts", "recovery"],
        "protect": ["first", "crc32", "recoveryFiles", "replaced"],
    }
    PART = ["number", "path", "state", "size", "expectedSize", "damagedBytes"]
    RECOVERY = ["version", "perGroup", "groups", "blockSize", "stripeRows", "tie", "files", "untrusted", "lost", "usable",
                "lostBlocks", "beyondStripes", "needed", "damaged",
                "missing", "rebuilt", "protection", "otherCut"]

    def report(self, *args, status):
        result = run(*args, cwd=self.dir)
        self.assertEqual(result.returncode, status, result.stderr)
        out = json.loads(result.stdout)
        command = next(arg for arg in args if not arg.startswith("-"))
        self.assertEqual(list(out), self.COMMON + self.FIELDS[command])
        self.assertEqual((out["command"], out["status"]), (command, status))
        if status == 0:
            self.assertIsNone(out["error"])
        else:
            self.assertIn(out["error"], out["messages"])
            self.assertEqual(list(out["error"]), ["kind", "path", "message"])
        for part in out.get("parts") or []:
            self.assertEqual(list(part), self.PART)
        if out.get("recovery") is not None:
            self.assertEqual(list(out["recovery"]), self.RECOVERY)
        return out

    def test_help_and_version_are_one_object_too(self):
        for args, fields in ((["--version", "--json"], ["version"]), (["help", "split", "--json"], ["topic", "text"]),
                             (["help", "--json"], ["topic", "text"])):
            with self.subTest(args=args):
                result = run(*args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                out = json.loads(result.stdout)
                self.assertEqual(list(out), self.COMMON + fields)
                self.assertEqual((out["status"], out["result"], out["error"]), (0, "shown", None))
        out = json.loads(run("--version", "--json").stdout)
        self.assertEqual((out["command"], out["version"]), ("version", "3.7"))
        out = json.loads(run("help", "split", "--json").stdout)
        self.assertEqual((out["command"], out["topic"], out["text"]), ("help", "split", run("help", "split").stdout))
        self.assertIsNone(json.loads(run("help", "--json").stdout)["topic"])

    def test_every_command_succeeding_and_failing(self):
        data = self.make("s.bin", 2500)
        out = self.report("split", "s.bin", "-s", "1000", "-r", "1", "--json", status=0)
        self.assertEqual((out["result"], out["source"], out["firstPart"], out["partCount"], out["length"]),
                         ("done", "s.bin", shown("s.bin.0"), 3, 2500))
        self.assertEqual(out["recoveryFiles"], [shown("s.bin.rec1")])
        out = self.report("split", "none.bin", "--json", status=1)
        self.assertEqual((out["result"], out["error"]["kind"], out["error"]["path"]), ("failed", "source-missing", "none.bin"))
        out = self.report("split", "s.bin", "-r", "0", "--json", status=2)
        self.assertEqual((out["result"], out["error"]["kind"]), ("usage", "usage"))

        out = self.report("info", "s.bin.0", "--json", status=0)
        self.assertEqual((out["result"], out["name"], out["crcField"]), ("shown", "s.bin", partset.crc_field(data)))
        self.assertIn("%08X" % zlib.crc32(data), out["crc32Candidates"])
        self.assertEqual(out["recovery"]["files"], [{"number": 1, "path": shown("s.bin.rec1"), "state": "present"}])
        self.assertIsNone(out["recovery"]["lost"])
        self.report("info", "nothing.0", "--json", status=1)

        out = self.report("verify", "s.bin.0", "--json", status=0)
        self.assertEqual((out["result"], out["crc32"]), ("good", "%08X" % zlib.crc32(data)))
        self.assertEqual([p["state"] for p in out["parts"]], ["good"] * 3)
        with open(self.path("s.bin.1"), "r+b") as f:
            f.seek(10)
            f.write(b"\0\0")
        out = self.report("verify", "s.bin.0", "--json", status=1)
        self.assertEqual(out["result"], "repairable")
        self.assertEqual(out["error"]["kind"], "verify-repairable")
        self.assertEqual(out["parts"][1]["state"], "damaged")
        self.assertEqual(out["parts"][1]["size"], 1000)
        self.assertEqual(out["recovery"]["lost"], [1])

        out = self.report("repair", "s.bin.0", "--json", status=0)
        self.assertEqual((out["result"], out["crc32"]), ("repaired", "%08X" % zlib.crc32(data)))
        self.assertEqual([p["state"] for p in out["parts"]], ["good", "rebuilt", "good"])
        os.rename(self.path("s.bin.rec1"), self.path("away"))
        out = self.report("repair", "s.bin.0", "--json", status=1)
        self.assertEqual(out["error"]["kind"], "no-recovery")
        os.rename(self.path("away"), self.path("s.bin.rec1"))

        out = self.report("protect", "s.bin.0", "-r", "2", "--json", status=0)
        self.assertEqual(out["recoveryFiles"], [shown("s.bin.rec1"), shown("s.bin.rec2")])
        self.assertEqual(out["replaced"], 1)
        self.report("protect", "nothing.0", "-r", "2", "--json", status=1)

        os.remove(self.path("s.bin"))
        out = self.report("--json", "join", "s.bin.0", status=0)
        self.assertEqual((out["target"], out["length"], out["crcChecked"]), (shown("s.bin"), 2500, True))
        out = self.report("join", "s.bin.0", "--json", status=1)
        self.assertEqual((out["error"]["kind"], out["length"]), ("target-exists", None))
        self.report("join", "s.bin.0", "-o", "-", "--json", status=2)

    def test_verify_describes_parts_alike_with_and_without_recovery_files(self):
        self.make("a.bin", 2500)
        self.assertEqual(run("split", "a.bin", "-s", "1000", "-qq", cwd=self.dir).returncode, 0)
        self.make("b.bin", 2500)
        self.assertEqual(run("split", "b.bin", "-s", "1000", "-r", "1", "-qq", cwd=self.dir).returncode, 0)
        for name in ("a.bin", "b.bin"):
            os.remove(self.path(name + ".2"))
        plain = self.report("verify", "a.bin.0", "--json", status=1)
        protected = self.report("verify", "b.bin.0", "--json", status=1)
        self.assertIsNone(plain["recovery"])
        for out in (plain, protected):
            self.assertEqual([(p["state"], p["size"], p["expectedSize"]) for p in out["parts"]][2],
                             ("missing", None, 500))


class CrcCrossCheck(Workspace):
    def test_verify_prints_the_crc32_any_other_tool_prints(self):
        for length, part_size in ((2500, 1000), (3000000, 1048576)):
            with self.subTest(length=length):
                data = self.make("c.bin", length, seed=length)
                self.assertEqual(run("split", "c.bin", "-s", str(part_size), "-qq", cwd=self.dir).returncode, 0)
                expected = "%08X" % zlib.crc32(data)
                result = run("verify", self.path("c.bin.0"), "--json")
                self.assertEqual(json.loads(result.stdout)["crc32"], expected)
                result = run("verify", self.path("c.bin.0"))
                # The verdict goes where info's report goes: standard output.
                self.assertEqual((result.stdout, result.stderr),
                                 ("brolo-cli: %s: all %d parts are here and their data matches the set's CRC "
                                  "(CRC-32 %s)\n" % (self.shown("c.bin.0"), -(-length // part_size), expected), ""))
                for name in self.listing():
                    os.remove(self.path(name))


class Pipes(Workspace):
    def shell(self, command):
        program = BINARY
        if WINDOWS:
            wrapper = tempfile.TemporaryDirectory(prefix="brolo-wine-")
            self.addCleanup(wrapper.cleanup)
            program = os.path.join(wrapper.name, "brolo-cli")
            with open(program, "w") as f:
                f.write('#!/bin/sh\nexec %s "%s" "$@"\n' % (PROGRAM[0], BINARY))
            os.chmod(program, 0o755)
        return subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=self.dir, capture_output=True,
                              timeout=300, env={**QUIET_ENV, "B": program})

    def test_tar_through_a_cut_of_standard_input_and_back(self):
        if subprocess.run(["sh", "-c", "command -v tar"], capture_output=True).returncode != 0:
            self.skipTest("no tar")
        os.mkdir(self.path("dir"))
        data = self.make("dir/film.bin", 3000000)
        result = self.shell('tar c dir | "$B" split - --name dir.tar -s 1M -o parts')
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"brolo-cli: standard input: cut into 3 parts, dir.tar.0 to dir.tar.2\n")
        self.assertEqual(sorted(os.listdir(self.path("parts"))), ["dir.tar.0", "dir.tar.1", "dir.tar.2"])
        header, tarball = partset.read_set(self.path("parts", "dir.tar.0"))
        self.assertEqual(header["crc"], partset.crc_field(tarball))
        self.assertEqual(header["name"], "dir.tar")
        os.mkdir(self.path("back"))
        result = self.shell('cd back && "$B" join ../parts/dir.tar.0 -o - | tar x')
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.path("back", "dir", "film.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        result = self.shell('"$B" join parts/dir.tar.0 --stdout -qq | tar t')
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"dir/\ndir/film.bin\n", b""))

    def test_join_to_standard_output_is_the_bytes_and_fails_on_damage(self):
        data = self.make("d.bin", 2500000)
        self.assertEqual(run("split", "d.bin", "-s", "1M", "-qq", cwd=self.dir).returncode, 0)
        out = subprocess.run([*PROGRAM, "join", "d.bin.0", "--stdout"], cwd=self.dir, capture_output=True,
                             env=QUIET_ENV, timeout=60)
        self.assertEqual((out.returncode, out.stdout), (0, data))
        self.assertEqual(out.stderr, b"brolo-cli: standard output: rebuilt, 2,500,000 bytes\n")
        with open(self.path("d.bin.1"), "r+b") as f:
            f.seek(99)
            byte = f.read(1)
            f.seek(99)
            f.write(bytes([byte[0] ^ 1]))
        out = subprocess.run([*PROGRAM, "join", "d.bin.0", "-o", "-"], cwd=self.dir, capture_output=True,
                             env=QUIET_ENV, timeout=60)
        self.assertEqual(out.returncode, 1)
        self.assertEqual(len(out.stdout), 2500000, "the bytes had left before the CRC was known")
        self.assertEqual(out.stderr, b"brolo-cli: standard output: the data written does not match the set's CRC; "
                                     b"some parts are damaged, and the bytes have already been written\n")
        self.assertEqual(self.listing(), ["d.bin", "d.bin.0", "d.bin.1", "d.bin.2"])

    def test_a_cut_of_standard_input_refuses_and_leaves_nothing(self):
        self.make("d.bin.5", 10)
        cases = [
            ('head -c 5000 /dev/zero | "$B" split - --name d.bin -s 1000',
             "brolo-cli: %s: exists; a cut of standard input replaces nothing, so remove the earlier set first\n"
             % shown("d.bin.5")),
            ('head -c 5000 /dev/zero | "$B" split - --name e.bin -s 1',
             "brolo-cli: standard input: at least 1,000 bytes in parts of 1 byte, more than a set holds "
             "(1000 parts, the last one short); use a larger --size\n"),
            ('head -c 500 /dev/zero | "$B" split - --name e.bin -s 1000',
             "brolo-cli: standard input: 500 bytes, no longer than the part size of 1,000 bytes: it already fits in one part, and a set has at least two; nothing was cut\n"),
        ]
        for command, message in cases:
            with self.subTest(command):
                result = self.shell(command)
                self.assertEqual((result.returncode, result.stderr.decode()), (1, message))
                self.assertEqual(self.listing(), ["d.bin.5"])

    def test_questions_go_to_the_terminal_not_to_standard_input(self):
        self.posix_only("needs a terminal: a pty is no Windows console")
        data = self.make("q.bin", 2500)
        self.assertEqual(run("split", "q.bin", "-s", "1000", "-qq", cwd=self.dir).returncode, 0)
        with open(self.path("q.bin"), "wb") as f:
            f.write(b"mine")
        with open(self.path("answers"), "wb") as f:
            f.write(b"y\n")
        # Standard input says yes; the person at the terminal says no.
        status, screen = on_terminal(["join", self.path("q.bin.0")], [("[y/N]", b"n\n")],
                                     stdin_path=self.path("answers"))
        self.assertEqual(status, 1, screen)
        with open(self.path("q.bin"), "rb") as f:
            self.assertEqual(f.read(), b"mine")
        status, screen = on_terminal(["join", self.path("q.bin.0")], [("[y/N]", b"y\n")],
                                     stdin_path=self.path("answers"))
        self.assertEqual(status, 0, screen)
        with open(self.path("q.bin"), "rb") as f:
            self.assertEqual(f.read(), data)


class Progress(Workspace):
    def test_fitted_to_the_terminal_width(self):
        self.posix_only("needs a terminal: a pty is no Windows console")
        with open(self.path("big.bin"), "wb") as f:
            f.truncate(400 * 1048576)
        for columns in (28, 120):
            for args in (["split", self.path("big.bin"), "-s", "10M"], ["verify", self.path("big.bin.0")],
                         ["join", self.path("big.bin.0"), "-o", self.path("out"), "-f"]):
                with self.subTest(columns=columns, command=args[0]):
                    status, screen = on_terminal(args, [], columns=columns)
                    self.assertEqual(status, 0, screen)
                    refreshes = [r for r in screen.replace("\033[K", "").split("\r") if r.strip()]
                    drawn = [r for r in refreshes if "%" in r]
                    # verify reads from the page cache in a few hundredths of a second: one refresh may be all
                    self.assertGreaterEqual(len(drawn), 1 if args[0] == "verify" else 2, screen)
                    for line in refreshes:
                        for piece in line.split("\n"):
                            if not piece.startswith("brolo-cli:"):  # result lines may wrap; progress never
                                self.assertLess(len(piece), columns, repr(piece))
                    if columns == 120:
                        self.assertRegex(drawn[-1], r"100%  400\.0 MiB of 400\.0 MiB  [0-9.]+ [KMG]iB/s  "
                                                    r"\d:\d\d:\d\d elapsed  0:00:00 left")
                        self.assertNotIn(" 0 B/s", drawn[-1], "the rate is measured, verify included")


    def test_a_windows_console_clears_the_line_it_draws(self):
        # A console acts on ESC [ K only with virtual-terminal processing, which
        # must be asked for; without it the user sees a literal "[K". Wine makes
        # a console of a pseudo-terminal and draws it back in escapes of its own.
        if not WINDOWS:
            self.skipTest("the Windows console")
        with open(self.path("big.bin"), "wb") as f:
            f.truncate(300 * 1048576)
        status, screen = on_terminal(["split", self.path("big.bin"), "-s", "10M"], [], columns=120, timeout=120)
        self.assertEqual(status, 0, screen)
        drawn = re.sub(r"\x1b\[(\?25[lh]|K|\d*C)", "", screen)
        self.assertIn("% ", drawn)
        self.assertNotIn("[K", drawn)


class Usage(unittest.TestCase):
    def test_bad_usage_exits_two_with_a_usage_line(self):
        for args in ([], ["split"], ["frobnicate"], ["join", "x.1"], ["split", "f", "--size", "12Q"],
                     ["split", "f", "--bogus"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("usage", result.stderr.lower())

    def test_help(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        for word in ("split", "join", "info", "verify"):
            self.assertIn(word, result.stdout)


class InThreeLanguages(Workspace):
    """The commands' main results and errors, line for line, in English,
    German and Spanish: each line the tool's own, wholly in one language."""

    # (what is done first, the command, which stream, its text in en, de, es)
    # Preparations: "cut" cuts film.bin (2,500 bytes) in parts of 1,000;
    # "cut-r" does so with one recovery file; "lose N" removes part N;
    # "flip N" changes a byte of part N; "short N" cuts part N to 10 bytes.
    CASES = [
        ([], ["split", "film.bin", "-s", "1000"], "err", {
            "en": "brolo-cli: film.bin: cut into 3 parts, film.bin.0 to film.bin.2\n",
            "de": "brolo-cli: film.bin: in 3 Teile zerlegt, film.bin.0 bis film.bin.2\n",
            "es": "brolo-cli: film.bin: cortado en 3 partes, film.bin.0 a film.bin.2\n"}),
        ([], ["split", "film.bin", "-s", "1000", "-r", "1"], "err", {
            "en": "brolo-cli: film.bin: recovery: 1 x 1 group = 1 part's worth, 33.3 % of the parts\n"
                  "brolo-cli: film.bin: cut into 3 parts, film.bin.0 to film.bin.2\n"
                  "brolo-cli: film.bin: and 1 recovery file, film.bin.rec1: any 1 lost or damaged part can be "
                  "rebuilt\n",
            "de": "brolo-cli: film.bin: Wiederherstellung: 1 x 1 Gruppe = 1 Teil an Daten, 33.3 % der Teile\n"
                  "brolo-cli: film.bin: in 3 Teile zerlegt, film.bin.0 bis film.bin.2\n"
                  "brolo-cli: film.bin: und 1 Wiederherstellungsdatei, film.bin.rec1: 1 beliebiger verlorener oder "
                  "beschädigter Teil lässt sich wiederherstellen\n",
            "es": "brolo-cli: film.bin: recuperación: 1 x 1 grupo = 1 parte de datos, 33.3 % de las partes\n"
                  "brolo-cli: film.bin: cortado en 3 partes, film.bin.0 a film.bin.2\n"
                  "brolo-cli: film.bin: y 1 archivo de recuperación, film.bin.rec1: se puede reconstruir 1 parte "
                  "perdida o dañada cualquiera\n"}),
        (["cut"], ["split", "small", "-s", "1000"], "err", {
            "en": "brolo-cli: small: 1,000 bytes, no longer than the part size of 1,000 bytes: it already fits in one "
                  "part, and a set has at least two; nothing was cut\n",
            "de": "brolo-cli: small: 1,000 Bytes, nicht länger als die Teilgröße von 1,000 Bytes: passt schon in "
                  "einen Teil, und ein Satz hat mindestens zwei; nichts wurde zerlegt\n",
            "es": "brolo-cli: small: 1,000 bytes, no más que el tamaño de parte de 1,000 bytes: ya cabe en una "
                  "parte, y un conjunto tiene al menos dos; no se cortó nada\n"}),
        (["cut"], ["verify", "film.bin.0"], "out", {
            "en": "brolo-cli: film.bin.0: all 3 parts are here and their data matches the set's CRC (CRC-32 "
                  "{CRC})\n",
            "de": "brolo-cli: film.bin.0: alle 3 Teile sind da, und ihre Daten passen zur CRC des Satzes (CRC-32 "
                  "{CRC})\n",
            "es": "brolo-cli: film.bin.0: las 3 partes están aquí y sus datos coinciden con el CRC del conjunto "
                  "(CRC-32 {CRC})\n"}),
        (["cut"], ["join", "film.bin.0", "-o", "out"], "err", {
            "en": "brolo-cli: {S:out/film.bin}: rebuilt, 2,500 bytes\n",
            "de": "brolo-cli: {S:out/film.bin}: wiederhergestellt, 2,500 Bytes\n",
            "es": "brolo-cli: {S:out/film.bin}: reconstruido, 2,500 bytes\n"}),
        (["cut", "lose 1"], ["join", "film.bin.0", "-o", "out"], "err", {
            "en": "brolo-cli: film.bin.1: missing; the join stopped before writing anything\n",
            "de": "brolo-cli: film.bin.1: fehlt; das Zusammenfügen hielt an, bevor etwas geschrieben wurde\n",
            "es": "brolo-cli: film.bin.1: falta; la unión se detuvo antes de escribir nada\n"}),
        (["cut", "flip 1"], ["join", "film.bin.0", "-o", "out"], "err", {
            "en": "brolo-cli: {S:out/film.bin}: the rebuilt data does not match the set's CRC; some parts are "
                  "damaged\n"
                  "brolo-cli: {S:out/film.bin.brolo-partial}: the rebuilt bytes were kept here, not under the file's "
                  "name: they do not match the set, do not trust them; repair or replace the damaged parts and join "
                  "again (that join replaces this file)\n",
            "de": "brolo-cli: {S:out/film.bin}: die wiederhergestellten Daten passen nicht zur CRC des Satzes; "
                  "einige Teile sind beschädigt\n"
                  "brolo-cli: {S:out/film.bin.brolo-partial}: die wiederhergestellten Bytes blieben hier, nicht unter "
                  "dem Namen der Datei: sie passen nicht zum Satz, traue ihnen nicht; repariere oder ersetze die "
                  "beschädigten Teile und füge noch einmal zusammen (das ersetzt diese Datei)\n",
            "es": "brolo-cli: {S:out/film.bin}: los datos reconstruidos no coinciden con el CRC del conjunto; "
                  "algunas partes están dañadas\n"
                  "brolo-cli: {S:out/film.bin.brolo-partial}: los bytes reconstruidos se guardaron aquí, no con el "
                  "nombre del archivo: no coinciden con el conjunto, no te fíes de ellos; repara o reemplaza las "
                  "partes dañadas y une de nuevo (esa unión reemplaza este archivo)\n"}),
        (["cut", "short 2"], ["verify", "film.bin.0"], "out", {
            "en": "wrong size: film.bin.2 has 10 bytes, 500 bytes expected\n",
            "de": "falsche Größe: film.bin.2 hat 10 Bytes, erwartet: 500 Bytes\n",
            "es": "tamaño erróneo: film.bin.2 tiene 10 bytes, se esperaban 500 bytes\n"}),
        (["cut-r", "lose 1"], ["verify", "film.bin.0"], "err", {
            "en": "brolo-cli: film.bin.0: 1 part lost or damaged, which the recovery files can rebuild: brolo-cli "
                  "repair\n",
            "de": "brolo-cli: film.bin.0: 1 Teil verloren oder beschädigt, was die Wiederherstellungsdateien "
                  "wiederherstellen können: brolo-cli repair\n",
            "es": "brolo-cli: film.bin.0: 1 parte perdida o dañada, que los archivos de recuperación pueden "
                  "reconstruir: brolo-cli repair\n"}),
        (["cut-r", "lose 1"], ["repair", "film.bin.0"], "err", {
            "en": "brolo-cli: film.bin.0: rebuilt 1 part; all 3 parts are here and their data matches the set's CRC "
                  "(CRC-32 {CRC})\n",
            "de": "brolo-cli: film.bin.0: 1 Teil wiederhergestellt; alle 3 Teile sind da, und ihre Daten passen zur "
                  "CRC des Satzes (CRC-32 {CRC})\n",
            "es": "brolo-cli: film.bin.0: reconstruido: 1 parte; las 3 partes están aquí y sus datos coinciden con "
                  "el CRC del conjunto (CRC-32 {CRC})\n"}),
        (["cut-r", "lose 1"], ["repair", "film.bin.0"], "out", {
            "en": "rebuilt: film.bin.1\n", "de": "wiederhergestellt: film.bin.1\n", "es": "reconstruida: film.bin.1\n"}),
        (["cut-r", "lose 1", "lose 2"], ["repair", "film.bin.0"], "err", {
            "en": "brolo-cli: film.bin.0: 1 more recovery file in each group would have rebuilt them all\n"
                  "brolo-cli: film.bin.0: cannot repair: 2 parts lost or damaged, more than the recovery files can "
                  "rebuild (group 0: 2 lost, 1 recovery piece usable); nothing was written\n",
            "de": "brolo-cli: film.bin.0: nötig, um alles wiederherzustellen: 1 weitere Wiederherstellungsdatei "
                  "je Gruppe\n"
                  "brolo-cli: film.bin.0: Reparatur unmöglich: 2 Teile verloren oder beschädigt, mehr, als die "
                  "Wiederherstellungsdateien wiederherstellen können (Gruppe 0: 2 verloren, 1 Wiederherstellungsstück "
                  "brauchbar); nichts wurde geschrieben\n",
            "es": "brolo-cli: film.bin.0: con 1 archivo de recuperación más en cada grupo se habría reconstruido "
                  "todo\n"
                  "brolo-cli: film.bin.0: no se puede reparar: 2 partes perdidas o dañadas, más de lo que los archivos "
                  "de recuperación pueden reconstruir (grupo 0: 2 perdidas, 1 pieza de recuperación utilizable); no "
                  "se escribió nada\n"}),
        ([], ["info", "none.0"], "err", {
            "en": "brolo-cli: none.0: No such file\n",
            "de": "brolo-cli: none.0: Datei nicht gefunden\n",
            "es": "brolo-cli: none.0: no existe el archivo\n"}),
        # A usage error ends with the command's usage line, in the same language.
        ([], ["split", "film.bin", "--sise", "1"], "err", {
            "en": "brolo-cli: unrecognized option '--sise'; did you mean '--size'?\n{USAGE}",
            "de": "brolo-cli: unbekannte Option '--sise'; meintest du '--size'?\n{USAGE}",
            "es": "brolo-cli: opción desconocida '--sise'; ¿querías decir '--size'?\n{USAGE}"}),
        ([], ["split", "film.bin", "-s", "1.5"], "err", {
            "en": "brolo-cli: --size 1.5: a size with a decimal point needs a unit (K, M, G or T)\n{USAGE}",
            "de": "brolo-cli: --size 1.5: eine Größe mit Dezimalpunkt braucht eine Einheit (K, M, G oder T)\n"
                  "{USAGE}",
            "es": "brolo-cli: --size 1.5: un tamaño con punto decimal necesita una unidad (K, M, G o T)\n{USAGE}"}),
        (["cut"], ["info", "film.bin.0"], "out", {
            "en": "name:          film.bin\nlength:        2,500 bytes\npart size:     1,000 bytes\n",
            "de": "Name:              film.bin\nLänge:             2,500 Bytes\nTeilgröße:         1,000 Bytes\n",
            "es": "nombre:               film.bin\nlongitud:             2,500 bytes\n"
                  "tamaño de parte:      1,000 bytes\n"}),
    ]

    SPLIT_USAGE = {
        "en": "usage: brolo-cli split SOURCE [-s SIZE | -n N] [-o DIR] [--no-crc] [--delete-source] [-r R], or "
              "brolo-cli split - --name NAME [-s SIZE] [-o DIR] [-r R]; brolo-cli help split for more\n",
        "de": "Aufruf: brolo-cli split SOURCE [-s SIZE | -n N] [-o DIR] [--no-crc] [--delete-source] [-r R], oder "
              "brolo-cli split - --name NAME [-s SIZE] [-o DIR] [-r R]; mehr mit brolo-cli help split\n",
        "es": "uso: brolo-cli split SOURCE [-s SIZE | -n N] [-o DIR] [--no-crc] [--delete-source] [-r R], o "
              "brolo-cli split - --name NAME [-s SIZE] [-o DIR] [-r R]; brolo-cli help split para más\n",
    }

    def prepare(self, steps):
        self.make("film.bin", 2500, seed=7)
        self.make("small", 1000)
        for step in steps:
            word, _, n = step.partition(" ")
            if word in ("cut", "cut-r"):
                args = ["split", "film.bin", "-s", "1000", "-qq"] + (["-r", "1"] if word == "cut-r" else [])
                self.assertEqual(run(*args, cwd=self.dir).returncode, 0)
            elif word == "lose":
                os.remove(self.path("film.bin." + n))
            elif word == "flip":
                with open(self.path("film.bin." + n), "r+b") as f:
                    byte = f.read(1)
                    f.seek(0)
                    f.write(bytes([byte[0] ^ 0xFF]))
            elif word == "short":
                os.truncate(self.path("film.bin." + n), 10)

    def test_each_line_in_each_language(self):
        crc = "%08X" % zlib.crc32(self.make("film.bin", 2500, seed=7))
        # Each state is made once and copied for every run (a program started under Wine takes a while).
        prepared = {}
        home = self.dir
        for steps, args, stream, texts in self.CASES:
            if tuple(steps) not in prepared:
                self.dir = os.path.join(home, "state%d" % len(prepared))
                os.mkdir(self.dir)
                self.prepare(steps)
                prepared[tuple(steps)] = self.dir
            for language, text in texts.items():
                with self.subTest(args=args, language=language):
                    with tempfile.TemporaryDirectory(prefix="brolo-cli-") as scratch:
                        scratch = os.path.join(scratch, "w")
                        shutil.copytree(prepared[tuple(steps)], scratch)
                        result = run("--lang", language, *args, cwd=scratch)
                    said = result.stdout if stream == "out" else result.stderr
                    expected = re.sub(r"\{S:([^}]*)\}", lambda m: shown(m.group(1)), text).replace("{CRC}", crc)
                    expected = expected.replace("{USAGE}", self.SPLIT_USAGE[language])
                    if stream == "out" and args[0] == "info":
                        said = "".join(said.splitlines(True)[:3])
                    elif stream == "out":
                        said = "".join(line for line in said.splitlines(True) if not line.startswith("brolo-cli: ")
                                       or args[0] == "verify" and "CRC-32" in line)
                    self.assertEqual(said, expected)


if __name__ == "__main__":
    program.configure(sys.argv.pop(1), QUIET_ENV)
    BINARY, WINDOWS, PROGRAM = program.BINARY, program.WINDOWS, program.PROGRAM
    unittest.main(verbosity=2)
