#!/usr/bin/env python3
"""Times pbmtoyz against cat on the same inputs and prints the ratios.

    bench/run.py [--runs N] [--callgrind] PBMTOYZ [INPUT_DIR]

Each input is read by `cat FILE > /dev/null` and by `pbmtoyz FILE > /dev/null`
in alternating runs; the figure is the ratio of the median wall times. Peak
resident memory is the kernel's VmHWM, read under gdb. With --callgrind,
the instruction counts per pixel or per input byte are printed as well.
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


def run_once(argv):
    """Wall time in seconds of ARGV writing into /dev/null."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, devnull.fileno(), 1)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return elapsed


def peak_kib(program, path):
    """The program's own peak resident memory (VmHWM) at exit, read under gdb.

    The kernel's rusage would not do: a child counts the memory of the
    process that started it, of which it is a copy until it runs the program.
    """
    script = ("python import gdb; pid = gdb.selected_inferior().pid; "
              "print('peak', open(f'/proc/{pid}/status').read().split('VmHWM:')[1].split()[0])")
    result = subprocess.run(["gdb", "-q", "-batch", "-ex", "break exit", "-ex", f"run {path} > /dev/null",
                             "-ex", script, program], capture_output=True, text=True, check=True)
    return int(re.search(r"^peak (\d+)", result.stdout, re.M).group(1))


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

    print(f"{'input':30} {'ratio':>6} {'target':>6}  {'pbmtoyz ms':>10} {'cat ms':>7}"
          + ("  instructions" if args.callgrind else ""))
    for name, target, unit in CASES:
        path = os.path.join(args.inputs, name)
        ours, theirs = [], []
        for _ in range(args.runs):
            theirs.append(run_once([cat, path]))
            ours.append(run_once([program, path]))
        ratio = statistics.median(ours) / statistics.median(theirs)
        line = (f"{name:30} {ratio:6.2f} {target:6.1f}  {statistics.median(ours) * 1e3:10.3f}"
                f" {statistics.median(theirs) * 1e3:7.3f}")
        if args.callgrind:
            count = instructions([program, path])
            width, height = dimensions(path)
            per = {"pixel": width * height, "byte": os.path.getsize(path)}.get(unit)
            line += f"  {count:,}" + (f" ({count / per:.2f} per {unit})" if per else "")
        print(line + ("" if ratio <= target else "  MISSED"))

    # Memory must not grow with the height.
    if shutil.which("gdb") is None:
        print("peak resident: not measured (needs gdb)")
        return
    peaks = {name: peak_kib(program, os.path.join(args.inputs, name)) for name in ("raw-4095x4095.pbm", "raw-4095x1.pbm")}
    tall, short = peaks["raw-4095x4095.pbm"], peaks["raw-4095x1.pbm"]
    verdict = "" if tall - short <= 64 else "  MISSED"
    print(f"peak resident: 4095x4095 {tall} KiB, 4095x1 {short} KiB, difference {tall - short} KiB (limit 64){verdict}")


if __name__ == "__main__":
    main()
