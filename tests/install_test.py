#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the build into a temporary prefix and runs what was installed:

    python3 install_test.py BUILD_DIR SAMPLE_PBM
"""
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SAMPLE = None


class Install(unittest.TestCase):
    def test_installed_programs_and_pages(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
            for page in ("man1/pbmtoyz.1.gz", "man1/yztopbm.1.gz", "man5/yz.5.gz"):
                self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", page)), page)
            pbmtoyz = os.path.join(prefix, "bin", "pbmtoyz")
            yztopbm = os.path.join(prefix, "bin", "yztopbm")
            yz = subprocess.run([pbmtoyz, SAMPLE], capture_output=True, check=True).stdout
            self.assertEqual(yz[:8], b"yz H ,! ")
            pbm = subprocess.run([yztopbm], input=yz, capture_output=True, check=True).stdout
            again = subprocess.run([pbmtoyz], input=pbm, capture_output=True, check=True).stdout
            self.assertEqual(again, yz)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    SAMPLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
