#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The installed library as its users meet it: installs the build into a
temporary prefix and builds tests/install/consumer/ against it, in C and in
C++ (pbmtoyz.hpp), through CMake's find_package and through pkg-config,
shared and static.

    PYTHONPATH=tests/support python3 tests/install/installed_library_test.py \
        BUILD_DIR CMAKE GENERATOR MAKE_PROGRAM LIBDIR CXX \
        [--sanitized] [--cross-compiled] [--emulator=WORD;...]

LIBDIR is CMAKE_INSTALL_LIBDIR, CXX the build's C++ compiler. The C
compiler is $CC or cc, as for any user.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import programs

BUILD = CMAKE = GENERATOR = MAKE_PROGRAM = LIBDIR = CXX = None
SANITIZED = CROSS_COMPILED = False
CONSUMER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "consumer")

# What consumer.c and consumer.cpp write: the header "yz", the width 10 and the height 3 as
# two digits each (0x20 + 0, 0x20 + 10; 0x20 + 0, 0x20 + 3), "!" and " ",
# then the rows of two bytes: ten black pixels, black and white by turns,
# all white.
EXPECTED = b"yz * #! " + bytes([0xFF, 0xC0, 0xAA, 0x80, 0x00, 0x00])

# How a strict C++17 user compiles consumer.cpp.
CXX17_FLAGS = ["-std=c++17", "-Wall", "-Wextra", "-Wpedantic", "-Werror"]

# consumer/'s programs, C and C++, each linking one of the package's
# targets, and whether that is the shared library.
CONSUMER_TARGETS = [(f"consumer{language}_{target}", shared) for language in ("", "_cpp")
                    for target, shared in (("pbmtoyz", True), ("pbmtoyz_shared", True), ("pbmtoyz_static", False))]

# The core's own targets, which the installed package must not name.
INTERNAL_TARGETS = ("pbmtoyz_platform", "pbmtoyz_codec", "pbmtoyz_pbm", "pbmtoyz_yz", "pbmtoyz_convert",
                    "pbmtoyz_core", "pbmtoyz_options", "pbmtoyz_hardening")

# The shared library's file, and its SONAME, the major version alone.
VERSION = None
LIBRARY = SONAME = None

_prefix = None


def prefix():
    """The temporary prefix, installed into on first use (stripped, as the packages are)."""
    global _prefix
    if _prefix is None:
        _prefix = tempfile.mkdtemp(prefix="pbmtoyz-install-")
        # A DESTDIR in the environment (a packager's) would put it elsewhere.
        environment = {name: value for name, value in os.environ.items() if name != "DESTDIR"}
        run([CMAKE, "--install", BUILD, "--prefix", _prefix, "--strip"], env=environment)
    return _prefix


def libdir():
    return os.path.join(prefix(), LIBDIR)


def run(command, **kwargs):
    """Runs COMMAND; on failure, fails with its output."""
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{command} exited {result.returncode}:\n{result.stdout.decode(errors='replace')}\n"
                             f"{result.stderr.decode(errors='replace')}")
    return result


def c_compiler():
    return shutil.which(os.environ.get("CC", "cc"))


def needed(program):
    """The shared libraries PROGRAM names (readelf -d NEEDED)."""
    dynamic = run(["readelf", "-d", program]).stdout.decode()
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)


def header_functions():
    with open(os.path.join(prefix(), "include", "pbmtoyz.h")) as header:
        return re.findall(r"PBMTOYZ_API\s[^;(]*?\b(pbmtoyz_\w+)\s*\(", header.read())


