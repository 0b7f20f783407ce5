"""The build step of `pip install .`: configures CMake with the Python module alone (no window,
no command-line tool, no tests, no benchmarks, no packaging) for the interpreter that runs this
script, builds it and hands the compiled part of the package, parvex._core, to setuptools,
which puts it into the wheel beside the package's Python files.

CMAKE_ARGS adds arguments to the configuration, such as
-DCMAKE_CXX_COMPILER_LAUNCHER=ccache; CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs.
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def project_version():
    cmake_lists = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*Parvex\s+VERSION\s+([0-9.]+)", cmake_lists).group(1)


class CMakeExtension(Extension):
    """A module that CMake builds from the whole source tree, not from sources listed here."""

    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(SOURCE), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPARVEX_BUILD_APP=OFF", "-DPARVEX_BUILD_CLI=OFF", "-DPARVEX_BUILD_BENCH=OFF",
            "-DPARVEX_BUILD_TESTS=OFF", "-DPARVEX_PACKAGING=OFF",
            # The interpreter running pip, whose headers, ABI and extension suffix the module
            # takes, rather than the distribution's that CMake would choose by itself.
            f"-DPython3_EXECUTABLE={sys.executable}",
            *shlex.split(os.environ.get("CMAKE_ARGS", "")),
        ]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "parvex_python",
                        "--parallel", jobs], check=True)
        # CMake writes where the module is, whatever the generator puts it.
        built = pathlib.Path((build / "parvex_module_path.txt").read_text(encoding="utf-8"))
        destination = pathlib.Path(self.get_ext_fullpath(extension.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, destination)


setup(
    version=project_version(),
    # The package's metadata beside the build, not among the sources.
    options={"egg_info": {"egg_base": "build"}},
    ext_modules=[CMakeExtension("parvex._core")],
    cmdclass={"build_ext": CMakeBuild},
)
