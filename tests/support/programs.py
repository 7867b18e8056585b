# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""How the end-to-end tests start the programs they test.

The drivers always run on the build machine. A cross build's programs run
through the emulator CMake was given (CMAKE_CROSSCOMPILING_EMULATOR), passed
to each driver as --emulator=WORD;WORD;... in CMake's list form, e.g.
--emulator=qemu-s390x;-L;/usr/s390x-linux-gnu. Without it the programs run
directly.
"""
import os
import sys
import unittest

EMULATOR = []

EMULATOR_OPTION = "--emulator="


def take_emulator_option(argv=sys.argv):
    """Removes --emulator=... from ARGV and keeps its words for command()."""
    for argument in list(argv[1:]):
        if argument.startswith(EMULATOR_OPTION):
            argv.remove(argument)
            EMULATOR[:] = [word for word in argument[len(EMULATOR_OPTION) :].split(";") if word]


def command(program, *args):
    return [*EMULATOR, program, *args]


def emulator_name():
    """The emulator's file name, e.g. "qemu-s390x" or "run_under_wine.sh"; "" when the programs run directly."""
    return os.path.basename(EMULATOR[0]) if EMULATOR else ""


def under_wine():
    return "wine" in emulator_name()


def why_no_address_space_cap():
    """Why an RLIMIT_AS cap cannot be put on the program here, or None when it can.

    The cap would fall on the emulator as well: qemu-user reserves more than
    the whole cap for its guest and aborts, and wine maps its own libraries
    and Windows' address-space layout before the program starts.
    """
    if EMULATOR:
        return f"an address-space cap falls on {emulator_name()} itself, which cannot start under it"
    return None


def why_no_full_device():
    """Why writes to /dev/full cannot show the program's write-error path here, or None when they can."""
    if not os.path.exists("/dev/full"):
        return "there is no /dev/full here"
    return None


def why_no_directory_on_standard_input():
    """Why a directory cannot be the program's standard input here, or None when it can."""
    if under_wine():
        return "Windows opens no directory as a process's standard input (wine hands over one that reads EINVAL)"
    return None


def project_version():
    """The project's version, as "1.2.3": PBMTOYZ_VERSION in the environment,
    which CTest sets to CMake's PROJECT_VERSION for every driver."""
    version = os.environ.get("PBMTOYZ_VERSION")
    if not version:
        raise RuntimeError("PBMTOYZ_VERSION is not set to the project's version (ctest sets it)")
    return version


# What CTest counts as a skipped test (SKIP_RETURN_CODE in tests/CMakeLists.txt).
ALL_SKIPPED = 77


def main():
    """Runs the driver's tests, naming each skip and its reason; exits 0 when
    they pass, ALL_SKIPPED when every one was skipped, 1 otherwise."""
    result = unittest.main(verbosity=2, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(ALL_SKIPPED if result.testsRun > 0 and len(result.skipped) == result.testsRun else 0)
