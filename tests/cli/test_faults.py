#!/usr/bin/env python3
"""The first promise under the faults that recovery, repair and resumed joins
meet: recovery files of another cut, a header changed so that it still reads,
forged sizes, a resume pointed at a file that is not the set's, and what
killed runs leave. Each case ends in a correct result or a clear refusal,
and no byte of a file that is not the set's own changes."""

import atexit
import fcntl
import functools
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import partset  # noqa: E402
import program  # noqa: E402
from program import shown  # noqa: E402
import workspace  # noqa: E402

QUIET_ENV = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}


def run(*args, cwd=None, env=None):
    return subprocess.run([*program.PROGRAM, *args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120, env=env or QUIET_ENV)


def killed_at(syscall, when, *args, cwd=None, on=None):
    """Runs the program under strace, killed outright at the `when`-th call of
    `syscall` (of those on the file `on`, when given): a kill at an exact step,
    where a timed one would be a guess."""
    command = ["strace", "-f", "-qq", "-o", os.devnull, "-e", "trace=%s" % syscall,
               "-e", "inject=%s:signal=SIGKILL:when=%d" % (syscall, when), *(["-P", on] if on else []),
               *program.PROGRAM, *args]
    return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
                          env=QUIET_ENV)


def stopped_at(syscall, on, *args, cwd=None, when=1):
    """Starts the program under strace, stopped (SIGSTOP) right after its
    `when`-th call of `syscall` on the file `on` (strace counts each thread's
    calls apart): the test changes the files at that exact step, then
    resume(). strace's own log says when it is there; no sleep decides."""
    log = tempfile.NamedTemporaryFile(prefix="brolo-strace-", delete=False)
    log.close()
    command = ["strace", "-f", "-qq", "-o", log.name, "-e", "trace=%s" % syscall,
               "-e", "inject=%s:signal=SIGSTOP:when=%d" % (syscall, when), "-P", on, *program.PROGRAM, *args]
    # LeakSanitizer cannot work under ptrace, and would fail the run at its end.
    tracer = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env={**QUIET_ENV, "ASAN_OPTIONS": "detect_leaks=0"})

    def finish():
        out, err = tracer.communicate(timeout=120)
        os.remove(log.name)
        return subprocess.CompletedProcess(command, tracer.returncode, out, err)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and tracer.poll() is None:
        with open(log.name) as f:
            for line in f:
                if line.rstrip().endswith("--- stopped by SIGSTOP ---"):
                    pid = int(line.split()[0])

                    def resume():
                        os.kill(pid, signal.SIGCONT)
                        return finish()
                    return resume
        time.sleep(0.02)
    done = finish()
    raise AssertionError("never stopped at %s on %s: %s%s" % (syscall, on, done.stdout, done.stderr))


def needs(condition, why):
    """Skips a test where `condition()`, asked when the test runs (the program is known only then), is false."""
    def decorate(test):
        @functools.wraps(test)
        def run_or_skip(self, *args):
            if not condition():
                self.skipTest(why)
            return test(self, *args)
        return run_or_skip
    return decorate


needs_strace = needs(lambda: shutil.which("strace") and not program.WINDOWS,
                     "needs strace and a Linux program to kill at an exact step")
# Another run's lock taken from here is a flock, which Wine's sharing modes do not see.
needs_posix_locks = needs(lambda: not program.WINDOWS, "another run's lock is taken here with flock")


_AS_NOBODY = []


def as_nobody(*args, cwd=None):
    """The program run as another user (root only), from a copy that user can
    reach whatever folder the build is in."""
    if not _AS_NOBODY:
        folder = tempfile.mkdtemp(prefix="brolo-nobody-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        _AS_NOBODY.append(shutil.copy(program.BINARY, folder))
        os.chmod(_AS_NOBODY[0], 0o755)
    return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", _AS_NOBODY[0], *args],
                          cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
                          env=QUIET_ENV)


# Windows files have no owner the layer compares.
needs_root = needs(lambda: not program.WINDOWS and os.geteuid() == 0 and shutil.which("setpriv"),
                   "needs root, to be another user, and files with owners")


def pattern(length, seed):
    return bytes((i * 131 + seed * 7 + (i >> 9) * seed) & 0xFF for i in range(length))


class Workspace(workspace.Workspace):
    PREFIX = "brolo-faults-"

    def state(self, folder=None):
        """Every file below the folder and its bytes."""
        out = {}
        top = folder or self.dir
        for root, _, names in os.walk(top):
            for name in names:
                full = os.path.join(root, name)
                with open(full, "rb") as f:
                    out[os.path.relpath(full, top)] = f.read()
        return out

    def cut(self, data, *options, name="f.bin", size=1000):
        self.write(name, data)
        result = run("split", name, "-s", str(size), "-q", *options, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path(name))

    def set_aside(self, name, names):
        """Moves the named files into a folder of their own, as a copy of an older cut would be kept."""
        os.makedirs(self.path(name), exist_ok=True)
        for entry in names:
            os.rename(self.path(entry), self.path(name, entry))

    def bring_back(self, name):
        for entry in os.listdir(self.path(name)):
            os.replace(self.path(name, entry), self.path(entry))
        os.rmdir(self.path(name))

    def recovery_names(self, base="f.bin"):
        return sorted(e for e in os.listdir(self.dir) if e.startswith(base + ".rec"))


