#!/usr/bin/env python3
"""brolo-cli run as a user runs it: real files, exit codes, output, and what is
left on disk. Sets it writes are read back by the independent format reader."""

import json
import os
import pty
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import partset  # noqa: E402

BINARY = None


def run(*args, cwd=None, stdin=subprocess.DEVNULL):
    return subprocess.run([BINARY, *args], cwd=cwd, stdin=stdin, capture_output=True, text=True, timeout=300)


class Workspace(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="brolo-cli-")
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, *names):
        return os.path.join(self.dir, *names)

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

    def test_refusals_exit_one_with_the_message_in_the_chosen_language(self):
        self.make("small", 1000)
        cases = [
            (["split", self.path("none")], "Archivo NO existe!"),
            (["split", self.path("small"), "--size", "1000"], "El archivo es mas pequeño que el tamaño del corte."),
            (["split", self.path("small"), "--size", "1"], "Si usamos ese tamaño saldran 1,000 o mas partes..."),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run("--lang", "castellano", *args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(self.listing(), ["small"])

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

    def test_progress_on_a_terminal(self):
        with open(self.path("big.bin"), "wb") as f:
            f.truncate(600 * 1048576)
        pid, fd = pty.fork()
        if pid == 0:
            os.execv(BINARY, [BINARY, "split", self.path("big.bin"), "--size", "10M"])
        output = b""
        while True:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        _, status = os.waitpid(pid, 0)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, output)
        self.assertIn(b"%", output)
        self.assertIn(b"MB/s", output)
        self.assertIn(b"left", output)

    def test_ctrl_c_stops_cleanly_with_130_and_leaves_the_parts(self):
        with open(self.path("huge.bin"), "wb") as f:
            f.truncate(3 * 1024 * 1048576)
        proc = subprocess.Popen([BINARY, "split", self.path("huge.bin"), "--size", "10M"],
                                stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 60
        while not os.path.exists(self.path("huge.bin.1")) and time.time() < deadline:
            time.sleep(0.001)
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=60)
        if proc.returncode == 0:
            self.skipTest("the cut finished before the interrupt arrived")
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn("User canceled the operation...", err)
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
        result = run("join", self.path("d.bin.0"), "--out", self.path("no-such-folder"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("Can't write in that path", result.stderr)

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
        proc = subprocess.Popen([BINARY, "join", self.path("m.bin.0")], stdin=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        # The target appears once the parts were scanned; part 1 is taken away then.
        deadline = time.time() + 60
        while not os.path.exists(self.path("m.bin")) and time.time() < deadline:
            time.sleep(0.001)
        os.rename(self.path("m.bin.1"), self.path("away"))
        _, err = proc.communicate(timeout=120)
        if proc.returncode == 0:
            self.skipTest("the copy reached part 1 before it was taken away")
        self.assertEqual(proc.returncode, 1, err)
        self.assertIn("The part [%s] is missing; the join stopped." % self.path("m.bin.1"), err)

    def test_damaged_data_fails_the_crc_and_keeps_everything(self):
        self.cut()
        part = bytearray(self.read("d.bin.1"))
        part[10] ^= 0xFF
        with open(self.path("d.bin.1"), "wb") as f:
            f.write(part)
        result = run("join", self.path("d.bin.0"), "--delete-parts")
        self.assertEqual(result.returncode, 1)
        self.assertIn("New file CRC is not the same as the original!", result.stderr)
        self.assertEqual(self.listing(), ["d.bin", "d.bin.0", "d.bin.1", "d.bin.2"])
        self.assertEqual(run("join", self.path("d.bin.0"), "--no-crc-check", "--force").returncode, 0)


class InfoAndVerify(Workspace):
    def test_info_json_describes_header_and_parts(self):
        data = self.make("i.bin", 2500)
        run("split", self.path("i.bin"), "--size", "1000")
        os.remove(self.path("i.bin.1"))
        result = run("info", self.path("i.bin.0"), "--json")
        self.assertEqual(result.returncode, 0, result.stderr)
        info = json.loads(result.stdout)
        self.assertEqual(info["name"], "i.bin")
        self.assertEqual(info["length"], 2500)
        self.assertEqual(info["partSize"], 1000)
        self.assertEqual(info["crc"], partset.crc_field(data))
        self.assertEqual(info["headerLength"], 29 + 5 + 4 + 4)
        self.assertEqual(info["partCount"], 3)
        self.assertFalse(info["complete"])
        self.assertEqual([p["state"] for p in info["parts"]], ["present", "missing", "present"])
        self.assertEqual([p["expectedSize"] for p in info["parts"]], [1042, 1000, 500])

        text = run("info", self.path("i.bin.0")).stdout
        self.assertIn("crc:           %d" % partset.crc_field(data), text)
        self.assertIn("missing    " + self.path("i.bin.1"), text)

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
            "missing: " + self.path("v.bin.1"),
            "wrong size: %s has 1001 bytes, 1000 expected" % self.path("v.bin.3"),
            "The set is incomplete: 2 of its parts must be sent again.",
        ])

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
        self.assertIn("does not match the CRC", result.stdout)
        self.assertEqual(self.listing(), before)

    def test_not_a_set(self):
        with open(self.path("x.0"), "wb") as f:
            f.write(b"hello")
        for cmd in ("info", "verify", "join"):
            with self.subTest(cmd=cmd):
                result = run(cmd, self.path("x.0"))
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.strip())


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


if __name__ == "__main__":
    BINARY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
