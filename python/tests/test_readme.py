# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""The package README's recipe for saving over a file: a save that is
refused leaves the file that was there as it was."""
import pathlib
import re

import pytest
from PIL import Image

import pillow_yz  # noqa: F401  registers the format
from bitmaps import assert_same_bytes, image_of, random_rows, yz_file

README = pathlib.Path(__file__).resolve().parents[1] / "README.md"


def recipe():
    section = README.read_text().split("\n## Saving over a file\n", 1)[1].split("\n## ", 1)[0]
    [code] = re.findall(r"```python\n(.*?)```", section, re.S)
    names = {}
    exec(code, names)
    return names["save_yz"]


@pytest.mark.parametrize(
    "image, error",
    [(Image.new("1", (4096, 1)), ValueError), (Image.new("L", (4, 4)), OSError)],
    ids=["too wide", "mode L"],
)
def test_refused_save_keeps_the_file_there(tmp_path, image, error):
    save_yz = recipe()
    path = tmp_path / "kept.yz"
    old = yz_file(3, 1, [[1, 0, 1]])
    path.write_bytes(old)

    with pytest.raises(error):
        save_yz(image, path)
    assert_same_bytes(path.read_bytes(), old)
    assert [entry.name for entry in tmp_path.iterdir()] == ["kept.yz"]

    rows = random_rows(9, 2, seed=9)
    save_yz(image_of(9, 2, rows), path)
    assert_same_bytes(path.read_bytes(), yz_file(9, 2, rows))
    assert [entry.name for entry in tmp_path.iterdir()] == ["kept.yz"]