class RecoveryFilesOfAnotherCut(Workspace):
    """Recovery files of an older cut of a file of the same name and length
    beside a newer set (the new set copied over the old folder)."""

    def older_family(self, r):
        self.cut(pattern(9000, 1), "-r", str(r))
        self.set_aside("old", self.recovery_names())
        for n in range(9):
            os.remove(self.path("f.bin.%d" % n))

    def test_an_intact_newer_set_is_good_and_never_changed(self):
        # The newer set with no recovery files, with fewer than the older, and without a CRC of its own.
        cases = [("no recovery files of its own", (), 3, 0),
                 ("fewer recovery files of its own", ("-r", "1"), 3, 0),
                 ("a newer set without a CRC", ("--no-crc",), 2, 1)]
        for what, options, r, verify_status in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    if os.path.isfile(self.path(entry)):
                        os.remove(self.path(entry))
                self.older_family(r)
                new = pattern(9000, 2)
                self.cut(new, *options)
                self.bring_back("old")
                before = self.state()
                first = self.path("f.bin.0")

                verify = run("verify", first)
                self.assertEqual(verify.returncode, verify_status, verify.stdout + verify.stderr)
                repair = run("repair", first)
                self.assertEqual(self.state(), before, "repair changed the newer set")
                self.assertEqual(partset.read_set(first)[1], new)
                if verify_status == 0:
                    self.assertIn("(of another cut of this file)", verify.stdout)
                    self.assertEqual(repair.returncode, 0, repair.stderr)
                    self.assertIn("nothing to repair", repair.stderr)
                else:
                    # Nothing ties a set without a CRC to the files: its parts are named and left alone.
                    self.assertIn("not as the recovery files record: %s" % shown(self.path("f.bin.1")), verify.stdout)
                    self.assertEqual(json.loads(run("verify", first, "--json").stdout)["result"], "unproven")
                    self.assertEqual(repair.returncode, 1)
                    self.assertIn("damaged, or of a newer cut; left as they are", repair.stderr)

    def test_a_damaged_newer_set_is_not_repaired_from_them(self):
        self.older_family(3)
        new = pattern(9000, 2)
        self.cut(new)
        self.bring_back("old")
        damaged = bytearray(self.read("f.bin.4"))
        damaged[10] ^= 1
        self.write("f.bin.4", bytes(damaged))
        before = self.state()
        repair = run("repair", self.path("f.bin.0"))
        self.assertEqual(repair.returncode, 1)
        self.assertIn("the recovery files here are of another cut of this file", repair.stderr)
        self.assertEqual(self.state(), before)

    def test_part_0_lost_and_parts_disagreeing_rebuilds_nothing(self):
        # Without part 0 there is no stored CRC to tell a newer cut from damage:
        # a rebuilt part 0 of the older cut would make the family look proven next time.
        self.older_family(2)
        self.cut(pattern(9000, 2))
        self.bring_back("old")
        os.remove(self.path("f.bin.0"))
        before = self.state()
        repair = run("repair", self.path("f.bin.0"))
        self.assertEqual(repair.returncode, 1)
        self.assertIn("the first part is lost", repair.stderr)
        self.assertEqual(self.state(), before)

    def test_a_newer_cut_that_changed_only_part_0_is_never_rewritten_as_the_older(self):
        # The file edited in its first thousand bytes and cut again: every
        # part but part 0 is the older cut's to the byte. Part 0 then hurt,
        # in its data (the header still reads) or in a marker (it does not):
        # nothing says part 0's data was ever the older cut's.
        old = pattern(9000, 1)
        new = bytearray(old)
        new[500] ^= 0xFF
        for what, hurt in (("a byte of its data", lambda h: h + 300), ("a marker of its header", lambda h: 10)):
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    (shutil.rmtree if os.path.isdir(self.path(entry)) else os.remove)(self.path(entry))
                self.older_family(1)
                self.cut(bytes(new))
                self.bring_back("old")
                first = self.path("f.bin.0")
                part = bytearray(self.read("f.bin.0"))
                header = partset.read_header(bytes(part))["header_length"]
                part[hurt(header)] ^= 0x01
                self.write("f.bin.0", bytes(part))
                if hurt(header) < header:
                    self.assertRaises(partset.SetError, partset.read_header, bytes(part))
                before = self.state()

                verify = run("verify", first, "--json")
                self.assertNotEqual(json.loads(verify.stdout)["result"], "repairable", verify.stdout)
                repair = run("repair", first)
                self.assertEqual(repair.returncode, 1, repair.stdout + repair.stderr)
                self.assertEqual(self.state(), before, "repair wrote the older cut's part 0")
                if hurt(header) < header:
                    self.assertIn("disagree with them in more than that header", repair.stderr)

    def test_the_sets_own_family_wins_over_a_larger_older_one(self):
        self.older_family(3)
        new = pattern(9000, 2)
        self.cut(new, "-r", "1")
        # The older cut's files at numbers the newer one does not use.
        for n in (2, 3):
            os.rename(self.path("old", "f.bin.rec%d" % n), self.path("f.bin.rec%d" % n))
        os.remove(self.path("f.bin.6"))
        repair = run("repair", self.path("f.bin.0"))
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.path("f.bin.0"))[1], new)


