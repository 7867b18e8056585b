#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Times pbmtoyz against cat and against the ideal converter on the same inputs.

    bench/run.py [--runs N] [--callgrind] [--variants-only] [--variant-tolerance T]
                 [--ideal-raw PATH] [--ideal-plain PATH] [--library PATH] [--yztopbm PATH]
                 [--way-back [--way-back-tolerance T]] PBMTOYZ [INPUT_DIR]

Each input is read by `cat FILE > /dev/null`, by the ideal converter for its
kind (bench/ideal_raw.c, bench/ideal_plain.c: the least work that gives the
same bytes) and by `pbmtoyz FILE > /dev/null`, interleaved in one loop; the
figures are ratios of the median wall times, "x cat" and "x ideal". The ideal
converters are found in the bench/ directory beside PBMTOYZ unless named.
The plain ideal runs with each of its techniques (--pext, --pack) and the
faster one is the floor for that input.

On plain input pbmtoyz also runs with each narrower plain-row variant that
this processor runs, chosen by hiding processor features from it through
GLIBC_TUNABLES (glibc.cpu.hwcaps=-BMI2, -AVX2,-BMI2); bench/plain_variants,
beside the ideals, says which variant each setting gives. The portable
variant cannot be reached so; the portable preset's build holds only it.
The run fails (exit status 1) when the default is more than
--variant-tolerance (0.05) slower than a narrower variant on any input;
--variants-only times the variants alone, on the plain inputs, as CI does
with a tolerance that noise cannot trip.

Before any timing, pbmtoyz's output, under every setting, must equal the
ideal's byte for byte. Peak resident memory is the kernel's VmHWM, read under
gdb. With --callgrind, instruction counts per pixel (raw) or per input byte
(plain) are printed for pbmtoyz, each variant, and the ideal. To steady the
figures, pin the whole run to one core: `taskset -c 1 python3 bench/run.py ...`.

With --way-back the run times yztopbm instead, raw and --plain, on YZ
bitmaps that pbmtoyz makes of the raw inputs, against its own ideal
converters (bench/ideal_yz_raw.c, bench/ideal_yz_plain.c, beside the
others), after holding their output to yztopbm's byte for byte; with
--way-back-tolerance T the run fails (exit status 1) when yztopbm takes more
than 1 + T times its ideal's time on any of them; with
--callgrind, instructions per pixel (or in all, for the small images) and
the read and write calls (under strace, where it is installed).

The library's own path, memory to memory (bench/library_bench.c, found beside
the ideal converters unless named), is held to the programs byte for byte on
the same inputs: its YZ output, by pbmtoyz_convert and by a PBM reader and an
encoder a row at a time, to pbmtoyz's, and its rows decoded by pbmtoyz_decode,
packed and one byte per pixel, to yztopbm's raw PBM of pbmtoyz's output, and
so are its floors in memory (ideal-convert, ideal-decode, ideal-decode-bytes:
the least work in memory that gives the same bytes). Each of its paths is
then timed in its own process, the file read once and one conversion timed
many times (library_bench --time), beside the floor in memory for the same
output; for plain input, beside the plain ideal converter's time less the
time a process takes to start. With --callgrind, its instructions per pixel (only its work in memory, the file
already read) are printed beside the programs' (the whole process). Both are
counted with glibc's memcpy kept to its vector loop at every size: callgrind
counts a `rep movsb`, which memcpy uses from a few KiB up, as one instruction
a byte, so the library's copy of its input into the decoder's read buffer
would count 32 times what the same copy costs the programs, whose read(2)
the kernel does, uncounted.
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
    ("raw-4095x4095.pbm", "raw", 1.05, "pixel"),
    ("plain-spaced-4095x1000.pbm", "plain", 1.05, "byte"),
    ("plain-wrapped-4095x1000.pbm", "plain", 1.00, "byte"),
    ("raw-1x1.pbm", "raw", 1.03, None),
    ("raw-64x64.pbm", "raw", 1.03, None),
]
# Inputs only checked for equal bytes and used for the memory check.
EXTRA_INPUTS = [("raw-4095x1.pbm", "raw")]
# The plain ideal's techniques: the faster is the floor.
PLAIN_TECHNIQUES = ["--pext", "--pack"]
# GLIBC_TUNABLES settings that hide processor features from pbmtoyz, from
# none to the most; each gives the widest plain-row variant left.
HIDING = ["", "glibc.cpu.hwcaps=-BMI2", "glibc.cpu.hwcaps=-AVX2,-BMI2"]


