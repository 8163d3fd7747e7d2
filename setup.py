# Builds the extension kavro._kavro with CMake (the same targets as the CMake build: the
# static kavro libraries and python/src/), for pip; the pure-Python files come from
# python/kavro/.
import functools
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def terminal():
    """The terminal pip runs in, opened for writing; None without one. pip keeps the build's
    own output to itself (it shows it with -v), so the build's steps are told there."""
    try:
        return open("/dev/tty", "w", buffering=1)
    except OSError:
        return None


class CMakeBuild(build_ext):
    def run(self):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DKAVRO_BUILD_TESTS=OFF", "-DKAVRO_BUILD_BENCH=OFF", "-DKAVRO_BUILD_JAVA=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        tty = terminal()
        # CMake's own lines ("[ 42%] Building CXX object ...") are the progress.
        shown = dict(stdout=tty, stderr=subprocess.STDOUT) if tty else {}
        say = functools.partial(print, file=tty or sys.stderr, flush=True)
        try:
            say(f"kavro: configuring the C++ build in {build}")
            subprocess.run(configure, check=True, **shown)
            say("kavro: building the extension with CMake (Release; a first build takes some minutes)")
            subprocess.run(["cmake", "--build", str(build), "--target", "kavro_python", "-j",
                            str(os.cpu_count() or 1)], check=True, **shown)
            say("kavro: extension built")
        finally:
            if tty:
                tty.close()
        for ext in self.extensions:
            built = next((build / "python" / "kavro").glob("_kavro*.so"))
            target = pathlib.Path(self.get_ext_fullpath(ext.name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, target)


setup(
    packages=["kavro"],
    package_dir={"": "python"},
    package_data={"kavro": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("kavro._kavro", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build-pip"}},
)
