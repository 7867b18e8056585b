#!/usr/bin/env python3
"""Times pbmtoyz against cat on the same inputs and prints the ratios.

    bench/run.py [--runs N] [--callgrind] PBMTOYZ [INPUT_DIR]

Each input is read by `cat FILE > /dev/null` and by `pbmtoyz FILE > /dev/null`
in alternating runs; the figure is the ratio of the median wall times. Peak
resident memory comes from the kernel's rusage. With --callgrind, the
instruction counts per pixel or per input byte are printed as well.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_inputs  # noqa: E402

# (input, target ratio against cat, what the instruction count is divided by)
CASES = [
    ("raw-4095x4095.pbm", 2.0, "pixel"),
    ("plain-spaced-4095x1000.pbm", 2.5, "byte"),
    ("plain-wrapped-4095x1000.pbm", 2.5, "byte"),
    ("raw-1x1.pbm", 1.5, None),
    ("raw-64x64.pbm", 1.5, None),
]


def run_once(argv, path):
    """Wall time in seconds and peak resident KiB of ARGV reading PATH into /dev/null."""
    with open(path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, stdin.fileno(), 0), (os.POSIX_SPAWN_DUP2, devnull.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return elapsed, usage.ru_maxrss


def instructions(argv):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *argv],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
    return int(re.search(r"Collected : (\d+)", out).group(1))


def dimensions(path):
    with open(path, "rb") as f:
        fields = f.read(64).split()
    return int(fields[1]), int(fields[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("inputs", nargs="?", default=os.path.join(HERE, "..", "build", "bench-inputs"))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    cat = shutil.which("cat")
    sys.argv = ["make_inputs", args.inputs]
    make_inputs.main()

    print(f"{'input':30} {'ratio':>6} {'target':>6}  {'pbmtoyz ms':>10} {'cat ms':>7} {'peak KiB':>8}"
          + ("  instructions" if args.callgrind else ""))
    for name, target, unit in CASES:
        path = os.path.join(args.inputs, name)
        ours, theirs, peak = [], [], 0
        for _ in range(args.runs):
            t, _ = run_once([cat, path], path)
            theirs.append(t)
            t, rss = run_once([program, path], path)
            ours.append(t)
            peak = max(peak, rss)
        ratio = statistics.median(ours) / statistics.median(theirs)
        line = (f"{name:30} {ratio:6.2f} {target:6.1f}  {statistics.median(ours) * 1e3:10.3f}"
                f" {statistics.median(theirs) * 1e3:7.3f} {peak:8d}")
        if args.callgrind:
            count = instructions([program, path])
            width, height = dimensions(path)
            per = {"pixel": width * height, "byte": os.path.getsize(path)}.get(unit)
            line += f"  {count:,}" + (f" ({count / per:.2f} per {unit})" if per else "")
        print(line + ("" if ratio <= target else "  MISSED"))

    # Memory must not grow with the height.
    tall = run_once([program, os.path.join(args.inputs, "raw-4095x4095.pbm")], "/dev/null" if False else
                    os.path.join(args.inputs, "raw-4095x4095.pbm"))[1]
    short = run_once([program, os.path.join(args.inputs, "raw-4095x1.pbm")],
                     os.path.join(args.inputs, "raw-4095x1.pbm"))[1]
    print(f"peak resident: 4095x4095 {tall} KiB, 4095x1 {short} KiB, difference {tall - short} KiB (limit 64)")


if __name__ == "__main__":
    main()