def environment(tunables):
    env = dict(os.environ)
    env.pop("GLIBC_TUNABLES", None)
    if tunables:
        env["GLIBC_TUNABLES"] = tunables
    return env


def chosen_variants(helper, wrapper=()):
    """The plain-row variants in the table's order, and the one each setting of HIDING gives."""
    order, chosen = [], {}
    for tunables in HIDING:
        out = subprocess.run([*wrapper, helper], capture_output=True, text=True, check=True,
                             env=environment(tunables)).stdout.split("\n")
        order = [line.split()[0] for line in out if line and not line.startswith("chosen ")]
        chosen[tunables] = next(line.split()[1] for line in out if line.startswith("chosen "))
    return order, chosen


def run_once(argv, env):
    """Wall time in seconds of ARGV writing into /dev/null."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env, file_actions=[(os.POSIX_SPAWN_DUP2, devnull.fileno(), 1)])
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


def instructions(argv, options=(), env=None):
    out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *options, *argv],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True, env=env).stderr
    return int(re.search(r"Collected : (\d+)", out).group(1))


# memcpy's vector loop at every size, for the library's figures (see above).
VECTOR_MEMCPY = "glibc.cpu.x86_rep_movsb_threshold=1000000000:glibc.cpu.x86_rep_stosb_threshold=1000000000"
LIBRARY_MODES = [("convert", "pbm"), ("encode", "pbm"), ("decode", "yz"), ("decode-bytes", "yz")]


def library_outputs(library, program, yztopbm, path):
    """Holds library_bench to the programs on PATH; returns the YZ file it reads."""
    yz = converted([program, path])
    yz_path = path + ".yz"
    with open(yz_path, "wb") as f:
        f.write(yz)
    pbm = converted([yztopbm, yz_path])
    floors = [("ideal-decode", "yz"), ("ideal-decode-bytes", "yz")]
    if open(path, "rb").read(2) == b"P4":
        floors.append(("ideal-convert", "pbm"))
    for mode, reads in LIBRARY_MODES + floors:
        ours = converted([library, mode, path if reads == "pbm" else yz_path])
        want, who = (yz, "pbmtoyz") if reads == "pbm" else (pbm, "yztopbm")
        if ours != want:
            sys.exit(f"FAILED: {os.path.basename(path)}: library_bench {mode} differs from {who}"
                     f" ({len(ours)} bytes against {len(want)})")
    return yz_path


def library_time(library, mode, path):
    """The median time in seconds of one of library_bench's runs of MODE on PATH, in the process."""
    runs = max(11, min(20001, 50_000_000 // max(os.path.getsize(path), 1)))
    out = subprocess.run([library, "--time", str(runs), mode, path], capture_output=True, text=True, check=True)
    return float(out.stdout) / 1e9


def library_timing(library, ideals, inputs, runs):
    """The library's conversions timed in its process, each beside a floor of its own.

    Each of library_bench's figures is the median time of one conversion in
    memory, the file read once before; the library and its floor alternate,
    three times each, and the median of the three is kept. The floors are
    library_bench's ideal modes, but for plain input, which only the ideal
    converter reads: there the floor is its process's median time less that
    of the raw ideal on the 1 x 1 image, the cost of starting a process.
    """
    print("the library in its process, a conversion's median time (file already in memory):")
    print(f"{'input':28} {'mode':13} {'library':>12} {'floor':>12} {'x floor':>8}")
    env = environment("")
    start_argv = [ideals["raw"], os.path.join(inputs, "raw-1x1.pbm")]
    for name, kind, _, _ in CASES:
        path = os.path.join(inputs, name)
        yz_path = path + ".yz"
        plain_floor = None
        for mode, reads in LIBRARY_MODES:
            source = path if reads == "pbm" else yz_path
            times = {"library": [], "floor": []}
            if kind == "plain" and reads == "pbm":
                if plain_floor is None:
                    floor_argvs = [[ideals["plain"], technique, path] for technique in PLAIN_TECHNIQUES]
                    walls = {i: [] for i in range(len(floor_argvs) + 1)}
                    for run in range(runs):
                        for i, argv in enumerate([*floor_argvs, start_argv]):
                            walls[i].append(run_once(argv, env))
                    medians = [statistics.median(walls[i]) for i in range(len(floor_argvs))]
                    plain_floor = min(medians) - statistics.median(walls[len(floor_argvs)])
                times["floor"] = [plain_floor]
                times["library"] = [library_time(library, mode, source) for _ in range(3)]
                floor_name = "ideal process"
            else:
                floor_mode = {"convert": "ideal-convert", "encode": "ideal-convert", "decode": "ideal-decode",
                              "decode-bytes": "ideal-decode-bytes"}[mode]
                for _ in range(3):
                    times["library"].append(library_time(library, mode, source))
                    times["floor"].append(library_time(library, floor_mode, source))
                floor_name = floor_mode
            library_s, floor_s = statistics.median(times["library"]), statistics.median(times["floor"])
            print(f"{name:28} {mode:13} {library_s * 1e6:10.2f}us {floor_s * 1e6:10.2f}us"
                  f" {library_s / floor_s if floor_s > 0 else float('inf'):8.2f}  ({floor_name})")


def library_table(library, program, yztopbm, inputs):
    """Instructions a pixel of the library's path beside the programs' (totals for the small inputs)."""
    env = dict(os.environ, GLIBC_TUNABLES=VECTOR_MEMCPY)
    print("instructions a pixel, memcpy counted by its vector loop (totals for the small inputs):")
    print(f"{'input':28} {'pbmtoyz':>9} {'convert':>9} {'rows':>9}   {'yztopbm':>9} {'decode':>9}"
          f"   {'--plain':>9} {'bytes':>9}")
    for name, _, _, unit in CASES:
        path = os.path.join(inputs, name)
        yz_path = path + ".yz"
        width, height = dimensions(path)
        pixels = width * height if unit is not None else 1
        work = ["--toggle-collect=library_work"]
        count = {
            "pbmtoyz": instructions([program, path], env=env),
            "convert": instructions([library, "convert", path], work, env),
            "rows": instructions([library, "encode", path], work, env),
            "yztopbm": instructions([yztopbm, yz_path], env=env),
            "decode": instructions([library, "decode", yz_path], work, env),
            "--plain": instructions([yztopbm, "--plain", yz_path], env=env),
            "bytes": instructions([library, "decode-bytes", yz_path], work, env),
        }
        shown = {who: f"{n / pixels:.3f}" if unit is not None else f"{n:,}" for who, n in count.items()}
        more = [who for who, program_count in (("convert", count["pbmtoyz"]), ("rows", count["pbmtoyz"]),
                                               ("decode", count["yztopbm"]), ("bytes", count["--plain"]))
                if count[who] > program_count]
        print(f"{name:28} {shown['pbmtoyz']:>9} {shown['convert']:>9} {shown['rows']:>9}   {shown['yztopbm']:>9}"
              f" {shown['decode']:>9}   {shown['--plain']:>9} {shown['bytes']:>9}"
              + (f"  MORE: {', '.join(more)}" if more else ""))
    print("convert: pbmtoyz_convert; rows: a PBM reader and an encoder, a packed row at a time; decode:"
          " pbmtoyz_decode, packed rows; bytes: one byte per pixel, beside yztopbm --plain")


def dimensions(path):
    with open(path, "rb") as f:
        fields = f.read(64).split()
    return int(fields[1]), int(fields[2])


def converted(argv, env=None):
    result = subprocess.run(argv, capture_output=True, env=env)
    if result.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def check_same_bytes(program, ideal_argv, path, env=None, what="pbmtoyz"):
    ours, floor = converted([program, path], env), converted([*ideal_argv, path])
    if ours != floor:
        at = next((i for i, (a, b) in enumerate(zip(ours, floor)) if a != b), min(len(ours), len(floor)))
        sys.exit(f"FAILED: {os.path.basename(path)}: {what}'s output differs from {' '.join(ideal_argv)}'s at byte"
                 f" {at} ({len(ours)} bytes against {len(floor)}); no timing means anything until they agree")


def per_unit(count, path, unit):
    if unit is None:
        return f"{count:,}"
    width, height = dimensions(path)
    per = {"pixel": width * height, "byte": os.path.getsize(path)}[unit]
    return f"{count / per:.3f}/{unit}"


# The way back: (the raw input pbmtoyz makes a YZ bitmap of, what the
# instruction count is divided by: None for the whole count)
WAY_BACK_CASES = [("raw-4095x4095.pbm", "pixel"), ("raw-64x64.pbm", None), ("raw-1x1.pbm", None)]


def system_calls(argv):
    """The read and write calls of ARGV, under strace, or None without it."""
    if shutil.which("strace") is None:
        return None
    trace = subprocess.run(["strace", "-f", "-e", "trace=read,write", "-o", "/dev/stderr", *argv],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
    calls = [re.match(r"(?:\d+ +)?(read|write)\(", line) for line in trace.splitlines()]
    return tuple(sum(1 for call in calls if call and call.group(1) == name) for name in ("read", "write"))


def way_back(program, yztopbm, beside, inputs, runs, callgrind, tolerance=None):
    ideals = {"raw": os.path.join(beside, "ideal_yz_raw"), "plain": os.path.join(beside, "ideal_yz_plain")}
    for what, path in [*ideals.items(), ("yztopbm", yztopbm)]:
        if not os.access(path, os.X_OK):
            sys.exit(f"no {what} program at {path}: build the bench targets")
    env = environment("")
    slower = []
    print(f"{'input':34} {'x ideal':>7}" + (f"  {'yztopbm instr':>16} {'ideal instr':>16} {'reads, writes':>14}"
                                           f" {'ideal':>10}" if callgrind else ""))
    for name, unit in WAY_BACK_CASES:
        source = os.path.join(inputs, name)
        path = os.path.join(inputs, name[:-len(".pbm")] + ".yz")
        with open(path, "wb") as out:
            out.write(converted([program, source]))
        for kind in ("raw", "plain"):
            ours_argv = [yztopbm, *(["--plain"] if kind == "plain" else []), path]
            ideal_argv = [ideals[kind], path]
            ours, floor = converted(ours_argv), converted(ideal_argv)
            if ours != floor:
                sys.exit(f"FAILED: {os.path.basename(path)}: yztopbm's {kind} output differs from the ideal's"
                         f" ({len(ours)} bytes against {len(floor)}); no timing means anything until they agree")
            times = {"yztopbm": [], "ideal": []}
            for run in range(runs):
                order = ["yztopbm", "ideal"] if run % 2 == 0 else ["ideal", "yztopbm"]
                for who in order:
                    times[who].append(run_once(ours_argv if who == "yztopbm" else ideal_argv, env))
            ratio = statistics.median(times["yztopbm"]) / statistics.median(times["ideal"])
            line = f"{os.path.basename(path) + (' --plain' if kind == 'plain' else ''):34} {ratio:7.2f}"
            if tolerance is not None and ratio > 1 + tolerance:
                slower.append(f"{os.path.basename(path)}{' --plain' if kind == 'plain' else ''}: yztopbm takes"
                              f" {ratio:.2f} x the time of its ideal")
            if callgrind:
                vector = dict(env, GLIBC_TUNABLES=VECTOR_MEMCPY)
                if unit is None:
                    shown = [f"{instructions(argv, env=vector):,}" for argv in (ours_argv, ideal_argv)]
                else:
                    pixels = dimensions(source)[0] * dimensions(source)[1]
                    shown = [f"{instructions(argv, env=vector) / pixels:.3f}/pixel" for argv in (ours_argv, ideal_argv)]
                calls = [system_calls(argv) for argv in (ours_argv, ideal_argv)]
                shown += ["-" if c is None else f"{c[0]}, {c[1]}" for c in calls]
                line += f"  {shown[0]:>16} {shown[1]:>16} {shown[2]:>14} {shown[3]:>10}"
            print(line + ("  SLOWER" if tolerance is not None and ratio > 1 + tolerance else ""))
    if slower:
        sys.exit(f"FAILED: yztopbm is more than {tolerance:.0%} slower than its ideal:\n  " + "\n  ".join(slower))
    if shutil.which("gdb") is None:
        print("peak resident: not measured (needs gdb)")
        return
    # How much more a tall image takes than a short one: the buffers filling up.
    short = os.path.join(inputs, "raw-4095x1.yz")
    with open(short, "wb") as out:
        out.write(converted([program, os.path.join(inputs, "raw-4095x1.pbm")]))
    for option in ("", "--plain "):
        tall_kib = peak_kib(yztopbm, option + os.path.join(inputs, "raw-4095x4095.yz"))
        short_kib = peak_kib(yztopbm, option + short)
        print(f"peak resident, yztopbm{' --plain' if option else ''}: 4095x4095 {tall_kib} KiB, 4095x1 {short_kib} KiB,"
              f" difference {tall_kib - short_kib} KiB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("inputs", nargs="?", default=os.path.join(HERE, "..", "build", "bench-inputs"))
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--variants-only", action="store_true",
                        help="time only pbmtoyz's plain-row variants against each other, on the plain inputs")
    parser.add_argument("--variant-tolerance", type=float, default=0.05,
                        help="how much slower than a narrower variant the default may be (default 0.05)")
    parser.add_argument("--ideal-raw", help="default: bench/ideal_raw beside PROGRAM")
    parser.add_argument("--ideal-plain", help="default: bench/ideal_plain beside PROGRAM")
    parser.add_argument("--library", help="default: bench/library_bench beside PROGRAM")
    parser.add_argument("--yztopbm", help="default: yztopbm beside PROGRAM")
    parser.add_argument("--way-back", action="store_true",
                        help="time yztopbm, raw and --plain, against its ideal converters instead")
    parser.add_argument("--way-back-tolerance", type=float,
                        help="with --way-back, fail when yztopbm is more than this much slower than its ideal"
                             " on any input (default: only report)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    beside = os.path.join(os.path.dirname(program), "bench")
    if args.way_back:
        sys.argv = ["make_inputs", args.inputs]
        make_inputs.main()
        way_back(program, os.path.abspath(args.yztopbm or os.path.join(os.path.dirname(program), "yztopbm")), beside,
                 args.inputs, args.runs, args.callgrind, args.way_back_tolerance)
        return
    ideals = {"raw": os.path.abspath(args.ideal_raw or os.path.join(beside, "ideal_raw")),
              "plain": os.path.abspath(args.ideal_plain or os.path.join(beside, "ideal_plain"))}
    helper = os.path.join(beside, "plain_variants")
    for what, path in [*ideals.items(), ("variants", helper)]:
        if not os.access(path, os.X_OK):
            sys.exit(f"no {what} program at {path}: build the bench targets"
                     + (f" or name it with --ideal-{what}" if what in ideals else ""))
    cat = shutil.which("cat")
    sys.argv = ["make_inputs", args.inputs]
    make_inputs.main()

    # The default variant, and one setting for each narrower variant that runs here.
    order, chosen = chosen_variants(helper)
    default = chosen[""]
    narrower = {}
    for tunables in HIDING[1:]:
        name = chosen[tunables]
        if order.index(name) < order.index(default) and name not in narrower:
            narrower[name] = tunables
    under_valgrind = chosen_variants(helper, ["valgrind", "-q", "--tool=none"])[1] if args.callgrind else {}
    print(f"plain-row variant: default {default}; narrower ones timed beside it: "
          + (", ".join(f"{name} (GLIBC_TUNABLES={tunables})" for name, tunables in narrower.items()) or "none"))

    cases = [case for case in CASES if case[1] == "plain" or not args.variants_only]
    extra = [] if args.variants_only else EXTRA_INPUTS
    ideal_argvs = {"raw": [[ideals["raw"]]], "plain": [[ideals["plain"], technique] for technique in PLAIN_TECHNIQUES]}
    for name, kind in [(name, kind) for name, kind, _, _ in cases] + extra:
        path = os.path.join(args.inputs, name)
        for ideal_argv in ideal_argvs[kind]:
            check_same_bytes(program, ideal_argv, path)
            if kind == "plain":
                for variant, tunables in narrower.items():
                    check_same_bytes(program, ideal_argv, path, environment(tunables), f"pbmtoyz ({variant})")
    print("pbmtoyz's output, with every variant, equals the ideal's, byte for byte, on every input")
    library = os.path.abspath(args.library or os.path.join(beside, "library_bench"))
    yztopbm = os.path.abspath(args.yztopbm or os.path.join(os.path.dirname(program), "yztopbm"))
    has_library = not args.variants_only and os.access(library, os.X_OK) and os.access(yztopbm, os.X_OK)
    if has_library:
        for name, _ in [(name, kind) for name, kind, _, _ in CASES] + EXTRA_INPUTS:
            library_outputs(library, program, yztopbm, os.path.join(args.inputs, name))
        print("the library's output, and its floors', equals the programs', byte for byte, on every input")
    elif not args.variants_only:
        print(f"the library's path: not measured (no {library} or {yztopbm})")
    if hasattr(os, "sched_getaffinity"):
        cpus = sorted(os.sched_getaffinity(0))
        print(f"runs: {args.runs} of each, interleaved; cpus: {cpus if len(cpus) <= 4 else f'{len(cpus)} cpus'}")

    if not args.variants_only:
        print(f"{'input':34} {'x cat':>6} {'x ideal':>7} {'target':>6} {'ideal x cat':>11}"
              + (f"  {'pbmtoyz instr':>16} {'ideal instr':>16}" if args.callgrind else ""))
    slower = []
    for name, kind, target, unit in cases:
        path = os.path.join(args.inputs, name)
        plain_env = environment("")
        commands = {"pbmtoyz": ([program, path], plain_env)}
        if not args.variants_only:
            commands["cat"] = ([cat, path], plain_env)
            for ideal_argv in ideal_argvs[kind]:
                commands[" ".join(["ideal", *ideal_argv[1:]])] = ([*ideal_argv, path], plain_env)
        if kind == "plain":
            for variant, tunables in narrower.items():
                commands[variant] = ([program, path], environment(tunables))
        times = {who: [] for who in commands}
        order_run = list(commands)
        for run in range(args.runs):
            # Each takes each place in turn, so none always follows the same one.
            shift = run % len(order_run)
            for who in order_run[shift:] + order_run[:shift]:
                times[who].append(run_once(*commands[who]))
        median = {who: statistics.median(values) for who, values in times.items()}
        ideal_name = None
        if not args.variants_only:
            ideal_name = min((who for who in median if who.startswith("ideal")), key=median.get)
            against_cat = median["pbmtoyz"] / median["cat"]
            against_ideal = median["pbmtoyz"] / median[ideal_name]
            line = (f"{name:34} {against_cat:6.2f} {against_ideal:7.2f} {target:6.2f}"
                    f" {median[ideal_name] / median['cat']:11.2f}")
            if args.callgrind:
                # Raw input takes no plain-row variant, nor a setting to choose one.
                ours = instructions(commands["pbmtoyz"][0],
                                    env=valgrind_env(under_valgrind, default) if kind == "plain" else plain_env)
                line += (f"  {per_unit(ours, path, unit):>16}"
                         f" {per_unit(instructions(commands[ideal_name][0]), path, unit):>16}")
            line += "" if against_ideal <= target else "  MISSED"
            print(line + ("" if kind == "raw" else f"  (floor: {ideal_name}; pbmtoyz: {default})"))
        else:
            print(f"{name:34}  pbmtoyz: {default}")
        for variant in (narrower if kind == "plain" else {}):
            ratio = median["pbmtoyz"] / median[variant]
            line = f"  {variant + ' variant':32} {'':6} "
            line += f"{median[variant] / median[ideal_name]:7.2f}" if ideal_name else f"{'':7}"
            line += f"  default x {variant}: {ratio:.2f}"
            if args.callgrind:
                count = instructions(commands[variant][0], env=valgrind_env(under_valgrind, variant))
                line += f"  instr {per_unit(count, path, unit)}"
            if ratio > 1 + args.variant_tolerance:
                slower.append(f"{name}: the default ({default}) takes {ratio:.2f} x the time of {variant}")
                line += "  SLOWER"
            print(line)

    if has_library:
        library_timing(library, ideals, args.inputs, args.runs)
    if args.callgrind and has_library:
        library_table(library, program, yztopbm, args.inputs)
    if not args.variants_only:
        report_memory(program, args.inputs)
    if slower:
        sys.exit("FAILED: the default plain-row variant is more than "
                 f"{args.variant_tolerance:.0%} slower than a narrower one here:\n  " + "\n  ".join(slower))


def valgrind_env(under_valgrind, variant):
    """The setting that gives VARIANT under valgrind, whose processor is not the host's."""
    tunables = next((t for t in HIDING if under_valgrind.get(t) == variant), None)
    if tunables is None:
        sys.exit(f"no setting gives the {variant} variant under valgrind")
    return environment(tunables)


def report_memory(program, inputs):
    # Memory must not grow with the height.
    if shutil.which("gdb") is None:
        print("peak resident: not measured (needs gdb)")
        return
    peaks = {name: peak_kib(program, os.path.join(inputs, name)) for name in ("raw-4095x4095.pbm", "raw-4095x1.pbm")}
    tall, short = peaks["raw-4095x4095.pbm"], peaks["raw-4095x1.pbm"]
    verdict = "" if tall - short < 64 else "  MISSED"
    print(f"peak resident: 4095x4095 {tall} KiB, 4095x1 {short} KiB, difference {tall - short} KiB (under 64){verdict}")


if __name__ == "__main__":
    main()
