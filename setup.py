"""The build of the Python module korvab for pip: the project's CMake builds the extension korvab._core
and the program for the interpreter that runs this, and they are copied into the package with the
standard FREQ.DAT. The package itself is python/korvab (pyproject.toml). The commands korvab,
korvab-deck and korvab-plot go where pip puts scripts (the environment's bin/, on its PATH), as
cmake --install puts them in the prefix's bin/."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Distribution, Extension, setup
from setuptools.command.build_ext import build_ext

build_scripts = Distribution().get_command_class("build_scripts")

ROOT = pathlib.Path(__file__).resolve().parent
COMMANDS = ["korvab", "korvab-deck", "korvab-plot"]


def cmake_build_dir(command):
    """The folder of the project's CMake build, under the build_ext command's temporary folder."""
    return pathlib.Path(command.get_finalized_command("build_ext").build_temp).resolve() / "cmake"


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = cmake_build_dir(self)
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), f"-DPython_EXECUTABLE={sys.executable}",
                        "-DBUILD_TESTING=OFF"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "--build", str(build), "--target", "korvab_python", *COMMANDS, "-j", jobs],
                       check=True)
        built = build / "python" / "korvab"
        core = pathlib.Path(self.get_ext_fullpath(ext.name))
        core.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(next(built.glob("_core*" + os.path.splitext(core.name)[1])), core)
        # The program itself, not the build tree's link to it, and the standard period set.
        for relative in ("bin/korvab", "share/korvab/FREQ.DAT"):
            target = core.parent / relative
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2((built / relative).resolve(), target)


class Commands(build_scripts):
    """The programs as the CMake build made them (build_ext runs first), copied as they are: the
    standard command would read them as text, to adjust a Python script's first line."""

    def run(self):
        self.mkpath(self.build_dir)
        build = cmake_build_dir(self)
        for name in self.scripts:
            target = os.path.join(self.build_dir, name)
            shutil.copy2(build / name, target)
            os.chmod(target, 0o755)


setup(ext_modules=[Extension("korvab._core", sources=[])], scripts=COMMANDS,
      cmdclass={"build_ext": CMakeBuild, "build_scripts": Commands},
      options={"build": {"build_base": "build-pip"}})
