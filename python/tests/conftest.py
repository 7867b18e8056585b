# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""The built programs, named by the environment as ctest names them."""
import os
import subprocess

import pytest


def _program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set to the built program (ctest sets it)")
    return path


class Programs:
    def __init__(self, pbmtoyz, yztopbm):
        self.pbmtoyz = pbmtoyz
        self.yztopbm = yztopbm

    @staticmethod
    def run(program, path):
        """PROGRAM's standard output for the file PATH; a failed run fails the test."""
        done = subprocess.run([program, str(path)], capture_output=True, check=False)
        assert done.returncode == 0, f"{program} {path}: status {done.returncode}: {done.stderr.decode()}"
        return done.stdout


@pytest.fixture(scope="session")
def programs():
    return Programs(_program("PBMTOYZ"), _program("YZTOPBM"))
