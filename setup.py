"""The build of the Python package: the project's CMake builds the analysis library and
the libraries it links, and installs them with the package's modules into the package
folder, where the package finds them. The settings are in pyproject.toml; this file
holds what they cannot say.

VOXSIFT_BUILD_DIR names the folder the build works in (default: build/pip in the source),
so that a later build reuses CMake's; CMAKE_BUILD_PARALLEL_LEVEL sets its jobs."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

SOURCE = os.path.dirname(os.path.abspath(__file__))
WORK = os.path.abspath(os.environ.get("VOXSIFT_BUILD_DIR") or os.path.join(SOURCE, "build", "pip"))


def project_version():
    """The version of project() in the top CMakeLists.txt, the one the libraries, the tool
    and the Debian packages carry."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as stream:
        found = re.search(r"^project\(varnel VERSION ([0-9][0-9.]*)", stream.read(), re.MULTILINE)
    if not found:
        sys.exit("voxsift: no project(varnel VERSION ...) in %s" % os.path.join(SOURCE, "CMakeLists.txt"))
    return found.group(1)


def run(command):
    print(" ".join(command), flush=True)
    subprocess.run(command, check=True)


class cmake_build_py(build_py):
    """Installs the CMake component python_wheel, the package folder with its libraries,
    in place of copying the modules."""

    def run(self):
        if not sys.platform.startswith("linux"):
            sys.exit("voxsift: pip builds the package on Linux; on Windows take the zip of scripts/package.sh")
        build = os.path.join(WORK, "cmake")
        # Only the libraries: neither the tool nor the tests and benchmarks; a warning of a
        # newer compiler does not stop a user's install.
        run(["cmake", "-S", SOURCE, "-B", build, "-DVARNEL_BUILD_TOOLS=OFF", "-DVARNEL_BUILD_TESTS=OFF",
             "-DVARNEL_BUILD_BENCH=OFF", "-DVARNEL_WERROR=OFF"])
        jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(len(os.sched_getaffinity(0)))]
        run(["cmake", "--build", build] + jobs)
        # What an earlier build left there (a module since removed) stays out of the wheel.
        shutil.rmtree(os.path.join(self.build_lib, "voxsift"), ignore_errors=True)
        run(["cmake", "--install", build, "--component", "python_wheel", "--prefix", os.path.abspath(self.build_lib),
             "--strip"])


class platform_wheel(bdist_wheel):
    """The package holds compiled libraries but no extension module: a wheel for this
    platform that any Python 3 takes."""

    def get_tag(self):
        return ("py3", "none") + tuple(super().get_tag()[2:])


class platform_distribution(Distribution):
    """Libraries of this platform: the package goes where compiled modules go."""

    def has_ext_modules(self):
        return True


os.makedirs(WORK, exist_ok=True)
setup(version=project_version(), packages=["voxsift"], package_dir={"": "python"}, distclass=platform_distribution,
      cmdclass={"build_py": cmake_build_py, "bdist_wheel": platform_wheel},
      options={"build": {"build_base": WORK}, "egg_info": {"egg_base": WORK}})
