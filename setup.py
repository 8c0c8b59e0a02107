# The compiled extension qel._qel: the model core, the probabilities' API
# with the plug-ins' checks, the fitting library and the package's bindings,
# all from this repository's sources. Everything else about the package is
# in pyproject.toml.
import glob
import os
import sys

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

# QEL_BUILD_JOBS compiles that many sources at once (default: all cores).
ParallelCompile("QEL_BUILD_JOBS").install()

sources = (sorted(glob.glob("core/*.cpp")) + sorted(glob.glob("api/*.cpp")) + sorted(glob.glob("fit/*.cpp"))
           + sorted(glob.glob("python/src/*.cpp")))
flags = [] if sys.platform == "win32" else ["-fno-math-errno"]

extension = Pybind11Extension(
    "qel._qel",
    sources,
    include_dirs=["core", "api", "fit"],
    depends=sorted(glob.glob("core/*.h") + glob.glob("api/*.h") + glob.glob("fit/*.h")),
    cxx_std=17,
    extra_compile_args=flags,
    extra_link_args=[] if sys.platform == "win32" else ["-pthread"],
)

# Intermediate files go to QEL_BUILD_TEMP, or beside the CMake build tree.
build_base = os.environ.get("QEL_BUILD_TEMP", os.path.join("build", "setuptools"))

setup(ext_modules=[extension], options={"build": {"build_base": build_base}})
