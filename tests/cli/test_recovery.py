#!/usr/bin/env python3
"""Recovery files and resumed joins through brolo-cli, on real files: the
worked example of docs/recovery-format.md byte for byte, the files read and
used by the independent implementation, and what the tool says and leaves."""

import json
import os
import random
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import partset  # noqa: E402
import program  # noqa: E402
import recovery  # noqa: E402
from program import shown  # noqa: E402
import workspace  # noqa: E402

QUIET_ENV = {k: v for k, v in os.environ.items() if k not in ("LANG", "LANGUAGE") and not k.startswith("LC_")}
DOC = os.path.join(HERE, "..", "..", "docs", "recovery-format.md")


def run(*args, cwd=None, stdin=subprocess.DEVNULL):
    return subprocess.run([*program.PROGRAM, *args], cwd=cwd, stdin=stdin, capture_output=True, text=True, timeout=300,
                          env=QUIET_ENV)


def pattern(length, seed):
    return bytes((i * 131 + seed + (i >> 9)) & 0xFF for i in range(length))


class Workspace(workspace.Workspace):
    PREFIX = "brolo-rec-"

    def parts(self, name, count):
        return [self.read("%s.%d" % (name, n)) for n in range(count)]

    def recovery_files(self, name):
        found = {}
        for entry in os.listdir(self.dir):
            match = re.fullmatch(re.escape(name) + r"\.rec([1-9]\d*)", entry)
            if match:
                found[int(match.group(1))] = self.read(entry)
        return found

    def state(self):
        """Every file and its bytes: what a refusal must leave as it was."""
        return {name: self.read(name) for name in sorted(os.listdir(self.dir))}


def hex_block(text, after):
    """The bytes of the first ```text block after the line that contains `after`: leading hex pairs of each line."""
    start = text.index(after)
    block = re.search(r"```text\n(.*?)```", text[start:], re.S).group(1)
    out = bytearray()
    for line in block.splitlines():
        for token in line.split():
            if not re.fullmatch(r"[0-9a-f]{2}", token):
                break
            out.append(int(token, 16))
    return bytes(out)