class HeaderChangedSoThatItStillReads(Workspace):
    """One byte of part 0's header changed so that it still parses: the set's
    own recovery files prove it damaged."""

    cases = [("a letter of the name", 15, b"g"),
             ("a digit of the length", 26, b"8"),
             ("a digit of the part size", 35, b"2")]

    def test_verify_names_it_join_refuses_and_repair_rebuilds_it(self):
        data = pattern(9000, 3)
        for what, offset, byte in self.cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    (shutil.rmtree if os.path.isdir(self.path(entry)) else os.remove)(self.path(entry))
                self.cut(data, "-r", "2")
                first = self.path("f.bin.0")
                header = bytearray(self.read("f.bin.0"))
                self.assertNotEqual(header[offset:offset + 1], byte)
                header[offset:offset + 1] = byte
                self.write("f.bin.0", bytes(header))
                self.assertIsNotNone(partset.read_header(bytes(header)), "the changed header must still read")

                verify = run("verify", first)
                self.assertEqual(verify.returncode, 1, verify.stderr)
                self.assertIn("damaged: %s" % shown(first), verify.stdout)
                join = run("join", first, "-o", self.path("out"))
                self.assertEqual(join.returncode, 1)
                self.assertIn("its header does not say what the set's recovery files say", join.stderr)
                self.assertFalse(os.path.exists(self.path("out")) and os.listdir(self.path("out")))
                repair = run("repair", first)
                self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
                self.assertEqual(partset.read_set(first)[1], data)


class EveryByteOfTheHeader(Workspace):
    def test_any_one_changed_is_repaired_from_the_recovery_files(self):
        # Two bits of every header byte in turn, the rest of the set intact:
        # a marker, a digit turned into a letter, the name, the CRC field.
        data = pattern(9000, 11)
        self.cut(data, "-r", "1")
        set_files = {e: self.read(e) for e in os.listdir(self.dir)}
        header = partset.read_header(set_files["f.bin.0"])["header_length"]
        refused = []
        for at in range(header):
            for bit in (0x01, 0x20):
                for name, content in set_files.items():
                    self.write(name, content)
                changed = bytearray(set_files["f.bin.0"])
                changed[at] ^= bit
                self.write("f.bin.0", bytes(changed))
                repair = run("repair", self.path("f.bin.0"))
                if repair.returncode != 0 or self.read("f.bin.0") != set_files["f.bin.0"]:
                    refused.append((at, bit, repair.stdout + repair.stderr))
                elif "lost" in repair.stdout + repair.stderr:
                    refused.append((at, bit, "said lost: " + repair.stdout + repair.stderr))
        self.assertEqual(refused, [])


