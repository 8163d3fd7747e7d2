# Builds the extension kavro._kavro with CMake (the same targets as the CMake build: the
# static kavro libraries and python/src/), for pip; the pure-Python files come from
# python/kavro/.
import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def run(self):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DKAVRO_BUILD_TESTS=OFF", "-DKAVRO_BUILD_BENCH=OFF", "-DKAVRO_BUILD_JAVA=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ccache"):
            configure += ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache", "-DCMAKE_C_COMPILER_LAUNCHER=ccache"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "kavro_python", "-j", str(os.cpu_count() or 1)],
                       check=True)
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
