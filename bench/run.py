#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Times pbmtoyz against cat and against the ideal converter on the same inputs.

    bench/run.py [--runs N] [--callgrind] [--ideal-raw PATH] [--ideal-plain PATH] PBMTOYZ [INPUT_DIR]

Each input is read by `cat FILE > /dev/null`, by the ideal converter for its
kind (bench/ideal_raw.c, bench/ideal_plain.c: the least work that gives the
same bytes) and by `pbmtoyz FILE > /dev/null`, interleaved in one loop; the
figures are ratios of the median wall times, "x cat" and "x ideal". The ideal
converters are found in the bench/ directory beside PBMTOYZ unless named.
Before any timing, pbmtoyz's output must equal the ideal's byte for byte.
Peak resident memory is the kernel's VmHWM, read under gdb. With --callgrind,
instruction counts per pixel (raw) or per input byte (plain) are printed for
pbmtoyz and the ideal. To steady the figures, pin the whole run to one core:
`taskset -c 1 python3 bench/run.py ...`.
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

# (input, ideal converter, target ratio against the ideal, what the
# instruction count is divided by: None for the whole count)
CASES = [
    ("raw-4095x4095.pbm", "raw", 1.15, "pixel"),
    ("plain-spaced-4095x1000.pbm", "plain", 1.05, "byte"),
    ("plain-wrapped-4095x1000.pbm", "plain", 1.05, "byte"),
    ("raw-1x1.pbm", "raw", 1.03, None),
    ("raw-64x64.pbm", "raw", 1.03, None),
]
# Inputs only checked for equal bytes and used for the memory check.
EXTRA_INPUTS = [("raw-4095x1.pbm", "raw")]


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


def converted(argv):
    result = subprocess.run(argv, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def check_same_bytes(program, ideal, path):
    ours, floor = converted([program, path]), converted([ideal, path])
    if ours != floor:
        at = next((i for i, (a, b) in enumerate(zip(ours, floor)) if a != b), min(len(ours), len(floor)))
        sys.exit(f"FAILED: {os.path.basename(path)}: pbmtoyz's output differs from {ideal}'s at byte {at}"
                 f" ({len(ours)} bytes against {len(floor)}); no timing means anything until they agree")


def per_unit(count, path, unit):
    if unit is None:
        return f"{count:,}"
    width, height = dimensions(path)
    per = {"pixel": width * height, "byte": os.path.getsize(path)}[unit]
    return f"{count / per:.3f}/{unit}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("inputs", nargs="?", default=os.path.join(HERE, "..", "build", "bench-inputs"))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--ideal-raw", help="default: bench/ideal_raw beside PROGRAM")
    parser.add_argument("--ideal-plain", help="default: bench/ideal_plain beside PROGRAM")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    beside = os.path.join(os.path.dirname(program), "bench")
    ideals = {"raw": os.path.abspath(args.ideal_raw or os.path.join(beside, "ideal_raw")),
              "plain": os.path.abspath(args.ideal_plain or os.path.join(beside, "ideal_plain"))}
    for kind, path in ideals.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"no ideal {kind} converter at {path}: build the bench targets or name it with --ideal-{kind}")
    cat = shutil.which("cat")
    sys.argv = ["make_inputs", args.inputs]
    make_inputs.main()

    for name, kind in [(name, kind) for name, kind, _, _ in CASES] + EXTRA_INPUTS:
        check_same_bytes(program, ideals[kind], os.path.join(args.inputs, name))
    print("pbmtoyz's output equals the ideal's, byte for byte, on every input")
    if hasattr(os, "sched_getaffinity"):
        cpus = sorted(os.sched_getaffinity(0))
        print(f"runs: {args.runs} of each, interleaved; cpus: {cpus if len(cpus) <= 4 else f'{len(cpus)} cpus'}")

    print(f"{'input':28} {'x cat':>6} {'x ideal':>7} {'target':>6} {'ideal x cat':>11}"
          + (f"  {'pbmtoyz instr':>16} {'ideal instr':>16}" if args.callgrind else ""))
    for name, kind, target, unit in CASES:
        path = os.path.join(args.inputs, name)
        commands = {"cat": [cat, path], "ideal": [ideals[kind], path], "pbmtoyz": [program, path]}
        times = {who: [] for who in commands}
        order = list(commands)
        for run in range(args.runs):
            # Each takes each place in turn, so none always follows the same one.
            for who in order[run % 3:] + order[:run % 3]:
                times[who].append(run_once(commands[who]))
        median = {who: statistics.median(values) for who, values in times.items()}
        against_cat = median["pbmtoyz"] / median["cat"]
        against_ideal = median["pbmtoyz"] / median["ideal"]
        line = (f"{name:28} {against_cat:6.2f} {against_ideal:7.2f} {target:6.2f}"
                f" {median['ideal'] / median['cat']:11.2f}")
        if args.callgrind:
            line += (f"  {per_unit(instructions(commands['pbmtoyz']), path, unit):>16}"
                     f" {per_unit(instructions(commands['ideal']), path, unit):>16}")
        print(line + ("" if against_ideal <= target else "  MISSED"))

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
