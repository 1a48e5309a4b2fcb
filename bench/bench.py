#!/usr/bin/env python3
"""Times brolo-cli against the standard tool that does the same job, run
alternately in one run on the same cached data, and prints medians and
our/their ratios. Every output is deleted between runs, so each run writes new
files. Usage: bench/bench.py [--runs N] [--sizes 256,1024] [--binary PATH] [--dir DIR]"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def quiet(cmd):
    """A setup step: its result lines are not the bench's output; a failure still stops it."""
    result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(result.stderr)


def timed(cmd, shell=False):
    # Dirty pages of the previous run are written back first, so no run pays for another's.
    os.sync()
    start = time.perf_counter()
    subprocess.run(cmd, shell=shell, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def reported(cmd):
    """Seconds a program reports for its own operation (the window's, without its start-up)."""
    os.sync()
    result = subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return float(result.stdout.strip().splitlines()[-1])


def peak_rss_kib(cmd):
    """Peak resident set of one run, as GNU time reports it (a child forked from
    this Python process would count Python's own pages too)."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def clean(folder, keep):
    for name in os.listdir(folder):
        if name not in keep:
            path = os.path.join(folder, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)


def against_par2(cli, work, mib, runs):
    """Recovery data beside a set of ten parts at 10 % overhead, ours (R = 1) against par2 -r10 on the same
    parts: par2 is slow, so the set is small. Each tool repairs its own copy of the set."""
    rows = []
    part = mib * (1 << 20) // 10
    src = os.path.join(work, "p2.bin")
    with open(src, "wb") as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))
    ours_dir, theirs_dir = os.path.join(work, "p2-ours"), os.path.join(work, "p2-theirs")
    for d in (ours_dir, theirs_dir):
        os.mkdir(d)
    quiet([cli, "split", src, "--size", str(part), "--out", theirs_dir, "--quiet"])
    parts = sorted(os.listdir(theirs_dir), key=lambda p: int(p.rsplit(".", 1)[1]))
    theirs_parts = [os.path.join(theirs_dir, p) for p in parts]
    index = os.path.join(theirs_dir, "set.par2")
    create_theirs = ["par2", "create", "-q", "-q", "-r10", "-n1", index, *theirs_parts]
    create_ours = [cli, "split", src, "--size", str(part), "--recovery", "1", "--out", ours_dir, "--quiet"]
    first = os.path.join(ours_dir, "p2.bin.0")
    pristine = {p: open(os.path.join(theirs_dir, p), "rb").read() for p in parts}

    def restore():
        for folder in (ours_dir, theirs_dir):
            for p, data in pristine.items():
                path = os.path.join(folder, p)
                if not os.path.exists(path) or os.path.getsize(path) != len(data) or open(path, "rb").read() != data:
                    with open(path, "wb") as f:
                        f.write(data)
            for leftover in os.listdir(folder):
                if leftover.endswith(".1") and leftover.rsplit(".", 2)[-2].isdigit():
                    os.remove(os.path.join(folder, leftover))  # par2 keeps the damaged file as NAME.1

    def lose_one():
        restore()
        for folder in (ours_dir, theirs_dir):
            os.remove(os.path.join(folder, parts[3]))

    def flip_three():
        restore()
        for folder in (ours_dir, theirs_dir):
            for n, at in ((1, 1000), (4, part // 2), (8, part - 5)):
                with open(os.path.join(folder, parts[n]), "r+b") as f:
                    f.seek(at)
                    byte = f.read(1)
                    f.seek(at)
                    f.write(bytes([byte[0] ^ 0x55]))

    def timed_pair(name, ours, theirs, before):
        t_ours, t_theirs = [], []
        for _ in range(runs):
            before()
            # A set at rest: what before() wrote is on the disk, not waiting for the flushes of ours.
            subprocess.run(["sync"], check=True)
            t_ours.append(timed(ours))
            t_theirs.append(timed(theirs))
        a, b = statistics.median(t_ours), statistics.median(t_theirs)
        rows.append((f"{mib} MiB", name, a, "par2 -r10", b, a / b, 0.05))

    def fresh_recovery():
        clean(ours_dir, ())
        for p in os.listdir(theirs_dir):
            if p.endswith(".par2"):
                os.remove(os.path.join(theirs_dir, p))

    # Creation: ours cuts and writes the recovery data in one go; par2 reads the cut parts.
    timed_pair("recovery data, 10 % (with the cut)", create_ours, create_theirs, fresh_recovery)
    repair_theirs = ["par2", "repair", "-q", "-q", index]
    timed_pair("repair of one lost part", [cli, "repair", first, "--quiet"], repair_theirs, lose_one)
    timed_pair("repair of 3 flips in 3 parts", [cli, "repair", first, "--quiet"], repair_theirs, flip_three)
    timed_pair("verify with recovery data", [cli, "verify", first, "--quiet"],
               ["par2", "verify", "-q", "-q", index], restore)

    # Scattered damage: 20 fixed patterns of 30 flipped bytes over all parts,
    # the same in both copies; each tool repairs its own, and is counted
    # repaired only when every part is back as it was.
    sizes = [len(pristine[p]) for p in parts]
    repaired = {"ours": 0, "par2": 0}
    t_ours, t_theirs = [], []
    for seed in range(20):
        restore()
        rng = random.Random(1000 + seed)
        flips = []
        for _ in range(30):
            n = rng.randrange(len(parts))
            flips.append((n, rng.randrange(64 if n == 0 else 0, sizes[n])))
        for folder in (ours_dir, theirs_dir):
            for n, at in flips:
                with open(os.path.join(folder, parts[n]), "r+b") as f:
                    f.seek(at)
                    byte = f.read(1)
                    f.seek(at)
                    f.write(bytes([byte[0] ^ 0x55]))
        subprocess.run(["sync"], check=True)
        for who, folder, cmd, times in (("ours", ours_dir, [cli, "repair", first, "--quiet"], t_ours),
                                        ("par2", theirs_dir, repair_theirs, t_theirs)):
            os.sync()
            start = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # a refusal is counted below
            times.append(time.perf_counter() - start)
            repaired[who] += all(open(os.path.join(folder, p), "rb").read() == pristine[p] for p in parts)
    a, b = statistics.median(t_ours), statistics.median(t_theirs)
    rows.append((f"{mib} MiB", "30 flips x 20: %d/20 repaired" % repaired["ours"], a,
                 "par2: %d/20 repaired" % repaired["par2"], b, a / b, 0.05))
    shutil.rmtree(ours_dir)
    shutil.rmtree(theirs_dir)
    os.remove(src)
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="256,1024", help="source sizes in MiB")
    parser.add_argument("--binary", default=os.path.join(HERE, "..", "build", "default", "src", "cli", "brolo-cli"))
    parser.add_argument("--dir", default=None, help="scratch folder (default: a new one under TMPDIR)")
    parser.add_argument("--par2-mib", type=int, default=80,
                        help="source size for the rows against par2 (skipped when par2 is missing or this is 0)")
    parser.add_argument("--window", default=os.path.join(HERE, "..", "build", "default", "bench", "window_run"),
                        help="the window driver; its cases are skipped when it is missing")
    args = parser.parse_args()
    cli = os.path.abspath(args.binary)
    has_recovery = "--recovery" in subprocess.run([cli, "split", "--help"], capture_output=True, text=True).stdout
    work = tempfile.mkdtemp(prefix="brolo-bench-", dir=args.dir)
    rows = []
    peak = 0
    memory = []
    try:
        for mib in (int(s) for s in args.sizes.split(",")):
            src = os.path.join(work, "source.bin")
            with open(src, "wb") as f:
                for _ in range(mib):
                    f.write(os.urandom(1 << 20))
            subprocess.run(["cat", src], stdout=subprocess.DEVNULL, check=True)  # into the page cache
            out = os.path.join(work, "out")
            os.mkdir(out)
            setdir = os.path.join(work, "set")
            os.mkdir(setdir)
            quiet([cli, "split", src, "--size", "100M", "--out", setdir, "--quiet"])
            parts = sorted((p for p in os.listdir(setdir)), key=lambda p: int(p.rsplit(".", 1)[1]))
            part_paths = " ".join(os.path.join(setdir, p) for p in parts)
            first = os.path.join(setdir, "source.bin.0")
            subprocess.run(f"cat {part_paths} > /dev/null", shell=True, check=True)

            cases = [
                ("split 100M, CRC stored", [cli, "split", src, "--size", "100M", "--out", out, "--quiet"],
                 ["split", "-b", "100M", src, os.path.join(out, "x")], "split -b 100M", False, 0.90),
                ("split 100M, --no-crc", [cli, "split", src, "--size", "100M", "--out", out, "--quiet", "--no-crc"],
                 ["cp", src, os.path.join(out, "copy")], "cp", False, 1.10),
                ("join 100M parts, CRC checked", [cli, "join", first, "--out", out, "--quiet"],
                 f"cat {part_paths} > {os.path.join(out, 'joined')}", "cat parts > file", True, 1.25),
                ("join, --no-crc-check", [cli, "join", first, "--out", out, "--quiet", "--no-crc-check"],
                 f"cat {part_paths} > {os.path.join(out, 'joined')}", "cat parts > file", True, 1.05),
                ("verify", [cli, "verify", first, "--quiet"],
                 f"cat {part_paths} > /dev/null", "cat parts > /dev/null", True, 1.10),
                # Replacing a file the user has: the new one must be on disk before it takes the name.
                ("join over an existing file", [cli, "join", first, "--out", out, "--quiet", "--force"],
                 f"cat {part_paths} > {os.path.join(out, 'j.tmp')} && sync {os.path.join(out, 'j.tmp')}"
                 f" && mv {os.path.join(out, 'j.tmp')} {os.path.join(out, 'source.bin')}",
                 "cat > tmp; sync; mv", True, 1.25),
            ]
            if mib < 1000:  # a 1 GiB source has more than 1000 parts of 1 MiB
                cases.insert(1, ("split 1M, CRC stored", [cli, "split", src, "--size", "1M", "--out", out, "--quiet"],
                                 ["split", "-b", "1M", src, os.path.join(out, "x")], "split -b 1M", False, 0.90))
            for name, ours, theirs, label, theirs_shell, target in cases:
                t_ours, t_theirs = [], []
                existing = os.path.join(out, "source.bin")

                def prepare():
                    clean(out, ())
                    if "existing" in name:
                        with open(existing, "wb") as f:
                            f.write(b"the user's older file")

                for _ in range(args.runs):
                    prepare()
                    t_ours.append(timed(ours))
                    prepare()
                    t_theirs.append(timed(theirs, shell=theirs_shell))
                prepare()
                peak = max(peak, peak_rss_kib(ours))
                clean(out, ())
                a, b = statistics.median(t_ours), statistics.median(t_theirs)
                rows.append((f"{mib} MiB", name, a, label, b, a / b, target))
            # Recovery data: against our own operation without it, and the repair
            # of one lost part against reading the set once (a binary without it is timed without these).
            if not has_recovery:
                shutil.rmtree(out)
                shutil.rmtree(setdir)
                os.remove(src)
                continue
            recdir = os.path.join(work, "rec")
            os.mkdir(recdir)
            quiet([cli, "split", src, "--size", "100M", "--recovery", "2", "--out", recdir, "--quiet"])
            rec_first = os.path.join(recdir, "source.bin.0")
            rec_parts = " ".join(os.path.join(recdir, p) for p in sorted(os.listdir(recdir)) if ".rec" not in p)
            # verify reads the recovery files too: its bar is 1.15 times reading every file of the set once.
            rec_bytes = sum(os.path.getsize(os.path.join(recdir, p)) for p in os.listdir(recdir))
            parts_bytes = sum(os.path.getsize(os.path.join(recdir, p)) for p in os.listdir(recdir) if ".rec" not in p)
            verify_bar = round(1.15 * rec_bytes / parts_bytes, 2)
            lost = os.path.join(recdir, "source.bin.1")
            partial = os.path.join(out, "source.bin.brolo-partial")

            def half_joined():
                """What a join stopped half-way leaves: the set's first half under the partial name."""
                with open(src, "rb") as whole, open(partial, "wb") as kept:
                    for _ in range(mib // 2):
                        kept.write(whole.read(1 << 20))

            recovery_cases = [  # name, ours, counterpart, its label, target, what comes before each run of ours
                # Going on from half: the kept half is read back once into the CRC, the rest copied.
                ("join --resume from half", [cli, "join", first, "--out", out, "--quiet", "--resume"],
                 [cli, "join", first, "--out", out, "--quiet"], "join, CRC checked", 0.9, half_joined),
                ("split 100M --recovery 2", [cli, "split", src, "--size", "100M", "--recovery", "2", "--out", out,
                                             "--quiet"],
                 [cli, "split", src, "--size", "100M", "--out", out, "--quiet"], "split 100M, CRC", 1.5, None),
                ("verify with recovery data", [cli, "verify", rec_first, "--quiet"],
                 [cli, "verify", first, "--quiet"], "verify", verify_bar, None),
                ("repair of one lost part", [cli, "repair", rec_first, "--quiet"],
                 ["sh", "-c", f"cat {rec_parts} > /dev/null"], "cat parts > /dev/null", 2.0,
                 lambda: os.remove(lost)),
            ]
            if mib < 1000:
                recovery_cases.insert(1, (
                    "split 1M --recovery 3", [cli, "split", src, "--size", "1M", "--recovery", "3", "--out", out,
                                              "--quiet"],
                    [cli, "split", src, "--size", "1M", "--out", out, "--quiet"], "split 1M, CRC", 2.0, None))
            for name, ours, theirs, label, target, before in recovery_cases:
                t_ours, t_theirs = [], []
                for _ in range(args.runs):
                    clean(out, ())
                    if before:
                        before()
                    t_ours.append(timed(ours))
                    clean(out, ())
                    t_theirs.append(timed(theirs))
                a, b = statistics.median(t_ours), statistics.median(t_theirs)
                rows.append((f"{mib} MiB", name, a, label, b, a / b, target))
            # Memory where it is largest: a set of 1000 parts, three of them lost in different groups.
            if mib >= 1000:
                clean(out, ())
                big_first = os.path.join(out, "source.bin.0")
                split_kib = peak_rss_kib([cli, "split", src, "--parts", "1000", "--recovery", "3", "--out", out,
                                          "--quiet"])
                verify_kib = peak_rss_kib([cli, "verify", big_first, "--quiet"])
                for n in (10, 400, 900):
                    os.remove(os.path.join(out, f"source.bin.{n}"))
                repair_kib = peak_rss_kib([cli, "repair", big_first, "--quiet"])
                memory.append((f"{mib} MiB", split_kib, verify_kib, repair_kib))
                clean(out, ())
            shutil.rmtree(recdir)
            window = os.path.abspath(args.window)
            if os.path.exists(window):
                # The window's cut and join against the terminal tool's, both beside the data.
                beside = os.path.join(work, "beside")
                os.mkdir(beside)
                wsrc = os.path.join(beside, "w.bin")
                os.link(src, wsrc)
                keep = {"w.bin"}
                for name, window_cmd, cli_cmd in [
                    ("window cut 100M, CRC", [window, "cut", wsrc, "100"],
                     [cli, "split", wsrc, "--size", "100M", "--quiet"]),
                ]:
                    t_win, t_cli = [], []
                    for _ in range(args.runs):
                        clean(beside, keep)
                        t_win.append(reported(window_cmd))
                        clean(beside, keep)
                        t_cli.append(timed(cli_cmd))
                    a, b = statistics.median(t_win), statistics.median(t_cli)
                    rows.append((f"{mib} MiB", name, a, "brolo-cli split", b, a / b, 1.25))
                clean(beside, keep)
                quiet([cli, "split", wsrc, "--size", "100M", "--quiet"])
                os.remove(wsrc)
                first = os.path.join(beside, "w.bin.0")
                parts = {p for p in os.listdir(beside)}
                t_win, t_cli = [], []
                for _ in range(args.runs):
                    clean(beside, parts)
                    t_win.append(reported([window, "join", first, "--crc"]))
                    clean(beside, parts)
                    t_cli.append(timed([cli, "join", first, "--quiet"]))
                a, b = statistics.median(t_win), statistics.median(t_cli)
                rows.append((f"{mib} MiB", "window join, CRC checked", a, "brolo-cli join", b, a / b, 1.25))
                shutil.rmtree(beside)
            shutil.rmtree(out)
            shutil.rmtree(setdir)
            os.remove(src)
        if has_recovery and shutil.which("par2") and args.par2_mib > 0:
            rows.extend(against_par2(cli, work, args.par2_mib, args.runs))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{'data':>8}  {'our operation':<30} {'ours s':>8}  {'counterpart':<22} {'theirs s':>8}  {'ratio':>6}  target")
    for size, name, a, label, b, ratio, target in rows:
        flag = "" if ratio <= target else "  (over)"
        print(f"{size:>8}  {name:<30} {a:8.3f}  {label:<22} {b:8.3f}  {ratio:6.2f}  <= {target:.2f}{flag}")
    print(f"peak resident memory of brolo-cli: {peak / 1024:.1f} MiB")
    for size, split_kib, verify_kib, repair_kib in memory:
        print(f"peak resident memory, {size} in 1000 parts with --recovery 3: split {split_kib / 1024:.1f} MiB, "
              f"verify {verify_kib / 1024:.1f} MiB, repair of 3 parts {repair_kib / 1024:.1f} MiB (target <= 64)")


if __name__ == "__main__":
    sys.exit(main())
