"""The build backend of pyproject.toml: the project's own CMake builds the package's module (into a folder of
its own, so that pip install --no-build-isolation . needs nothing from the network), and the wheel holds the
package as build/python/framesmith has it.
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
NAME = "framesmith"
SUMMARY = "Browser-exact frames of GIF, WebP, APNG, AVIF and video as NumPy arrays, and batch splits to PNG"


def version() -> str:
    """The version the program shows, from the one place it is kept."""
    text = (ROOT / "common" / "UnitConst.h").read_text()
    return re.search(r'kVersion\[\] = "([^"]+)"', text).group(1)


def metadata() -> str:
    return "\n".join([
        "Metadata-Version: 2.1",
        "Name: " + NAME,
        "Version: " + version(),
        "Summary: " + SUMMARY,
        "Requires-Python: ==%d.%d.*" % sys.version_info[:2],
        "Requires-Dist: numpy",
        "Provides-Extra: dask",
        'Requires-Dist: dask[array,bag]; extra == "dask"',
        'Requires-Dist: distributed; extra == "dask"',
        "",
    ])


def wheel_tag() -> str:
    """This interpreter's: the module is built for it alone."""
    interpreter = "cp%d%d" % sys.version_info[:2]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return "%s-%s-%s" % (interpreter, interpreter, platform)


def build_package(build_dir: Path) -> Path:
    """Configures and builds the module; the package folder it fills."""
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), *generator, "-DCMAKE_BUILD_TYPE=Release",
                    "-DPython3_EXECUTABLE=" + sys.executable], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "--parallel", str(os.cpu_count() or 1), "--target",
                    "_framesmith"], check=True)
    return build_dir / "python" / NAME


def record_line(name: str, content: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(content).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d" % (name, digest, len(content))


def write_wheel(package: Path, wheel_directory: str) -> str:
    dist_info = "%s-%s.dist-info" % (NAME, version())
    wheel_name = "%s-%s-%s.whl" % (NAME, version(), wheel_tag())
    entries = {NAME + "/" + path.name: path.read_bytes() for path in sorted(package.iterdir()) if path.is_file()}
    entries[dist_info + "/METADATA"] = metadata().encode()
    entries[dist_info + "/WHEEL"] = ("Wheel-Version: 1.0\nGenerator: framesmith_build\nRoot-Is-Purelib: false\n"
                                     "Tag: %s\n" % wheel_tag()).encode()
    entries[dist_info + "/top_level.txt"] = (NAME + "\n").encode()
    record = [record_line(name, content) for name, content in entries.items()] + [dist_info + "/RECORD,,"]
    entries[dist_info + "/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, content in entries.items():
            wheel.writestr(name, content)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = Path(metadata_directory) / ("%s-%s.dist-info" % (NAME, version()))
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(metadata())
    return dist_info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory(prefix="framesmith-wheel-") as build_dir:
        return write_wheel(build_package(Path(build_dir)), wheel_directory)
