"""Prints the folder, relative to the install prefix given, where this interpreter finds packages installed
under that prefix: lib/python3/dist-packages for Debian's /usr, lib/python3.11/dist-packages for
/usr/local, the user's site folder for ~/.local, else the standard lib/python3.X/site-packages.

    python3 package_dir.py PREFIX
"""

import os
import site
import sys
import sysconfig


def package_dir(prefix: str) -> str:
    prefix = os.path.abspath(prefix)
    searched = [path for path in sys.path + [site.getusersitepackages()] if path.endswith("-packages")]
    under = [os.path.relpath(path, prefix) for path in searched
             if os.path.commonpath([os.path.abspath(path), prefix]) == prefix]
    # /usr/local's folders are under /usr too, but belong to that other prefix.
    own = [relative for relative in under if not relative.startswith("local" + os.sep)]
    if own:
        return min(own, key=len)
    standard = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    return os.path.relpath(standard, prefix)


if __name__ == "__main__":
    print(package_dir(sys.argv[1]))