class WorkedExample(Workspace):
    def test_the_documented_example_byte_for_byte(self):
        with open(DOC, encoding="utf-8") as f:
            doc = f.read()
        self.write("a.txt", b"a" * 3000000)
        result = run("split", "a.txt", "--size", "1M", "--recovery", "1", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.txt", "a.txt.0", "a.txt.1", "a.txt.2", "a.txt.rec1"])
        parts = self.parts("a.txt", 3)
        rec = self.read("a.txt.rec1")
        header = partset.read_header(parts[0])

        # The independent writer makes the very same file from the parts.
        expected = recovery.encode(parts, 1, header["name_bytes"], header["length"], header["part_size"])
        self.assertEqual(expected, {1: rec})

        # And the page says what is in it.
        self.assertEqual(hex_block(doc, "Part 0's header:"), parts[0][:header["header_length"]])
        trailer, piece = recovery.read_trailer(rec)
        self.assertEqual(hex_block(doc, "The piece's first 48"), piece[:48])
        self.assertEqual(hex_block(doc, "The trailer is 83 bytes"), rec[-83:])
        self.assertIn("the file 1,049,747", doc.replace("\n", " "))
        self.assertEqual(len(rec), 1049747)
        self.assertEqual((trailer["block_size"], trailer["rows"]), (16384, 8))
        table = trailer["table"]
        self.assertIn("0x%08X" % table[0][0], doc)
        self.assertIn("0x%08X" % recovery.zlib.crc32(rec[len(piece):-83]), doc)
        self.assertEqual({table[0][b] for b in range(1, 64)} | {table[1][b] for b in range(64)}
                         | {table[2][b] for b in range(55)}, {0xEBEE44FB})
        self.assertIn("0x%08X" % 0xEBEE44FB, doc)
        # The table of the piece's rows of one value each.
        rows = re.findall(r"^\| ([\d,]+) … ([\d,]+) \| [^|]+ \| (?:[^|]*= )?(0x[0-9a-f]{2}) \|$", doc, re.M)
        self.assertEqual(len(rows), 4)
        for first, last, value in rows:
            first, last = int(first.replace(",", "")), int(last.replace(",", ""))
            self.assertEqual(set(piece[first:last + 1]), {int(value, 16)}, (first, last))
        self.assertIn("0x%08X" % trailer["piece_crc"], doc)
        for n, crc in enumerate(trailer["part_crcs"]):
            self.assertIn("0x%08X" % crc, doc)
            self.assertEqual(crc, recovery.zlib.crc32(parts[n]))

        # The coefficients the page names, and the sums that give the rows' values.
        self.assertEqual([hex(recovery.coefficient(8, 0, i)) for i in (0, 8)], ["0xc9", "0xfd"])
        self.assertEqual(hex(recovery.coefficient(1, 0, 0)), "0x7e")
        for u, columns, total in ((0, 24, 0xdc), (1, 24, 0x98), (0, 16, 0xc5)):
            value = 0
            for i in range(columns):
                value ^= recovery.coefficient(8, u, i)
            self.assertEqual(value, total, (u, columns))

        # The documented rebuild of a lost a.txt.1, done by hand in stripe 1:
        # part 1's 8 blocks from the 8 piece rows, the other parts' terms taken away.
        block, at = 16384, 8 * 16384
        rows_rhs, matrix = [], []
        for u in range(8):
            value = piece[at + u * block:at + (u + 1) * block]
            for j in (0, 2):
                for t in range(8):
                    data = parts[j][at + t * block:at + (t + 1) * block]
                    value = recovery.xor(value, recovery.scale(recovery.coefficient(8, u, 8 * j + t), data))
            rows_rhs.append(value)
            matrix.append([recovery.coefficient(8, u, 8 + t) for t in range(8)])
        self.assertEqual(b"".join(recovery.solve(matrix, rows_rhs)), parts[1][at:at + 8 * block])
        # And the flipped byte of block 30: stripe 3's piece row 0 alone.
        self.assertEqual((500000 // block // 8, 500000 // block % 8), (3, 6))
        self.assertIn("491,520 … 507,903, row 6 of stripe 3", doc.replace("\n", " "))


class IndependentReader(Workspace):
    def test_files_of_every_shape_are_what_the_format_says(self):
        cases = [  # length, part size, R: one group, a short last group, three groups
            (2500, 1000, 2),
            (59950, 100, 3),
            (25300, 100, 1),
        ]
        for length, part_size, r in cases:
            with self.subTest(length=length, part_size=part_size, r=r):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                self.write("d.bin", pattern(length, r))
                result = run("split", "d.bin", "--size", str(part_size), "--recovery", str(r), "-q", cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                count = -(-length // part_size)
                parts = self.parts("d.bin", count)
                header = partset.read_header(parts[0])
                real = self.recovery_files("d.bin")
                self.assertEqual(real, recovery.encode(parts, r, header["name_bytes"], length, part_size))
                # R parts lost in every group come back through the independent decoder.
                lost = list(parts)
                for members in recovery.groups(r, count):
                    for n in members[::max(1, len(members) // r)][:r]:
                        lost[n] = None
                self.assertEqual(recovery.rebuild(lost, real), parts)


class BlockRepair(Workspace):
    def cut(self, data, r, *extra):
        self.write("d.bin", data)
        result = run("split", "d.bin", "--size", "40000", "--recovery", str(r), "-q", *extra, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path("d.bin"))
        return self.parts("d.bin", 10), self.recovery_files("d.bin")

    def flip(self, name, at):
        data = bytearray(self.read(name))
        data[at] ^= 0x20
        self.write(name, bytes(data))

    def test_scattered_flips_are_repaired_by_the_tool_and_by_the_independent_decoder(self):
        data = pattern(395000, 11)
        for how in ("file", "stream"):
            with self.subTest(how=how):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                if how == "stream":
                    result = subprocess.run([*program.PROGRAM, "split", "-", "--name", "d.bin", "--size", "40000",
                                             "--recovery", "1", "-q"], input=data, cwd=self.dir,
                                            capture_output=True, timeout=300, env=QUIET_ENV)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    parts, rec = self.parts("d.bin", 10), self.recovery_files("d.bin")
                else:
                    parts, rec = self.cut(data, 1)
                header = partset.read_header(parts[0])
                # A stream does not know its parts' count: its stripes are one block row each.
                self.assertTrue(rec == recovery.encode(parts, 1, header["name_bytes"], len(data), 40000,
                                                       rows=1 if how == "stream" else None))
                # One flip in each of four parts, each in a stripe of its own, and one in the piece.
                for name, at in (("d.bin.0", 30000), ("d.bin.2", 1000), ("d.bin.5", 7000), ("d.bin.9", 34999),
                                 ("d.bin.rec1", 20000)):
                    self.flip(name, at)
                damaged = self.parts("d.bin", 10)
                self.assertEqual(recovery.repair_blocks(damaged, self.recovery_files("d.bin")), parts)
                verify = run("verify", self.path("d.bin.0"))
                self.assertEqual(verify.returncode, 1)
                self.assertIn("damaged: %s, bytes 6144-7167 (its data does not match its CRC)\n"
                              % shown(self.path("d.bin.5")), verify.stdout)
                repair = run("repair", self.path("d.bin.0"))
                self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
                self.assertEqual(self.parts("d.bin", 10), parts)

    def test_version_2_files_still_repair_and_are_made_again_as_version_2(self):
        # Stripes of one row: a flip in each of three parts in three rows, a
        # lost part, and a damaged recovery file made again as it was.
        parts, _ = self.cut(pattern(395000, 14), 2)
        header = partset.read_header(parts[0])
        for name in [e for e in os.listdir(self.dir) if ".rec" in e]:
            os.remove(self.path(name))
        files = recovery.encode(parts, 2, header["name_bytes"], 395000, 40000, version=2)
        for number, data in files.items():
            self.write("d.bin.rec%d" % number, data)
        os.remove(self.path("d.bin.4"))
        for name, at in (("d.bin.1", 100), ("d.bin.6", 5000), ("d.bin.9", 30000), ("d.bin.rec2", 7000)):
            self.flip(name, at)
        repair = run("repair", self.path("d.bin.0"))
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(self.parts("d.bin", 10), parts)
        self.assertTrue(self.recovery_files("d.bin") == files, "the recovery files are version 2's, as they were")

    def test_version_1_files_still_repair_a_lost_part(self):
        parts, _ = self.cut(pattern(395000, 13), 2)
        header = partset.read_header(parts[0])
        for name in [e for e in os.listdir(self.dir) if ".rec" in e]:
            os.remove(self.path(name))
        for number, data in recovery.encode(parts, 2, header["name_bytes"], 395000, 40000, version=1).items():
            self.write("d.bin.rec%d" % number, data)
        os.remove(self.path("d.bin.4"))
        self.flip("d.bin.7", 100)
        repair = run("repair", self.path("d.bin.0"))
        self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
        self.assertEqual(repair.stdout, "rebuilt: %s\nrebuilt: %s\n" % (shown(self.path("d.bin.4")),
                                                                         shown(self.path("d.bin.7"))))
        self.assertEqual(self.parts("d.bin", 10), parts)


class ScatteredDamage(Workspace):
    """Stripes several block rows tall: damage spread over the whole set, as
    it comes from a worn medium, falls into stripes that each hold far more
    than they lose. Ten parts of 16 MiB have blocks of 64 KiB, 256 rows per
    part: stripes of 8 rows with R = 1 (8 blocks rebuilt in each), of 4 with
    R = 2 (8 too)."""

    PART = 16 << 20
    BLOCK = 65536

    @classmethod
    def setUpClass(cls):
        cls.data = random.Random(37).randbytes(10 * cls.PART - 12345)

    def cut(self, r, *extra):
        for entry in os.listdir(self.dir):
            os.remove(self.path(entry))
        self.write("d.bin", self.data)
        result = run("split", "d.bin", "--size", str(self.PART), "--recovery", str(r), "-q", *extra, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path("d.bin"))
        return self.state()

    def harm(self, harms):
        for name, at, length in harms:
            if at is None:
                os.remove(self.path(name))
                continue
            with open(self.path(name), "r+b") as f:
                f.seek(at)
                old = f.read(length)
                f.seek(at)
                f.write(bytes(b ^ 0x5A for b in old))

    def flips(self, count, seed, parts=range(10)):
        """`count` bytes at random over the parts' data (part 0's header left alone)."""
        rng = random.Random(seed)
        sizes = [self.PART + 48] * 9 + [len(self.data) - 9 * self.PART]
        return [("d.bin.%d" % n, rng.randrange(48 if n == 0 else 0, sizes[n]), 1)
                for n in (rng.choice(list(parts)) for _ in range(count))]

    def row(self, part, block):
        """A byte inside block `block` of part `part`."""
        return ("d.bin.%d" % part, block * self.BLOCK + 1000, 1)

    def test_damage_within_each_stripes_share_is_repaired_and_past_it_refused(self):
        one_past = [self.row(n, 8 * 5 + 3) for n in range(9)]  # nine blocks in stripe 5 of 8 rows
        cases = [
            # what, R, harms, repaired
            ("30 flips, seed 1", 1, self.flips(30, 1), True),
            ("30 flips, seed 2", 1, self.flips(30, 2), True),
            ("30 flips, seed 3", 2, self.flips(30, 3), True),
            ("60 flips, seed 4", 1, self.flips(60, 4), True),
            ("60 flips, seed 5", 1, self.flips(60, 5), True),
            ("60 flips, seed 6", 2, self.flips(60, 6), True),
            ("a torn MiB", 1, [("d.bin.4", 3 << 20, 1 << 20)], True),
            ("a torn MiB and 20 flips, R = 2", 2, [("d.bin.4", 3 << 20, 1 << 20)] + self.flips(20, 7), True),
            # A stripe's 8 rows of one part torn are R = 1's whole share there: one flip more sinks it.
            ("a torn MiB and one flip in its stripes", 1, [("d.bin.4", 3 << 20, 1 << 20), self.row(7, 50)], False),
            ("a lost part and 20 flips, within R = 2's share", 2,
             [("d.bin.6", None, 0)] + self.flips(20, 8, parts=[0, 1, 2, 3, 4, 5, 7, 8, 9]), True),
            # The lost part takes 4 of the 8 blocks each stripe of 4 rows rebuilds.
            ("a lost part and four flips in one stripe, within R = 2's share", 2,
             [("d.bin.6", None, 0)] + [self.row(n, 4 * 9 + n % 4) for n in (0, 1, 2, 3)], True),
            ("a lost part and five flips in one stripe, one past R = 2's share", 2,
             [("d.bin.6", None, 0)] + [self.row(n, 4 * 9 + n % 4) for n in (0, 1, 2, 3, 4)], False),
            ("eight damaged blocks in one stripe", 1, one_past[:8], True),
            ("nine damaged blocks in one stripe, one past the share", 1, one_past, False),
        ]
        for what, r, harms, repaired in cases:
            with self.subTest(what):
                cut = self.cut(r)
                self.harm(harms)
                damaged = self.state()
                first = self.path("d.bin.0")
                parts = [damaged.get("d.bin.%d" % n) for n in range(10)]
                rec = self.recovery_files("d.bin")
                if repaired:
                    self.assertTrue(recovery.repair_blocks(parts, rec) == [cut["d.bin.%d" % n] for n in range(10)])
                    self.assertEqual(run("verify", first).returncode, 1)
                    result = run("repair", first)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(self.state() == cut, "the set is what the cut wrote")
                    continue
                with self.assertRaises(recovery.RecoveryError):
                    recovery.repair_blocks(parts, rec)
                for command in ("verify", "repair"):
                    result = run(command, first)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn("in 1 stripe that lost more than the recovery pieces there can rebuild; 1 more "
                                  "recovery file in each group would have rebuilt them all\n", result.stderr)
                    self.assertIn("(group 0: 9 lost, 8 recovery blocks usable)", result.stderr)
                self.assertTrue(self.state() == damaged, "nothing is written")

    def test_a_damaged_recovery_file_is_found_and_made_again(self):
        cut = self.cut(1)
        self.harm([("d.bin.rec1", 5 << 20, 1), ("d.bin.rec1", 9 << 20, 3000)] + self.flips(20, 9))
        first = self.path("d.bin.0")
        verify = run("verify", first)
        self.assertEqual(verify.returncode, 1)
        self.assertIn("recovery file damaged: %s" % shown(self.path("d.bin.rec1")), verify.stdout)
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 0, repair.stderr)
        self.assertIn("rebuilt: %s\n" % shown(self.path("d.bin.rec1")), repair.stdout)
        self.assertTrue(self.state() == cut, "parts and recovery file are what the cut wrote")

    def test_without_a_stored_crc_damage_is_named_and_lost_parts_rebuilt(self):
        # Nothing ties the recovery files to this cut: a part that disagrees
        # with them is named and left; a part lost whole is rebuilt.
        cut = self.cut(1, "--no-crc")
        self.harm(self.flips(30, 10, parts=range(1, 10)))
        damaged = self.state()
        first = self.path("d.bin.0")
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 1, repair.stderr)
        self.assertTrue(self.state() == damaged, "nothing is written")
        for entry in os.listdir(self.dir):
            os.remove(self.path(entry))
        for name, data in cut.items():
            self.write(name, data)
        os.remove(self.path("d.bin.3"))
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 0, repair.stderr)
        self.assertTrue(self.state() == cut)


class DamagedRecoveryFiles(Workspace):
    """Recovery files are checked with the parts: one that is damaged or
    missing is protection lost, said by verify and made again by repair."""

    def cut(self):
        data = pattern(395000, 21)
        self.write("d.bin", data)
        result = run("split", "d.bin", "--size", "40000", "--recovery", "2", "-q", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path("d.bin"))
        return self.state()

    def flip(self, name, at):
        data = bytearray(self.read(name))
        data[at] ^= 0x20
        self.write(name, bytes(data))

    def protection_line(self, first, files, left):
        word = lambda n: "%d lost or damaged part%s" % (n, "" if n == 1 else "s")
        return ("brolo-cli: %s: %d recovery file%s damaged or missing: the recovery files now rebuild %s per group "
                "at most, where the cut made them rebuild %s; brolo-cli repair makes them again\n"
                % (shown(first), files, "" if files == 1 else "s", word(left), word(2)))

    def test_verify_names_them_and_repair_makes_them_again_byte_for_byte(self):
        cases = [
            # what, harms (name, byte: None removes it), files lost, parts damaged
            ("a byte of a piece", [("d.bin.rec1", 5000)], 1, 0),
            ("a byte of a file's block table", [("d.bin.rec2", "table")], 1, 0),
            ("a file missing", [("d.bin.rec2", None)], 1, 0),
            ("both files", [("d.bin.rec1", 70), ("d.bin.rec2", 39000)], 2, 0),
            ("a piece and a part", [("d.bin.rec1", 5000), ("d.bin.5", 100)], 1, 1),
            # A lost part puts every stripe through the rebuild, which reads the pieces on the way.
            ("a piece and a lost part", [("d.bin.rec1", 5000), ("d.bin.5", None)], 1, 1),
            ("a block table and a lost part", [("d.bin.rec2", "table"), ("d.bin.4", None)], 1, 1),
        ]
        for what, harms, files, damaged in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                cut = self.cut()
                first = self.path("d.bin.0")
                piece = len(cut["d.bin.0"])
                for name, at in harms:
                    if at is None:
                        os.remove(self.path(name))
                    else:
                        self.flip(name, piece + 10 if at == "table" else at)
                rec_harmed = sorted(name for name, _ in harms if ".rec" in name)

                verify = run("verify", first)
                self.assertEqual(verify.returncode, 1 if damaged else 0, verify.stdout + verify.stderr)
                for name, at in harms:
                    if ".rec" in name:
                        said = "recovery file %s: %s" % ("missing" if at is None else "damaged", shown(self.path(name)))
                        self.assertIn(said, verify.stdout)
                self.assertTrue(verify.stderr.endswith(self.protection_line(first, files, 2 - files)), verify.stderr)
                report = json.loads(run("verify", first, "--json").stdout)["recovery"]
                self.assertEqual(report["protection"], [2 - files])

                repair = run("repair", first, "--json")
                self.assertEqual(repair.returncode, 0, repair.stdout + repair.stderr)
                out = json.loads(repair.stdout)
                self.assertEqual(out["result"], "repaired")
                self.assertEqual(out["recovery"]["rebuilt"], [shown(self.path(name)) for name in rec_harmed])
                self.assertEqual(out["recovery"]["protection"], [2])
                self.assertEqual(self.state(), cut, "not every file is what the cut wrote")
                again = run("verify", first)
                # Nothing but the verdict: no word of lost protection.
                self.assertEqual((again.returncode, again.stderr), (0, ""))
                self.assertIn("all 10 parts are here", again.stdout)

    def test_the_words_of_a_repair_that_made_them_again(self):
        cut = self.cut()
        first = self.path("d.bin.0")
        self.flip("d.bin.rec1", 5000)
        repair = run("repair", first)
        self.assertEqual(repair.stdout, "rebuilt: %s\n" % shown(self.path("d.bin.rec1")))
        self.assertEqual(repair.stderr, "brolo-cli: %s: rebuilt 1 recovery file from the parts; all 10 parts are here "
                                        "and match their CRCs\n" % shown(first))
        self.flip("d.bin.rec1", 5000)
        self.flip("d.bin.3", 5000)
        repair = run("repair", first)
        self.assertTrue(repair.stderr.endswith(
            "brolo-cli: %s: and rebuilt 1 recovery file from the parts: the set is protected as it was cut\n"
            % shown(first)), repair.stderr)
        self.assertEqual(self.state(), cut)

    def test_what_is_not_ours_alone_is_left_and_said(self):
        # A damaged file with a second name elsewhere: replacing it would
        # leave the other name with the damage; it stays, and so does the word.
        cut = self.cut()
        first = self.path("d.bin.0")
        self.flip("d.bin.rec1", 5000)
        os.mkdir(self.path("elsewhere"))
        os.link(self.path("d.bin.rec1"), self.path("elsewhere", "copy"))
        damaged = self.read("d.bin.rec1")
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 0, repair.stderr)
        self.assertEqual(self.read("d.bin.rec1"), damaged)
        self.assertTrue(os.path.samefile(self.path("d.bin.rec1"), self.path("elsewhere", "copy")))
        self.assertTrue(repair.stderr.endswith(self.protection_line(first, 1, 1)), repair.stderr)
        os.remove(self.path("elsewhere", "copy"))
        os.rmdir(self.path("elsewhere"))
        self.assertEqual(run("repair", first).returncode, 0)
        self.assertEqual(self.state(), cut)

    def test_one_that_cannot_be_made_again_leaves_the_repaired_parts_good(self):
        # Another name of some file stands where the remade file would be
        # written: the repair of the part stands, and the failure is said.
        cut = self.cut()
        first = self.path("d.bin.0")
        os.remove(self.path("d.bin.3"))
        self.flip("d.bin.rec1", 5000)
        self.write("other", b"someone's")
        os.link(self.path("other"), self.path("d.bin.rec1.brolo-repair"))
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 0, repair.stderr)
        self.assertEqual(self.read("d.bin.3"), cut["d.bin.3"])
        self.assertEqual(self.read("d.bin.rec1.brolo-repair"), b"someone's")
        self.assertIn("cannot create", repair.stderr)
        self.assertTrue(repair.stderr.endswith(self.protection_line(first, 1, 1)), repair.stderr)

    def test_first_version_files_are_said_and_left_to_protect(self):
        self.cut()
        parts = self.parts("d.bin", 10)
        header = partset.read_header(parts[0])
        for number, data in recovery.encode(parts, 2, header["name_bytes"], 395000, 40000, version=1).items():
            self.write("d.bin.rec%d" % number, data)
        self.flip("d.bin.rec1", 5000)
        before = self.state()
        first = self.path("d.bin.0")
        for command in ("verify", "repair"):
            with self.subTest(command):
                result = run(command, first)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stderr.endswith(
                    "brolo-cli: %s: 1 recovery file damaged or missing: the recovery files now rebuild 1 lost or "
                    "damaged part per group at most, where the cut made them rebuild 2 lost or damaged parts; "
                    "brolo-cli protect makes them anew\n" % shown(first)), result.stderr)
                self.assertEqual(self.state(), before)


class HowFarBeyond(Workspace):
    """A set beyond its recovery files is told in totals, and in what more it would need."""

    def cut(self, r, version=3):
        data = pattern(395000, 23)
        self.write("d.bin", data)
        result = run("split", "d.bin", "--size", "40000", "--recovery", str(r), "-q", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path("d.bin"))
        if version == 1:
            parts = self.parts("d.bin", 10)
            header = partset.read_header(parts[0])
            for number, rec in recovery.encode(parts, r, header["name_bytes"], 395000, 40000, version=1).items():
                self.write("d.bin.rec%d" % number, rec)

    def flip(self, name, at):
        data = bytearray(self.read(name))
        data[at] ^= 0x20
        self.write(name, bytes(data))

    def test_verify_and_repair_say_the_same_totals(self):
        cases = [
            # what, R, version, harms (part, byte; None removes it), the line, lostBlocks, beyondStripes, needed
            # With R = 1 a stripe is 8 block rows of 1,024 bytes (0-7, 8-15, ...) and rebuilds 8 blocks.
            ("two stripes each one block over", 1, 3, [(n, 100) for n in range(1, 10)]
             + [(n, 24 * 1024 + 5) for n in range(1, 10)],
             "18 blocks of 1,024 bytes lost or damaged, in 2 stripes that lost more than the recovery pieces "
             "there can rebuild; 1 more recovery file in each group would have rebuilt them all", [18], [2], [1]),
            ("a lost part and a flip", 1, 3, [(3, None), (7, 5000)],
             "41 blocks of 1,024 bytes lost or damaged, in 1 stripe that lost more than the recovery pieces "
             "there can rebuild; 1 more recovery file in each group would have rebuilt them all", [41], [1], [1]),
            ("seventeen flips in one stripe", 1, 3, [(n, 10) for n in range(1, 10)]
             + [(n, 1024 + 10) for n in range(1, 9)],
             "17 blocks of 1,024 bytes lost or damaged, in 1 stripe that lost more than the recovery pieces "
             "there can rebuild; 2 more recovery files in each group would have rebuilt them all", [17], [1], [2]),
            ("first-version files, three parts lost", 2, 1, [(2, None), (4, None), (6, None)],
             "1 more recovery file in each group would have rebuilt them all", None, None, [1]),
        ]
        for what, r, version, harms, line, blocks, stripes, needed in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                self.cut(r, version)
                for n, at in harms:
                    if at is None:
                        os.remove(self.path("d.bin.%d" % n))
                    else:
                        self.flip("d.bin.%d" % n, at)
                before = self.state()
                first = self.path("d.bin.0")
                said = "brolo-cli: %s: %s\n" % (shown(first), line)
                for command in ("verify", "repair"):
                    result = run(command, first)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(said, result.stderr, command)
                    report = json.loads(run(command, first, "--json").stdout)["recovery"]
                    self.assertEqual((report["lostBlocks"], report["beyondStripes"], report["needed"]),
                                     (blocks, stripes, needed), command)
                self.assertEqual(self.state(), before)


class Protect(Workspace):
    def setUp(self):
        super().setUp()
        self.data = pattern(395000, 21)
        self.write("d.bin", self.data)

    def split(self, *extra, out="."):
        os.makedirs(self.path(out), exist_ok=True)
        result = run("split", "d.bin", "--size", "40000", "-q", "-o", out, *extra, cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_files_are_those_a_cut_with_recovery_writes_and_replace_the_sets_own(self):
        self.split("-r", "2", out="cut")
        self.split()
        for r in (2, 3, 1):
            with self.subTest(r=r):
                result = run("protect", self.path("d.bin.0"), "-r", str(r))
                self.assertEqual(result.returncode, 0, result.stderr)
                names = sorted(e for e in os.listdir(self.dir) if ".rec" in e or "brolo" in e)
                self.assertEqual(names, ["d.bin.rec%d" % n for n in range(1, r + 1)])
                if r == 2:
                    for n in (1, 2):
                        self.assertEqual(self.read("d.bin.rec%d" % n), self.read("cut/d.bin.rec%d" % n))
        self.assertIn("1 recovery file, d.bin.rec1 written in place of 3 earlier ones: any 1 lost or damaged part "
                      "can be rebuilt (the set's data checked, CRC-32 ", result.stderr)
        # Protected, a flip in each of two parts is repaired.
        for name, at in (("d.bin.2", 10), ("d.bin.7", 39000)):
            data = bytearray(self.read(name))
            data[at] ^= 1
            self.write(name, bytes(data))
        self.assertEqual(run("repair", self.path("d.bin.0")).returncode, 0)
        self.assertEqual(partset.read_set(self.path("d.bin.0"))[1], self.data)

    def test_refused_with_nothing_written(self):
        cases = [  # what, how the set is harmed, the message
            ("no CRC", lambda: self.split("--no-crc"), "the set carries no CRC"),
            ("a damaged part", lambda: self.flip("d.bin.4", 5), "does not match the set's CRC"),
            ("a missing part", lambda: os.remove(self.path("d.bin.4")), "d.bin.4"),
            ("a file of another set at a recovery name", lambda: self.write("d.bin.rec1", b"mine"),
             "d.bin.rec1: not a recovery file of this set, and a new one would take its name; nothing was written"),
        ]
        for what, harm, message in cases:
            with self.subTest(what):
                for entry in os.listdir(self.dir):
                    if entry != "d.bin":
                        os.remove(self.path(entry))
                self.split()
                harm()
                self.write("d.bin.rec7", b"a stranger's")  # past the new files: never touched
                before = self.state()
                result = run("protect", self.path("d.bin.0"), "-r", "1")
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(self.state(), before)

    def flip(self, name, at):
        data = bytearray(self.read(name))
        data[at] ^= 1
        self.write(name, bytes(data))


class RecoveryFilesThatContradictTheParts(Workspace):
    """Recovery files consistent in themselves (every CRC they carry is of
    what they hold) but made with a wrong coefficient: what they rebuild is
    wrong, and a repair must say so and write nothing."""

    def test_are_refused_with_nothing_written(self):
        data = pattern(9000, 21)
        right = recovery.coefficient

        def wrong(r, piece, column):
            return right(r, piece, column) ^ (1 if column == 2 else 0)
        for version in (1, 2):
            with self.subTest(version=version):
                for entry in os.listdir(self.dir):
                    os.remove(self.path(entry))
                self.write("d.bin", data)
                self.assertEqual(run("split", "d.bin", "-s", "1000", "-q", cwd=self.dir).returncode, 0)
                os.remove(self.path("d.bin"))
                parts = self.parts("d.bin", 9)
                header = partset.read_header(parts[0])
                recovery.coefficient = wrong
                try:
                    files = recovery.encode(parts, 1, header["name_bytes"], header["length"], header["part_size"],
                                            version=version)
                finally:
                    recovery.coefficient = right
                for number, content in files.items():
                    self.write("d.bin.rec%d" % number, content)
                damaged = bytearray(parts[4])
                damaged[500] ^= 0x08
                self.write("d.bin.4", bytes(damaged))
                before = self.state()
                result = run("repair", self.path("d.bin.0"))
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("the recovery files (%s among them) contradict the parts and cannot be believed; "
                              "nothing was written" % shown(self.path("d.bin.rec1")), result.stderr)
                self.assertEqual(self.state(), before)


class TheSetsOwn(Workspace):
    def test_info_names_them_and_a_join_that_deletes_the_parts_deletes_them(self):
        self.write("d.bin", pattern(395000, 31))
        self.assertEqual(run("split", "d.bin", "-s", "40000", "-r", "2", "-q", cwd=self.dir).returncode, 0)
        os.remove(self.path("d.bin"))
        os.remove(self.path("d.bin.rec2"))
        self.write("d.bin.rec3", b"not a recovery file")
        first = self.path("d.bin.0")
        info = run("info", first)
        # What the files there can rebuild, not what the cut made them rebuild.
        self.assertIn("recovery:      1 of 2 files, 2 per group of 253 parts: any 1 lost or damaged part of a group, "
                      "and any 4 damaged blocks of 1,024 bytes in each stripe, can be rebuilt (2 with every file "
                      "there: brolo-cli repair makes the missing ones again)\n"
                      "  present    %s\n  missing    %s\n  not used   %s  (damaged, or of another set)\n"
                      % (shown(self.path("d.bin.rec1")), shown(self.path("d.bin.rec2")),
                         shown(self.path("d.bin.rec3"))), info.stdout)
        report = json.loads(run("info", first, "--json").stdout)["recovery"]
        self.assertEqual((report["version"], report["perGroup"], report["blockSize"], report["tie"]),
                         (3, 2, 1024, "proven"))
        self.assertEqual([f["state"] for f in report["files"]], ["present", "missing"])

        join = run("join", first, "-o", self.path("out"), "--delete-parts")
        self.assertEqual(join.returncode, 0, join.stderr)
        # The set's own recovery file went with its parts; the stranger stays.
        self.assertEqual(os.listdir(self.dir), ["out", "d.bin.rec3"] if os.listdir(self.dir)[0] == "out"
                         else ["d.bin.rec3", "out"])

    def test_a_join_told_not_to_check_the_crc_deletes_nothing(self):
        self.write("d.bin", pattern(95000, 32))
        self.assertEqual(run("split", "d.bin", "-s", "40000", "-r", "1", "-q", cwd=self.dir).returncode, 0)
        os.remove(self.path("d.bin"))
        before = sorted(os.listdir(self.dir))
        join = run("join", self.path("d.bin.0"), "-o", self.path("out"), "--delete-parts", "--no-crc-check")
        self.assertEqual(join.returncode, 2, join.stderr)
        self.assertIn("--delete-parts with --no-crc-check: the set stores a CRC", join.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        # Without the deletion, not checking stays the user's choice.
        join = run("join", self.path("d.bin.0"), "-o", self.path("out"), "--no-crc-check")
        self.assertEqual(join.returncode, 0, join.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), before + ["out"])


class RepairThroughTheTool(Workspace):
    def cut(self, length=9000, part_size=1000, r=2):
        data = pattern(length, 5)
        self.write("f.bin", data)
        result = run("split", "f.bin", "-s", str(part_size), "--recovery", str(r), cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        os.remove(self.path("f.bin"))
        return data, result

    def test_the_cost_is_said_before_the_cut(self):
        self.write("big.bin", pattern(1000 * 1000 - 1, 1))
        result = run("split", "big.bin", "-s", "1000", "--recovery", "3", cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(lines[0], "brolo-cli: big.bin: recovery: 3 x 4 groups = 12 parts' worth, 1.2 % of the parts")
        self.assertEqual(lines[2], "brolo-cli: %s: and 12 recovery files, big.bin.rec1 to big.bin.rec12: any 3 "
                                   "lost or damaged parts can be rebuilt" % "big.bin")

    def test_verify_names_the_losses_join_points_to_repair_and_repair_rebuilds(self):
        data, _ = self.cut()
        first = self.path("f.bin.0")
        shown_first, shown_fourth = shown(first), shown(self.path("f.bin.4"))
        os.remove(self.path("f.bin.4"))
        damaged = bytearray(self.read("f.bin.0"))
        damaged[2] ^= 1  # in the header
        self.write("f.bin.0", bytes(damaged))

        verify = run("verify", first)
        self.assertEqual(verify.returncode, 1)
        self.assertEqual(verify.stdout, "damaged: %s, bytes 0-511 (its data does not match its CRC)\nmissing: %s\n"
                         % (shown_first, shown_fourth))
        self.assertEqual(verify.stderr, "brolo-cli: %s: 2 parts lost or damaged, which the recovery files can "
                                        "rebuild: brolo-cli repair\n" % shown_first)
        report = json.loads(run("verify", first, "--json").stdout)
        self.assertEqual(report["result"], "repairable")
        self.assertEqual([p["state"] for p in report["parts"]][:5], ["damaged", "good", "good", "good", "missing"])

        join = run("join", first, "-o", self.path("out"))
        self.assertEqual(join.returncode, 1)
        self.assertIn("brolo-cli: %s: the set has recovery files: brolo-cli repair %s can rebuild what is lost or "
                      "damaged" % (shown_first, shown_first), join.stderr)
        self.assertFalse(os.path.exists(self.path("out", "f.bin")))

        repair = run("repair", first)
        self.assertEqual(repair.returncode, 0, repair.stderr)
        # Part 0 is there, one block of it damaged: that block alone is written into it.
        self.assertEqual(repair.stdout, "mended: %s, bytes 0-511 rewritten in place\nrebuilt: %s\n"
                         % (shown_first, shown_fourth))
        self.assertRegex(repair.stderr, r"rebuilt 2 parts; all 9 parts are here and their data matches the set's "
                                        r"CRC \(CRC-32 [0-9A-F]{8}\)\n$")
        self.assertEqual(partset.read_set(first)[1], data)
        self.assertEqual(run("repair", first).stderr,
                         "brolo-cli: %s: nothing to repair: all 9 parts are here and match their CRCs\n" % shown_first)

    def test_part_0_lost_is_rebuilt_from_the_recovery_files_alone(self):
        data, _ = self.cut(r=1)
        first = self.path("f.bin.0")
        os.remove(first)
        self.assertEqual(run("verify", first).returncode, 1)
        self.assertEqual(run("repair", first).returncode, 0)
        self.assertEqual(partset.read_set(first)[1], data)

    def test_more_than_r_lost_is_refused_with_nothing_written(self):
        self.cut(r=2)
        first = self.path("f.bin.0")
        for n in (1, 5, 8):
            os.remove(self.path("f.bin.%d" % n))
        before = self.state()
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 1)
        self.assertEqual(repair.stderr.splitlines()[-1],
                         "brolo-cli: %s: cannot repair: 3 parts lost or damaged, more than the recovery files can "
                         "rebuild (group 0: 3 lost, 2 recovery pieces usable); nothing was written" % shown(first))
        self.assertEqual(self.state(), before)

    def test_a_damaged_recovery_file_is_passed_over_then_made_again(self):
        data, _ = self.cut(r=2)
        first = self.path("f.bin.0")
        sound = self.read("f.bin.rec1")
        os.remove(self.path("f.bin.3"))
        rec = bytearray(sound)
        rec[500] ^= 0xFF
        self.write("f.bin.rec1", bytes(rec))
        verify = run("verify", first)
        self.assertIn("recovery file damaged: %s (its data does not match its CRC)\n" % shown(self.path("f.bin.rec1")),
                      verify.stdout)
        repair = run("repair", first)
        self.assertEqual(repair.returncode, 0, repair.stderr)
        self.assertEqual(repair.stdout, "rebuilt: %s\nrebuilt: %s\n" % (shown(self.path("f.bin.3")),
                                                                        shown(self.path("f.bin.rec1"))))
        self.assertEqual(partset.read_set(first)[1], data)
        self.assertEqual(self.read("f.bin.rec1"), sound)

    def test_a_stream_cut_with_recovery(self):
        data = pattern(7500, 3)
        result = subprocess.run([*program.PROGRAM, "split", "-", "--name", "s.bin", "-s", "1000", "-r", "1"], input=data,
                                capture_output=True, cwd=self.dir, env=QUIET_ENV, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"recovery: 1 x 1 group = 1 part's worth, 12.5 % of the parts", result.stderr)
        os.remove(self.path("s.bin.7"))
        self.assertEqual(run("repair", self.path("s.bin.0")).returncode, 0)
        self.assertEqual(partset.read_set(self.path("s.bin.0"))[1], data)


class NothingUnderTheRealName(Workspace):
    """A join that stops or fails never leaves its bytes under the file's name."""

    def cut(self, r):
        data = pattern(6000, 11)
        self.write("f.bin", data)
        args = ["split", "f.bin", "-s", "1000", "-q"] + (["-r", str(r)] if r else [])
        self.assertEqual(run(*args, cwd=self.dir).returncode, 0)
        os.remove(self.path("f.bin"))
        return data

    def flip(self, name, at):
        part = bytearray(self.read(name))
        part[at] ^= 0x04
        self.write(name, bytes(part))

    def test_a_join_stopped_by_a_missing_part_is_resumed_byte_for_byte(self):
        data = self.cut(0)
        os.rename(self.path("f.bin.5"), self.path("away"))
        stopped = run("join", self.path("f.bin.0"))
        self.assertEqual(stopped.returncode, 1)
        partial = self.path("f.bin.brolo-partial")
        self.assertFalse(os.path.exists(self.path("f.bin")))
        self.assertEqual(self.read("f.bin.brolo-partial"), data[:5000])
        self.assertIn("brolo-cli: %s: what was joined so far is kept here, not under the file's name; brolo-cli join "
                      "--resume goes on from it\n" % shown(partial), stopped.stderr)
        os.rename(self.path("away"), self.path("f.bin.5"))
        done = run("join", self.path("f.bin.0"), "--resume")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.read("f.bin"), data)
        self.assertFalse(os.path.exists(partial))

    def test_a_join_that_failed_its_crc_is_replaced_by_the_join_after_the_repair(self):
        data = self.cut(1)
        self.flip("f.bin.2", 100)
        failed = run("join", self.path("f.bin.0"), "--delete-parts")
        self.assertEqual(failed.returncode, 1)
        self.assertFalse(os.path.exists(self.path("f.bin")))
        self.assertEqual(len(self.read("f.bin.brolo-partial")), len(data))
        self.assertIn("%s: the rebuilt bytes were kept here, not under the file's name" %
                      shown(self.path("f.bin.brolo-partial")), failed.stderr)
        self.assertIn("brolo-cli repair", failed.stderr, "the recovery file can mend one damaged part")
        self.assertNotIn("--resume", failed.stderr, "bytes that failed their check are never gone on from")
        self.assertEqual(run("repair", self.path("f.bin.0")).returncode, 0)
        joined = run("join", self.path("f.bin.0"))
        self.assertEqual(joined.returncode, 0, joined.stderr)
        self.assertEqual(self.read("f.bin"), data)
        self.assertFalse(os.path.exists(self.path("f.bin.brolo-partial")))

    def test_repair_is_suggested_only_when_it_can_mend_the_damage(self):
        for name, r, damage, suggested in [
                ("one damaged part, one piece", 1, [("f.bin.2", 100)], True),
                # Parts of 1,000 bytes: a stripe is two block rows of 512, and takes two damaged blocks.
                ("two damaged in one stretch, one piece", 1, [("f.bin.2", 100), ("f.bin.4", 200)], True),
                ("three damaged in one stretch, one piece", 1, [("f.bin.2", 100), ("f.bin.3", 600),
                                                                ("f.bin.4", 200)], False),
                ("no recovery files", 0, [("f.bin.2", 100)], False)]:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.cut(r)
                for part, at in damage:
                    self.flip(part, at)
                result = run("join", self.path("f.bin.0"))
                self.assertEqual(result.returncode, 1)
                self.assertIn("does not match the set's CRC", result.stderr)
                self.assertEqual("brolo-cli repair" in result.stderr, suggested, result.stderr)


class Resume(Workspace):
    def test_a_join_goes_on_over_several_media(self):
        data = pattern(6000, 9)
        self.write("f.bin", data)
        self.assertEqual(run("split", "f.bin", "-s", "1000", cwd=self.dir).returncode, 0)
        os.remove(self.path("f.bin"))
        os.mkdir(self.path("later"))
        for n in (3, 4, 5):
            os.rename(self.path("f.bin.%d" % n), self.path("later", "f.bin.%d" % n))
        out = self.path("out")
        first = self.path("f.bin.0")

        stopped = run("join", first, "-o", out, "--resume")
        self.assertEqual(stopped.returncode, 1)
        self.assertIn("brolo-cli: %s: what was joined so far is kept here, not under the file's name; brolo-cli join "
                      "--resume goes on from it" % shown(os.path.join(out, "f.bin.brolo-partial")), stopped.stderr)
        self.assertEqual(os.path.getsize(os.path.join(out, "f.bin.brolo-partial")), 3000)
        self.assertFalse(os.path.exists(os.path.join(out, "f.bin")))

        for n in (3, 4, 5):
            os.rename(self.path("later", "f.bin.%d" % n), self.path("f.bin.%d" % n))
        for n in (1, 2):  # already joined: not needed again
            os.remove(self.path("f.bin.%d" % n))
        done = run("join", first, "-o", out, "--resume")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.splitlines()[0], "brolo-cli: %s: resumed at byte 3,000"
                         % shown(os.path.join(out, "f.bin")))
        with open(os.path.join(out, "f.bin"), "rb") as f:
            self.assertEqual(f.read(), data)

    def test_refused_where_it_cannot_be_trusted(self):
        self.write("f.bin", pattern(3000, 2))
        self.assertEqual(run("split", "f.bin", "-s", "1000", "--no-crc", cwd=self.dir).returncode, 0)
        result = run("join", self.path("f.bin.0"), "-o", self.path("out"), "--resume")
        self.assertEqual(result.returncode, 1)
        self.assertIn("--resume needs a set that carries a CRC", result.stderr)
        self.assertEqual(run("join", self.path("f.bin.0"), "-o", "-", "--resume").returncode, 2)


if __name__ == "__main__":
    program.configure(sys.argv.pop(1), QUIET_ENV)
    unittest.main(verbosity=2)
