"""Builds quendarix._reader and quendarix._edit: the reader's, the files
library's, the writer's and the safe replace's static libraries with the
project's own CMake (one copy of their code), then the pybind11 extensions
on them."""
import os
import re
import subprocess
import sys
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    """The version the project's CMakeLists.txt gives."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"^\s+VERSION (\d+\.\d+\.\d+)$", text, re.MULTILINE).group(1)


class BuildWithReader(build_ext):
    """Builds the reader's library first, position-independent, and links it."""

    def build_extensions(self):
        build = Path(self.build_temp).resolve() / "reader"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
            "-DBUILD_TESTING=OFF", "-DBUILD_SHARED_LIBS=OFF", "-DQUENDARIX_BUILD_TOOL=OFF",
            "-DQUENDARIX_INSTALL=OFF", "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
            "-DQUENDARIX_ROOMS=ON"])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "quendarix_d88image",
                               "quendarix_d88files", *EDIT_TARGETS, "--parallel",
                               str(os.cpu_count() or 2)])
        for extension in self.extensions:
            extension.include_dirs += [str(ROOT / "image" / "include"),
                                       str(build / "image" / "include")]
            if extension.name == "quendarix._reader":
                extension.include_dirs += [str(ROOT / "files" / "include")]
                extension.extra_objects += [str(build / "files" / "libquendarix_d88files.a")]
            if extension.name == "quendarix._edit":
                extension.include_dirs += [str(ROOT), str(ROOT / "write" / "include")]
                extension.extra_objects += [str(build / folder / archive)
                                            for folder, archive in EDIT_ARCHIVES]
            extension.extra_objects += [str(build / "image" / "libquendarix-d88image.a")]
            extension.define_macros += [("QUENDARIX_STATIC_DEFINE", "1")]
        super().build_extensions()


# The writer's library and the rooms its save to a path goes through, in
# link order.
EDIT_ARCHIVES = [("write", "libquendarix_d88write.a"),
                 ("safe_output", "libquendarix_safe_output.a"),
                 ("image_guard", "libquendarix_image_guard.a"),
                 ("platform", "libquendarix_platform.a")]
EDIT_TARGETS = ["quendarix_d88write", "quendarix_safe_output", "quendarix_image_guard",
                "quendarix_platform"]


setup(
    version=project_version(),
    ext_modules=[Pybind11Extension("quendarix._reader",
                                   ["src/reader_module.cpp", "src/files_binding.cpp"],
                                   cxx_std=17),
                 Pybind11Extension("quendarix._edit", ["src/edit_module.cpp"], cxx_std=17)],
    cmdclass={"build_ext": BuildWithReader},
)
