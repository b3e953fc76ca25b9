"""The build of the Python module korvab for pip: the project's CMake builds the extension korvab._core
and the program for the interpreter that runs this, and they are copied into the package with the
standard FREQ.DAT. The package itself is python/korvab (pyproject.toml)."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), f"-DPython_EXECUTABLE={sys.executable}",
                        "-DBUILD_TESTING=OFF"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "--build", str(build), "--target", "korvab_python", "-j", jobs], check=True)
        built = build / "python" / "korvab"
        core = pathlib.Path(self.get_ext_fullpath(ext.name))
        core.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(next(built.glob("_core*" + os.path.splitext(core.name)[1])), core)
        # The program itself, not the build tree's link to it, and the standard period set.
        for relative in ("bin/korvab", "share/korvab/FREQ.DAT"):
            target = core.parent / relative
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2((built / relative).resolve(), target)


setup(ext_modules=[Extension("korvab._core", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-pip"}})
