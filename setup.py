"""The native module of the Python package, built by the project's CMake:
configured for the interpreter that runs the build, only the module's target
built, and the module copied where setuptools packs it."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class cmake_build_ext(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF", "-DDRUMWAV_BENCH=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "_drumwav", "-j", jobs], check=True)
        built = next((build / "python" / "drumwav").glob("_drumwav*.so"), None)
        if built is None:
            raise RuntimeError("CMake did not build the module: see its output above (python3-dev, "
                               "python3-numpy and python3-pybind11 are needed)")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("drumwav._drumwav", sources=[])], cmdclass={"build_ext": cmake_build_ext})
