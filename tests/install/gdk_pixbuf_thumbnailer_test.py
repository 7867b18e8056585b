#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The gdk-pixbuf loader as the desktop loads it: gdk-pixbuf-query-loaders
lists the built module in a cache of its own, shared-mime-info learns
image/x-yz from desktop/pbmtoyz.xml in a database of its own, and the
thumbnailer entry's Exec line draws a thumbnail of a YZ bitmap, or fails
with the library's message:

    PYTHONPATH=tests/support python3 tests/install/gdk_pixbuf_thumbnailer_test.py \
        MODULE THUMBNAILER MIME_XML QUERY_LOADERS PBMTOYZ SAMPLE_PBM
"""
import os
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

import programs

MODULE = THUMBNAILER = MIME_XML = QUERY_LOADERS = PBMTOYZ = SAMPLE = None


def png_size(path):
    with open(path, "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


class Thumbnailer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        work = cls.work.name
        cls.environment = dict(os.environ)
        missing = [tool for tool in (QUERY_LOADERS, "update-mime-database", "gdk-pixbuf-thumbnailer")
                   if shutil.which(tool) is None]
        cls.missing = ", ".join(missing)
        if missing:
            return
        cache = os.path.join(work, "loaders.cache")
        with open(cache, "w") as out:
            subprocess.run([QUERY_LOADERS, MODULE], stdout=out, check=True)
        with open(cache) as listing:
            cls.cache = listing.read()
        mime = os.path.join(work, "share", "mime")
        os.makedirs(os.path.join(mime, "packages"))
        shutil.copy(MIME_XML, os.path.join(mime, "packages"))
        subprocess.run(["update-mime-database", mime], check=True, capture_output=True)
        cls.environment.update(GDK_PIXBUF_MODULE_FILE=cache,
                               XDG_DATA_DIRS=os.path.join(work, "share") + ":/usr/local/share:/usr/share")
        with open(THUMBNAILER) as entry:
            lines = [line.strip() for line in entry if line.startswith("Exec=")]
        cls.exec_words = shlex.split(lines[0][len("Exec="):])

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def setUp(self):
        if self.missing:
            self.skipTest(f"needs {self.missing}")

    def thumbnail(self, data, size):
        source = os.path.join(self.work.name, "image.yz")
        output = os.path.join(self.work.name, "thumbnail.png")
        if os.path.exists(output):
            os.remove(output)
        with open(source, "wb") as out:
            out.write(data)
        uri = "file://" + source
        command = [{"%s": str(size), "%u": uri, "%o": output}.get(word, word) for word in self.exec_words]
        result = subprocess.run(command, capture_output=True, text=True, env=self.environment)
        return result, output

    def test_the_cache_lists_the_loader(self):
        self.assertIn('"yz" 4 "gdk-pixbuf" "YZ bitmap" "MIT"', self.cache)
        self.assertIn('"image/x-yz" ""', self.cache)
        self.assertIn('"yz    !" "  xxxx " 100', self.cache)

    def test_a_bitmap_gets_its_thumbnail(self):
        yz = subprocess.run([PBMTOYZ, SAMPLE], capture_output=True, check=True).stdout
        width = (yz[2] - 0x20) * 64 + yz[3] - 0x20
        height = (yz[4] - 0x20) * 64 + yz[5] - 0x20
        result, output = self.thumbnail(yz, 128)
        self.assertEqual(result.returncode, 0, result.stderr)
        thumbnail_width, thumbnail_height = png_size(output)
        # Scaled to 128 on its longer side, its shape kept.
        self.assertEqual(max(thumbnail_width, thumbnail_height), 128)
        self.assertAlmostEqual(thumbnail_width / thumbnail_height, width / height, delta=0.1)

    def test_a_bad_bitmap_fails_with_the_library_message(self):
        cases = {
            "rows missing": (b"yz ! \"! \x80", "premature end of file in row 2 of 2"),
            "depth 2": (b'yz ! !" \x80', "unsupported depth 2"),
        }
        for name, (data, message) in cases.items():
            with self.subTest(name):
                result, output = self.thumbnail(data, 64)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    programs.take_emulator_option()
    MODULE, THUMBNAILER, MIME_XML, QUERY_LOADERS, PBMTOYZ, SAMPLE = sys.argv[1:7]
    del sys.argv[1:7]
    programs.main()