class InstalledLibrary(unittest.TestCase):
    def setUp(self):
        if CROSS_COMPILED:
            self.skipTest("a cross build's library cannot be linked by this machine's compilers")
        if SANITIZED:
            self.skipTest("the library is built with the sanitizers, whose run-time a consumer would have to link")
        if not shutil.which("readelf"):
            self.skipTest("there is no readelf here")

    def test_installed_files(self):
        for path in ("include/pbmtoyz.h", "include/pbmtoyz.hpp", f"{LIBDIR}/libpbmtoyz.a", f"{LIBDIR}/pkgconfig/pbmtoyz.pc",
                     "share/man/man3/pbmtoyz.3.gz"):
            self.assertTrue(os.path.isfile(os.path.join(prefix(), path)), path)
        # The names a link and the loader look for, each pointing at the next.
        self.assertEqual(os.readlink(os.path.join(libdir(), "libpbmtoyz.so")), SONAME)
        self.assertEqual(os.readlink(os.path.join(libdir(), SONAME)), LIBRARY)
        package = os.path.join(libdir(), "cmake", "pbmtoyz")
        for name in ("pbmtoyz-config.cmake", "pbmtoyz-config-version.cmake", "pbmtoyz-targets.cmake"):
            self.assertTrue(os.path.isfile(os.path.join(package, name)), name)
        for name in os.listdir(package):
            with open(os.path.join(package, name)) as file:
                text = file.read()
            for internal in INTERNAL_TARGETS:
                self.assertNotRegex(text, rf"\b{internal}\b", f"{name} names the build's own target {internal}")

    def test_shared_library_exports_its_prefix_alone(self):
        library = os.path.join(libdir(), LIBRARY)
        symbols = run(["nm", "-D", "--defined-only", library]).stdout.decode().splitlines()
        names = set()
        for line in symbols:
            match = re.fullmatch(r"[0-9a-f]+ (?:T (pbmtoyz_\w+)@@PBMTOYZ_1(?:\.[0-9]+)?|A PBMTOYZ_1(?:\.[0-9]+)?)", line)
            self.assertIsNotNone(match, f"exported: {line}")
            if match.group(1):
                names.add(match.group(1))
        self.assertEqual(names, set(header_functions()))
        dynamic = run(["readelf", "-d", library]).stdout.decode()
        self.assertIn(f"Library soname: [{SONAME}]", dynamic)
        self.assertNotRegex(dynamic, r"RPATH|RUNPATH")

    def test_manual_page_names_every_function(self):
        with gzip.open(os.path.join(prefix(), "share", "man", "man3", "pbmtoyz.3.gz"), "rt") as page:
            text = page.read().replace("\\_", "_")
        missing = [name for name in header_functions() if not re.search(rf"\b{name}\b", text)]
        self.assertEqual(missing, [], "functions of the header that pbmtoyz(3) leaves out")

    def test_header_compiles_as_c99_and_cxx11(self):
        include = "-I" + os.path.join(prefix(), "include")
        cases = [("C99", c_compiler(), ["-x", "c", "-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror"]),
                 ("C++11", CXX, ["-x", "c++", "-std=c++11", "-pedantic", "-Wall", "-Werror"])]
        for name, compiler, flags in cases:
            for static in ([], ["-DPBMTOYZ_STATIC"]):
                with self.subTest(name, static=static):
                    if not compiler:
                        self.skipTest(f"there is no {name} compiler here")
                    run([compiler, *flags, *static, include, "-fsyntax-only", os.path.join(CONSUMER, "consumer.c")])

    def test_cxx_header_compiles_with_gcc_and_clang(self):
        # Whichever compiler built the library: pbmtoyz.hpp as strict C++17,
        # with exceptions and without (where only its try_ forms are left).
        include = "-I" + os.path.join(prefix(), "include")
        header = os.path.join(prefix(), "include", "pbmtoyz.hpp")
        compilers = [path for path in dict.fromkeys([CXX, shutil.which("g++"), shutil.which("clang++")]) if path]
        for compiler in compilers:
            for exceptions in ([], ["-fno-exceptions"]):
                with self.subTest(os.path.basename(compiler), exceptions=exceptions):
                    run([compiler, "-x", "c++", *CXX17_FLAGS, *exceptions, include, "-fsyntax-only", header])

    def test_find_package_targets(self):
        if not c_compiler():
            self.skipTest("there is no C compiler (cc) here")
        with tempfile.TemporaryDirectory() as build:
            configure = [CMAKE, "-S", CONSUMER, "-B", build, "-G", GENERATOR, f"-DCMAKE_PREFIX_PATH={prefix()}",
                         f"-DCMAKE_C_COMPILER={c_compiler()}", f"-DCMAKE_CXX_COMPILER={CXX}",
                         "-DCMAKE_BUILD_TYPE=Release", f"-DPBMTOYZ_WANTED_VERSION={VERSION}"]
            if MAKE_PROGRAM:
                configure.append(f"-DCMAKE_MAKE_PROGRAM={MAKE_PROGRAM}")
            run(configure)
            with open(os.path.join(build, "CMakeCache.txt")) as cache:
                found = re.search(r"^pbmtoyz_DIR:PATH=(.*)$", cache.read(), re.M).group(1)
            self.assertEqual(os.path.realpath(found), os.path.realpath(os.path.join(libdir(), "cmake", "pbmtoyz")))
            run([CMAKE, "--build", build])
            for target, shared in CONSUMER_TARGETS:
                with self.subTest(target):
                    program = os.path.join(build, target)
                    self.assertEqual(run([program]).stdout, EXPECTED)
                    self.assertEqual(SONAME in needed(program), shared)

    def test_add_subdirectory_targets(self):
        # The same targets when a project builds pbmtoyz's source tree as
        # part of its own, as pbmtoyz(3) suggests.
        if not c_compiler():
            self.skipTest("there is no C compiler (cc) here")
        if CROSS_COMPILED:
            self.skipTest("the consumer is built for this machine")
        source = os.path.dirname(os.path.dirname(os.path.dirname(CONSUMER)))
        with tempfile.TemporaryDirectory() as build:
            configure = [CMAKE, "-S", CONSUMER, "-B", build, "-G", GENERATOR, f"-DPBMTOYZ_SOURCE_DIR={source}",
                         f"-DCMAKE_C_COMPILER={c_compiler()}", f"-DCMAKE_CXX_COMPILER={CXX}",
                         "-DCMAKE_BUILD_TYPE=Release"]
            if MAKE_PROGRAM:
                configure.append(f"-DCMAKE_MAKE_PROGRAM={MAKE_PROGRAM}")
            run(configure)
            run([CMAKE, "--build", build, "--target", *(target for target, _ in CONSUMER_TARGETS)])
            for target, shared in CONSUMER_TARGETS:
                with self.subTest(target):
                    program = os.path.join(build, target)
                    self.assertEqual(run([program]).stdout, EXPECTED)
                    self.assertEqual("libpbmtoyz.so.1" in needed(program), shared)

    def pkg_config(self, *args):
        if not shutil.which("pkg-config"):
            self.skipTest("there is no pkg-config here")
        if not c_compiler():
            self.skipTest("there is no C compiler (cc) here")
        environment = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir(), "pkgconfig"))
        return run(["pkg-config", *args, "pbmtoyz"], env=environment).stdout.decode().split()

    def pkg_config_programs(self):
        """The compiler, its flags and the source of each consumer: C99 and strict C++17."""
        return [("C", c_compiler(), ["-std=c99", "-pedantic", "-Wall", "-Wextra", "-Werror"], "consumer.c"),
                ("C++", CXX, CXX17_FLAGS, "consumer.cpp")]

    def test_pkg_config_shared(self):
        cflags, libs = self.pkg_config("--cflags"), self.pkg_config("--libs")
        self.assertNotIn("-DPBMTOYZ_STATIC", cflags)
        for language, compiler, flags, source in self.pkg_config_programs():
            with self.subTest(language), tempfile.TemporaryDirectory() as build:
                program = os.path.join(build, "consumer")
                run([compiler, *flags, *cflags, os.path.join(CONSUMER, source), "-o", program, *libs])
                self.assertIn(SONAME, needed(program))
                output = run([program], env=dict(os.environ, LD_LIBRARY_PATH=libdir())).stdout
                self.assertEqual(output, EXPECTED)

    def test_pkg_config_static(self):
        # --static gives what a wholly static link needs (cc -static): beside
        # libpbmtoyz.so, -lpbmtoyz takes the archive only there.
        cflags, libs = self.pkg_config("--static", "--cflags"), self.pkg_config("--static", "--libs")
        self.assertIn("-DPBMTOYZ_STATIC", cflags)
        for language, compiler, flags, source in self.pkg_config_programs():
            with self.subTest(language), tempfile.TemporaryDirectory() as build:
                program = os.path.join(build, "consumer")
                run([compiler, "-static", *flags, *cflags, os.path.join(CONSUMER, source), "-o", program, *libs])
                self.assertEqual(needed(program), [])
                self.assertEqual(run([program]).stdout, EXPECTED)


if __name__ == "__main__":
    programs.take_emulator_option()
    for flag in ("--sanitized", "--cross-compiled"):
        if flag in sys.argv:
            sys.argv.remove(flag)
            SANITIZED = SANITIZED or flag == "--sanitized"
            CROSS_COMPILED = CROSS_COMPILED or flag == "--cross-compiled"
    BUILD, CMAKE, GENERATOR, MAKE_PROGRAM, LIBDIR, CXX = (sys.argv.pop(1) for _ in range(6))
    BUILD = os.path.abspath(BUILD)
    VERSION = programs.project_version()
    LIBRARY = f"libpbmtoyz.so.{VERSION}"
    SONAME = f"libpbmtoyz.so.{VERSION.split('.')[0]}"
    try:
        programs.main()
    finally:
        if _prefix is not None:
            shutil.rmtree(_prefix, ignore_errors=True)