class ForgedSizes(Workspace):
    def test_recovery_files_claiming_sizes_no_part_has_are_never_read(self):
        # Part 0 lost; two sparse recovery files whose trailers claim 1 TiB pieces.
        self.cut(pattern(9000, 4), "-r", "2")
        os.remove(self.path("f.bin.0"))
        sys.path.insert(0, os.path.join(HERE, "..", "tools"))
        import recovery
        trailer, _ = recovery.read_trailer(self.read("f.bin.rec1"))
        piece_size = (1 << 40) + 48
        for number in (1, 2):
            forged = recovery.trailer(2, 0, number - 1, 2, (1 << 40) + 1, 1 << 40, piece_size, 0,
                                      trailer["name_bytes"], [0, 0], version=1)
            with open(self.path("f.bin.rec%d" % number), "wb") as f:
                f.truncate(piece_size)
                f.seek(piece_size)
                f.write(forged)
        before = {e: os.path.getsize(self.path(e)) for e in os.listdir(self.dir)}
        for command in ("verify", "repair"):
            with self.subTest(command):
                result = run(command, self.path("f.bin.0"))
                self.assertEqual(result.returncode, 1)
                if command == "repair":
                    self.assertIn("recovery file not used: %s" % shown(self.path("f.bin.rec1")), result.stdout)
                self.assertEqual({e: os.path.getsize(self.path(e)) for e in os.listdir(self.dir)}, before)


    def test_a_forged_file_with_no_part_there_is_judged_at_once_in_bounded_memory(self):
        # 200 parts of 128 GiB claimed, none of them here: one piece cannot
        # stand in for them, whatever its table (1.6 GB of it) would say.
        import recovery
        part_size, count = 128 << 30, 200
        piece_size = part_size + 48
        table = (count + 1) * 4 * -(-piece_size // recovery.block_size(part_size))
        forged = recovery.trailer(1, 0, 0, count, part_size * count, part_size, piece_size, 0, b"g.bin", [0] * count,
                                  block=recovery.block_size(part_size), table_crc=0)
        with open(self.path("g.bin.rec1"), "wb") as f:
            f.truncate(piece_size + table)
            f.seek(piece_size + table)
            f.write(forged)
        before = {e: os.path.getsize(self.path(e)) for e in os.listdir(self.dir)}
        for command in ("verify", "repair"):
            with self.subTest(command):
                result = limited(command, self.path("g.bin.0"))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("200 parts lost or damaged, more than the recovery files can rebuild", result.stderr)
                self.assertEqual({e: os.path.getsize(self.path(e)) for e in os.listdir(self.dir)}, before)

    def test_a_block_size_other_than_the_part_size_gives_is_not_trusted(self):
        # 512-byte blocks for 1 MiB parts: a table 128 times the size a cut writes.
        import recovery
        self.cut(pattern(3 << 20, 6), "-r", "1", size=1 << 20)
        data = self.read("f.bin.rec1")
        trailer, size = recovery.read_trailer(data)
        self.assertEqual(trailer["block_size"], 16384)
        blocks = -(-trailer["piece_size"] // 512)
        forged = recovery.trailer(1, 0, 0, 3, trailer["length"], trailer["part_size"], trailer["piece_size"],
                                  trailer["piece_crc"], trailer["name_bytes"], trailer["part_crcs"], block=512,
                                  table_crc=0)
        self.write("f.bin.rec1", data[:trailer["piece_size"]] + bytes(4 * 4 * blocks) + forged)
        damaged = bytearray(self.read("f.bin.1"))
        damaged[5] ^= 1
        self.write("f.bin.1", bytes(damaged))
        before = self.state()
        repair = run("repair", self.path("f.bin.0"))
        self.assertEqual(repair.returncode, 1, repair.stdout + repair.stderr)
        self.assertIn("recovery file not used: %s" % shown(self.path("f.bin.rec1")), repair.stdout)
        self.assertEqual(self.state(), before)


def limited(*args):
    """The program with its address space bounded, so that what a file claims
    cannot make it take memory without end (not under AddressSanitizer, whose
    shadow memory alone is larger, nor under Wine, which maps more itself)."""
    import resource

    def bound():
        if not program.sanitized() and not program.WINDOWS:
            resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
    return subprocess.run([*program.PROGRAM, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=300, env=QUIET_ENV, preexec_fn=bound)


class ResumeOnlyFromTheSetsOwnBeginning(Workspace):
    """`join --resume` goes on only in a file that holds the set's beginning
    and is the user's own, with no other name; anything else is refused
    before a byte of it changes."""

    def setUp(self):
        super().setUp()
        self.data = pattern(6000, 6)
        self.cut(self.data)
        os.mkdir(self.path("out"))
        self.first = self.path("f.bin.0")
        self.target = self.path("out", "f.bin")
        self.partial = self.target + ".brolo-partial"

    def place(self, path, data):
        with open(path, "wb") as f:
            f.write(data)

    def test_files_that_are_not_the_sets_beginning_are_never_appended_to(self):
        elsewhere = self.path("elsewhere.bin")
        cases = [  # what stands there, how it is made, and the words of the refusal
            ("an unrelated shorter file at the name", self.target, lambda p: self.place(p, b"my notes" * 100),
             "its beginning is not this set's"),
            ("an unrelated partial file", self.partial, lambda p: self.place(p, b"my notes" * 100),
             "its beginning is not this set's"),
            ("the set's beginning with a second name elsewhere", self.target,
             lambda p: (self.place(elsewhere, self.data[:2500]), os.link(elsewhere, p)), "hard link"),
            ("a partial file with a second name elsewhere", self.partial,
             lambda p: (self.place(elsewhere, self.data[:2500]), os.link(elsewhere, p)), "hard link"),
        ]
        for what, path, make, words in cases:
            with self.subTest(what):
                for entry in (self.target, self.partial, elsewhere):
                    if os.path.lexists(entry):
                        os.remove(entry)
                make(path)
                before = self.state()
                result = run("join", self.first, "-o", self.path("out"), "--resume")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(words, result.stderr)
                self.assertIn("nothing was changed", result.stderr)
                self.assertEqual(self.state(), before)

    def test_a_plain_join_never_removes_a_partial_file_that_is_not_its_own(self):
        cases = [
            # A user's file that an older resume renamed and appended set bytes to.
            ("the set's bytes after a file of the user's", b"my own file" * 30 + self.data[:1500]),
            # The whole set and more: longer than any join of it leaves.
            ("the set's bytes and more", self.data + b"and a note of mine"),
        ]
        for what, mine in cases:
            with self.subTest(what):
                self.place(self.partial, mine)
                result = run("join", self.first, "-o", self.path("out"))
                self.assertEqual(result.returncode, 1)
                self.assertIn("%s: is there, and its beginning is not this set's" % shown(self.partial), result.stderr)
                with open(self.partial, "rb") as f:
                    self.assertEqual(f.read(), mine)
                self.assertFalse(os.path.exists(self.target))

    @needs_strace
    def test_a_join_killed_mid_copy_is_gone_on_from_or_redone(self):
        for then in ("--resume", "plain"):
            with self.subTest(then):
                for entry in os.listdir(self.path("out")):
                    os.remove(self.path("out", entry))
                killed = killed_at("write", 3, "join", self.first, "-o", self.path("out"), on=self.partial)
                self.assertLess(killed.returncode, 0, killed.stderr)
                self.assertTrue(os.path.exists(self.partial))
                again = run("join", self.first, "-o", self.path("out"), *((then,) if then != "plain" else ()))
                self.assertEqual(again.returncode, 0, again.stderr)
                with open(self.target, "rb") as f:
                    self.assertEqual(f.read(), self.data)
                self.assertEqual(os.listdir(self.path("out")), ["f.bin"])

    @needs_root
    def test_another_users_partial_file_is_named_and_left(self):
        # A shared folder, sticky and not.
        for mode in (0o1777, 0o777):
            with self.subTest(oct(mode)):
                for entry in os.listdir(self.path("out")):
                    os.remove(self.path("out", entry))
                os.chmod(self.path("out"), mode)
                self.place(self.partial, self.data[:1200])
                os.chown(self.partial, 65534, 65534)
                for args in ((), ("--resume",)):
                    result = run("join", self.first, "-o", self.path("out"), *args)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("another user", result.stderr)
                    self.assertNotIn("another join is writing it", result.stderr)
                    self.assertEqual(os.stat(self.partial).st_uid, 65534)
                    self.assertEqual(os.path.getsize(self.partial), 1200)

    @needs_root
    def test_a_partial_file_the_user_may_not_write_says_so(self):
        for entry in os.listdir(self.dir):
            full = self.path(entry)
            os.chown(full, 65534, 65534)
        os.chown(self.dir, 65534, 65534)
        self.place(self.partial, self.data[:1200])
        os.chown(self.partial, 65534, 65534)
        os.chmod(self.partial, 0o444)
        result = as_nobody("join", self.first, "-o", self.path("out"), "--resume")
        self.assertEqual(result.returncode, 1)
        self.assertIn("%s: cannot write: Permission denied" % self.partial, result.stderr)
        self.assertEqual(os.path.getsize(self.partial), 1200)


class KilledCuts(Workspace):
    """A cut killed at any step leaves nothing that a later cut of the same
    file does not recognise as its own and clear; nothing foreign is touched,
    and no probe of the folder stays."""

    def expect_only_the_set(self, data, r):
        names = sorted(os.listdir(self.dir))
        parts = ["f.bin.%d" % n for n in range(9)]
        recs = ["f.bin.rec%d" % n for n in range(1, r + 1)]
        self.assertEqual(names, sorted(["f.bin"] + parts + recs))
        self.assertEqual(partset.read_set(self.path("f.bin.0"))[1], data)

    @needs_strace
    def test_a_later_cut_clears_what_a_killed_one_left(self):
        data = pattern(9000, 9)
        for options, r in (((), 0), (("-r", "2"), 2)):
            for when in (1, 2, 3, 5, 9, 14):
                with self.subTest(options=options, when=when):
                    for entry in os.listdir(self.dir):
                        os.remove(self.path(entry))
                    self.write("f.bin", data)
                    killed = killed_at("write", when, "split", "f.bin", "-s", "1000", "-q", *options, cwd=self.dir)
                    if killed.returncode == 0:
                        continue  # the cut had fewer writes than that
                    again = run("split", "f.bin", "-s", "1000", "-q", *options, cwd=self.dir)
                    self.assertEqual(again.returncode, 0, again.stderr)
                    self.expect_only_the_set(data, r)

    @needs_strace
    def test_a_file_the_killed_cut_never_made_is_not_touched(self):
        data = pattern(9000, 9)
        self.write("f.bin", data)
        killed = killed_at("write", 3, "split", "f.bin", "-s", "1000", "-q", cwd=self.dir)
        self.assertLess(killed.returncode, 0)
        self.write("f.bin.7", b"a file of the user's")
        before = self.read("f.bin.7")
        again = run("split", "f.bin", "-s", "1000", cwd=self.dir)
        self.assertEqual(again.returncode, 1)
        self.assertIn("f.bin.7: not a part of an earlier cut of this file", again.stderr)
        self.assertEqual(self.read("f.bin.7"), before)

    @needs_strace
    def test_a_part_the_user_put_in_place_of_a_made_one_is_not_cleared(self):
        # The killed cut made and noted f.bin.0; the user then put a file of
        # their own at that name: same name, another file, never removed.
        data = pattern(9000, 9)
        self.write("f.bin", data)
        # Killed at its first write into part 1: part 0 made and noted.
        killed = killed_at("write", 1, "split", "f.bin", "-s", "1000", "-q", cwd=self.dir, on=self.path("f.bin.1"))
        self.assertLess(killed.returncode, 0)
        self.assertIn("f.bin.0", os.listdir(self.dir))
        # Made before the old one goes, so it cannot be given the old one's inode number.
        self.write("mine", b"a file of the user's")
        os.replace(self.path("mine"), self.path("f.bin.0"))
        again = run("split", "f.bin", "-s", "1000", cwd=self.dir)
        self.assertEqual(again.returncode, 1)
        self.assertIn("f.bin.0: not a part of an earlier cut of this file", again.stderr)
        self.assertEqual(self.read("f.bin.0"), b"a file of the user's")

    @needs_strace
    def test_a_marker_that_is_not_the_users_alone_is_not_obeyed(self):
        # A killed cut's marker with a second name (or, as root, another
        # owner): what it lists is not removed on its word.
        data = pattern(9000, 9)
        cases = [("a second name", lambda: os.link(self.path("f.bin.brolo-cut"), self.path("elsewhere")))]
        if not program.WINDOWS and os.geteuid() == 0:
            cases.append(("another owner", lambda: os.chown(self.path("f.bin.brolo-cut"), 65534, 65534)))
        for what, change in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                self.write("f.bin", data)
                killed = killed_at("write", 1, "split", "f.bin", "-s", "1000", "-q", cwd=self.dir,
                                   on=self.path("f.bin.1"))
                self.assertLess(killed.returncode, 0)
                change()
                before = self.state()
                again = run("split", "f.bin", "-s", "1000", cwd=self.dir)
                self.assertEqual(again.returncode, 1)
                self.assertIn("f.bin.brolo-cut: not a part of an earlier cut of this file", again.stderr)
                self.assertEqual(self.state(), before)

    @needs_posix_locks
    def test_a_cut_running_meanwhile_is_waited_for_not_cleared(self):
        data = pattern(9000, 9)
        self.write("f.bin", data)
        with open(self.path("f.bin.brolo-cut"), "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            busy = run("split", "f.bin", "-s", "1000", cwd=self.dir)
        self.assertEqual(busy.returncode, 1)
        self.assertIn("another cut of this file into the same folder is running", busy.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["f.bin", "f.bin.brolo-cut"])


def change_keeping_low_crc_bits(data, at, over):
    """`data` with bytes at `at` changed so that the CRC-32 of `over(data)`
    changes in bit 16 alone: the low 16 bits stay, and so does the sign the
    header's stored magnitude depends on. Damage that a check of half the CRC
    would miss. (A CRC changes linearly with the bits: solved, not searched.)"""
    import zlib
    base = zlib.crc32(over(data))
    rows = []  # (effect on the CRC, the bits flipped for it)
    for bit in range(32):
        changed = bytearray(data)
        changed[at + bit // 8] ^= 1 << (bit % 8)
        rows.append((zlib.crc32(over(bytes(changed))) ^ base, 1 << bit))
    want, flips = 1 << 16, 0
    for column in range(32):
        pivot = next((r for r in rows if r[0] >> column & 1), None)
        if pivot is None:
            continue
        rows.remove(pivot)
        rows = [(e ^ pivot[0], f ^ pivot[1]) if e >> column & 1 else (e, f) for e, f in rows]
        if want >> column & 1:
            want ^= pivot[0]
            flips ^= pivot[1]
    assert want == 0, "no such change"
    changed = bytearray(data)
    for bit in range(32):
        if flips >> bit & 1:
            changed[at + bit // 8] ^= 1 << (bit % 8)
    assert zlib.crc32(over(bytes(changed))) == base ^ (1 << 16)
    return bytes(changed)


class EveryBitOfTheCrc(Workspace):
    def test_damage_the_low_half_of_a_crc_misses_is_found(self):
        data = pattern(9000, 10)
        self.cut(data, "-r", "1")
        parts = [self.read("f.bin.%d" % n) for n in range(9)]
        header = partset.read_header(parts[0])["header_length"]
        damaged = "damaged: %s" % shown(self.path("f.bin.3"))
        mismatch = "does not match the set's CRC"
        cases = [  # what keeps its low half
            # The whole data's CRC, which join compares with the header's stored magnitude.
            ("the set's CRC", lambda part: b"".join(parts[:3] + [part] + parts[4:])[header:]),
            # The part's own CRC, which verify compares with the recovery files' record.
            ("the part's CRC", lambda part: part),
        ]
        for what, over in cases:
            with self.subTest(what):
                self.write("f.bin.3", change_keeping_low_crc_bits(parts[3], 100, over))
                verify = run("verify", self.path("f.bin.0"))
                self.assertEqual(verify.returncode, 1, verify.stdout + verify.stderr)
                self.assertIn(damaged, verify.stdout)
                join = run("join", self.path("f.bin.0"), "-o", self.path("out"), "-f")
                self.assertEqual(join.returncode, 1, join.stderr)
                self.assertIn(mismatch, join.stderr)
                self.write("f.bin.3", parts[3])


class RepairLeftoversAndLocks(Workspace):
    def setUp(self):
        super().setUp()
        self.data = pattern(9000, 8)
        self.cut(self.data, "-r", "2")
        self.first = self.path("f.bin.0")

    @needs_strace
    def test_a_repair_killed_while_it_mends_a_part_in_place_leaves_it_no_worse(self):
        # Two blocks of 512 bytes of one part damaged: killed between the two
        # writes into it, the part holds one block mended and one not.
        part = self.path("f.bin.5")
        damaged = bytearray(self.read("f.bin.5"))
        damaged[100] ^= 1
        damaged[700] ^= 1
        self.write("f.bin.5", bytes(damaged))
        killed = killed_at("pwrite64", 2, "repair", self.first, on=part)
        self.assertLess(killed.returncode, 0, killed.stderr)
        halfway = self.read("f.bin.5")
        self.assertNotEqual(halfway, bytes(damaged), "the kill came after the first block was written")
        verify = run("verify", self.first)
        self.assertIn("damaged: %s, bytes 512-999 (its data does not match its CRC)" % shown(part), verify.stdout)
        repair = run("repair", self.first)
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        self.assertEqual([e for e in os.listdir(self.dir) if "brolo" in e], [])

    @needs_strace
    def test_a_killed_repair_leaves_nothing_a_later_one_does_not_clear(self):
        os.remove(self.path("f.bin.3"))
        # Cut short: rebuilt whole, and replaced by a rename.
        self.write("f.bin.5", self.read("f.bin.5")[:-1])
        killed = killed_at("renameat2", 1, "repair", self.first)
        self.assertLess(killed.returncode, 0, killed.stderr)
        self.assertIn("f.bin.brolo-lock", os.listdir(self.dir), "the kill came before the end")
        repair = run("repair", self.first)
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        self.assertEqual([e for e in os.listdir(self.dir) if "brolo" in e], [])

    @needs_posix_locks
    def test_a_second_repair_at_once_says_the_set_is_being_repaired(self):
        os.remove(self.path("f.bin.3"))
        with open(self.path("f.bin.brolo-lock"), "wb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            before = self.state()
            busy = run("repair", self.first)
            self.assertEqual(self.state(), before)
        self.assertEqual(busy.returncode, 1)
        self.assertEqual(busy.stderr, "brolo-cli: %s: another repair is working on this set; try again when it has "
                                      "finished\n" % shown(self.first))
        self.assertEqual(run("repair", self.first).returncode, 0)

    @needs_strace
    def test_the_lock_of_one_set_is_never_a_rebuilt_part_of_another(self):
        # Sets "f.bin" and "f.bin.0" side by side, both being repaired: the
        # second's lock must not be the first's rebuilt part 0.
        other = pattern(5000, 12)
        os.makedirs(self.path("elsewhere"))
        with open(self.path("elsewhere", "f.bin.0"), "wb") as f:
            f.write(other)
        result = run("split", self.path("elsewhere", "f.bin.0"), "-s", "1000", "-q", "-r", "1", "-o", self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path("f.bin.0.3"))
        self.write("f.bin.0", self.read("f.bin.0")[:-1])
        resume = stopped_at("fsync", self.path("f.bin.0.brolo-repair"), "repair", self.first)
        second = run("repair", self.path("f.bin.0.0"))
        first = resume()
        self.assertEqual((first.returncode, second.returncode), (0, 0), first.stderr + second.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        self.assertEqual(partset.read_set(self.path("f.bin.0.0"))[1], other)

    def test_a_name_near_the_limit_is_cut_repaired_and_joined(self):
        name = "n" * 250  # its parts' names fit; the files a run keeps beside them must too
        data = pattern(3000, 5)
        self.cut(data, "-r", "1", name=name)
        os.remove(self.path(name + ".1"))
        repair = run("repair", self.path(name + ".0"))
        self.assertEqual(repair.returncode, 0, repair.stderr)
        join = run("join", self.path(name + ".0"), "-o", self.path("out"))
        self.assertEqual(join.returncode, 0, join.stderr)
        with open(self.path("out", name), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_rebuilt_parts_have_the_mode_of_the_others(self):
        mode = stat.S_IMODE(os.stat(self.path("f.bin.2")).st_mode)
        os.remove(self.path("f.bin.2"))
        self.assertEqual(run("repair", self.first).returncode, 0)
        self.assertEqual(stat.S_IMODE(os.stat(self.path("f.bin.2")).st_mode), mode)


class APartReplacedDuringTheRepair(Workspace):
    """A file the user puts at a part's name while the repair works is never
    replaced, and the repair says it did not finish; success is said only of
    the files as they then lie."""

    def setUp(self):
        super().setUp()
        self.data = pattern(9000, 10)
        self.cut(self.data, "-r", "2")
        self.first = self.path("f.bin.0")
        self.good = self.read("f.bin.4")

    def damage(self):
        damaged = bytearray(self.good)
        damaged[300] ^= 1
        self.write("f.bin.4", bytes(damaged))
        return bytes(damaged)

    @needs_strace
    def test_the_file_put_there_stays_and_the_run_fails(self):
        cases = [
            # how the part is mended, the file the run is stopped at a flush of, whether the rebuilt part is kept
            ("a whole copy, the part having a second name", "f.bin.4.brolo-repair", True),
            ("in place, the part being the user's alone", "f.bin.4", False),
            ("rebuilt whole, the part being cut short", "f.bin.4.brolo-repair", True),
        ]
        for what, stop_on, kept in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    if not entry.startswith("f.bin.") or "brolo" in entry:
                        os.remove(self.path(entry))
                if what.startswith("a whole copy"):
                    self.damage()
                    os.link(self.path("f.bin.4"), self.path("second-name"))
                elif what.startswith("in place"):
                    self.damage()
                else:
                    self.write("f.bin.4", self.good[:-1])
                resume = stopped_at("fsync", self.path(stop_on), "repair", self.first)
                self.write("mine", b"the user's own file\n")
                os.replace(self.path("mine"), self.path("f.bin.4"))
                repair = resume()
                self.assertEqual(repair.returncode, 1, repair.stdout + repair.stderr)
                self.assertEqual(self.read("f.bin.4"), b"the user's own file\n")
                self.assertIn("changed while it was being repaired (another file took its name, or it was written "
                              "meanwhile)", repair.stderr)
                self.assertNotIn("rebuilt: ", repair.stdout)
                if kept:
                    self.assertIn("the rebuilt part is kept as %s" % self.path("f.bin.4.brolo-repair"), repair.stderr)
                    self.assertEqual(self.read("f.bin.4.brolo-repair"), self.good)
                self.write("f.bin.4", self.good)

    @needs_strace
    def test_a_file_put_there_between_the_last_look_and_the_opening_is_not_written_into(self):
        # Stopped right after the mend's last look at the part's name (the
        # third look at it on the repair's own thread: measured, opened for
        # the rebuild, looked at before it is opened for writing), another
        # file takes the name: what is opened is checked to be the file
        # judged, and nothing is written into the other one.
        self.damage()
        resume = stopped_at("newfstatat", self.path("f.bin.4"), "repair", self.first, when=3)
        self.write("mine", b"the user's own file\n")
        os.replace(self.path("mine"), self.path("f.bin.4"))
        repair = resume()
        self.assertEqual(repair.returncode, 1, repair.stdout + repair.stderr)
        self.assertIn("changed while it was being repaired", repair.stderr)
        self.assertEqual(self.read("f.bin.4"), b"the user's own file\n")

    @needs_strace
    def test_a_block_changed_after_it_was_judged_is_never_copied_into_the_mended_part(self):
        # A part with a second name is mended through a copy of its other
        # blocks: one of them rewritten in place after the part was judged
        # makes the copy fail its check. Stopped as the copy opens it: the
        # second opening by the repair's own thread, after the rebuild's (the
        # judgement reads it on a reader thread of its own).
        self.damage()
        os.link(self.path("f.bin.4"), self.path("second-name"))
        resume = stopped_at("openat", self.path("f.bin.4"), "repair", self.first, when=2)
        with open(self.path("f.bin.4"), "r+b") as f:
            f.seek(700)
            byte = f.read(1)
            f.seek(700)
            f.write(bytes([byte[0] ^ 4]))
        theirs = self.read("f.bin.4")
        repair = resume()
        self.assertEqual(repair.returncode, 1, repair.stdout + repair.stderr)
        self.assertIn("changed while it was being repaired (another file took its name, or it was written meanwhile)",
                      repair.stderr)
        self.assertEqual(self.read("f.bin.4"), theirs)
        self.assertEqual(self.read("second-name"), theirs)


# Windows keeps no permission bits a repair could widen.
needs_posix_modes = needs(lambda: not program.WINDOWS, "needs files with POSIX permissions")


class ATemporaryFileTakenOver(Workspace):
    """A new file waits under a name of its own until it is whole: whatever
    takes that name meanwhile is someone else's, and is neither given the
    final name nor removed."""

    @needs_strace
    def test_it_is_left_where_it_stands_and_the_run_fails(self):
        cases = [
            # what is run, the name of ours the run is stopped at a flush of, the final name, the exit status
            # (the repair's parts are whole: only the recovery file is not made again)
            ("protect", "f.bin.rec1.brolo-protect", "f.bin.rec1", 1),
            ("repair remaking a damaged recovery file", "f.bin.rec1.brolo-repair", "f.bin.rec1", 0),
            ("repair rebuilding a part cut short", "f.bin.4.brolo-repair", "f.bin.4", 1),
            ("join replacing the file at its name", "f.bin.brolo-partial", "f.bin", 1),
        ]
        data = pattern(9000, 12)
        for what, ours, final, status in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                if what == "protect":
                    self.cut(data)
                    args = ("protect", self.path("f.bin.0"), "-r", "1")
                    before = None
                elif what.startswith("join"):
                    self.cut(data)
                    before = b"the user's file, to be replaced\n"
                    self.write(final, before)
                    args = ("join", self.path("f.bin.0"), "-f")
                else:
                    self.cut(data, "-r", "1")
                    damaged = bytearray(self.read(final))
                    if final.endswith(".rec1"):
                        damaged[100] ^= 1
                    else:
                        del damaged[-1]
                    self.write(final, bytes(damaged))
                    args = ("repair", self.path("f.bin.0"))
                    before = bytes(damaged)
                resume = stopped_at("fsync", self.path(ours), *args)
                os.rename(self.path(ours), self.path("aside"))
                self.write(ours, b"someone else's file\n")
                done = resume()
                self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                self.assertIn(self.path(final), done.stderr)
                self.assertEqual(self.read(ours), b"someone else's file\n")
                if before is None:
                    self.assertFalse(os.path.exists(self.path(final)))
                else:
                    self.assertEqual(self.read(final), before)


class WhatARepairMakesIsNoEasierToReach(Workspace):
    """Rebuilt parts, mended copies and recovery files are never readable by
    more than the set's own files, a mended copy keeps its owner where the
    user may give it, and a read-only part of the user's own is mended."""

    def setUp(self):
        super().setUp()
        self.data = pattern(9000, 9)
        self.cut(self.data, "-r", "2")
        self.first = self.path("f.bin.0")

    def mode(self, name):
        return stat.S_IMODE(os.stat(self.path(name)).st_mode)

    def damage(self, name):
        damaged = bytearray(self.read(name))
        damaged[300] ^= 1
        self.write(name, bytes(damaged))

    def private(self, owner=None):
        for entry in os.listdir(self.dir):
            os.chmod(self.path(entry), 0o600)
            if owner is not None:
                os.chown(self.path(entry), owner, owner)

    @needs_posix_modes
    def test_a_private_set_stays_private(self):
        self.private()
        os.remove(self.path("f.bin.2"))       # rebuilt whole
        self.damage("f.bin.4")                # mended through a copy: it has a second name
        os.link(self.path("f.bin.4"), self.path("second-name"))
        repair = run("repair", self.first)
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        for name in ("f.bin.2", "f.bin.4"):
            with self.subTest(name):
                self.assertEqual(self.mode(name), 0o600)
        self.assertNotEqual(self.read("second-name"), self.read("f.bin.4"), "the other name keeps its own file")
        for name in self.recovery_names():
            os.remove(self.path(name))
        protect = run("protect", self.first, "-r", "2")
        self.assertEqual(protect.returncode, 0, protect.stdout + protect.stderr)
        self.assertEqual({name: self.mode(name) for name in self.recovery_names()},
                         {"f.bin.rec1": 0o600, "f.bin.rec2": 0o600})

    @needs_root
    def test_another_users_part_mended_by_copy_keeps_its_owner_and_mode(self):
        self.private()
        self.damage("f.bin.4")
        os.chown(self.path("f.bin.4"), 65534, 65534)
        repair = run("repair", self.first)
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        status = os.stat(self.path("f.bin.4"))
        self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (65534, 65534, 0o600))

    @needs_root
    def test_a_read_only_part_of_the_users_own_is_mended_and_stays_read_only(self):
        os.chown(self.dir, 65534, 65534)
        for entry in os.listdir(self.dir):
            os.chown(self.path(entry), 65534, 65534)
        self.damage("f.bin.4")
        os.chmod(self.path("f.bin.4"), 0o444)
        repair = as_nobody("repair", self.first)
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        self.assertEqual(self.mode("f.bin.4"), 0o444)
        verify = as_nobody("verify", self.first)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

    @needs_root
    def test_a_part_that_becomes_the_users_own_is_named(self):
        # The folder is this user's, the damaged part another's: mended as a
        # copy this user cannot give away, and the run says whose it now is.
        os.chown(self.dir, 65534, 65534)
        for entry in os.listdir(self.dir):
            if entry != "f.bin.4":
                os.chown(self.path(entry), 65534, 65534)
        self.damage("f.bin.4")
        repair = as_nobody("repair", self.first)
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(partset.read_set(self.first)[1], self.data)
        self.assertEqual(os.stat(self.path("f.bin.4")).st_uid, 65534)
        self.assertIn("now yours: %s" % self.path("f.bin.4"), repair.stdout)


if __name__ == "__main__":
    program.configure(sys.argv.pop(1), QUIET_ENV)
    unittest.main(verbosity=2)
