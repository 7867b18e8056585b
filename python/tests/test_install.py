# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""The top README's Python lines, run as a user runs them from the top
folder of a clone: a virtual environment over the system's Pillow, the
package installed into it offline, the script converting a PNG to YZ and
back, and the check that the YZ bytes are pbmtoyz's."""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from PIL import Image

from test_png import make_png

PACKAGE = pathlib.Path(__file__).resolve().parents[1]
README = PACKAGE.parent / "README.md"


def readme_blocks(language):
    """The code blocks in LANGUAGE of the README's "Python and Pillow" section."""
    section = README.read_text().split("\n## Python and Pillow\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(rf"```{language}\n(.*?)```", section, re.S)


def test_readme_install_script_and_comparison(tmp_path, programs):
    # The package folder alone stands for the clone: pip builds in the
    # folder it installs from, which must not be the source tree.
    top = tmp_path / "clone"
    shutil.copytree(PACKAGE, top / "python", ignore=shutil.ignore_patterns("__pycache__", "*.egg-info", "build"))
    # "python3" is the interpreter running these tests, the one with Pillow;
    # pip reaches no index, and the package must come from the venv.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "python3").symlink_to(sys.executable)
    env = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    env.update(PATH=f"{bin_dir}{os.pathsep}{env['PATH']}", PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")

    def run(command):
        subprocess.run(command, shell=isinstance(command, str), cwd=top, env=env, check=True)

    install, comparison = readme_blocks("sh")
    apt, *lines = install.strip().splitlines()
    assert apt.startswith("sudo apt-get install ")  # the system's packages, there already
    for line in lines:
        run(line)
    python = top / "venv" / "bin" / "python"
    run([python, "-c", "import pillow_yz, sys; sys.exit(not pillow_yz.__file__.startswith(sys.prefix))"])

    make_png(top / "scan.png")
    [script] = readme_blocks("python")
    run([python, "-c", script])
    with Image.open(top / "back.png") as image:
        assert (image.mode, image.size) == ("1", (123, 45))

    for name in ("pbmtoyz", "yztopbm"):
        comparison = comparison.replace(f"build/release/{name}", shlex.quote(getattr(programs, name)))
    run(comparison)
