"""Prints where this interpreter finds packages under a prefix, relative to it (CMake's install)."""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
version = f"python{sys.version_info[0]}.{sys.version_info[1]}"
for relative in (f"lib/{version}/dist-packages", f"lib/{version}/site-packages", "lib/python3/dist-packages"):
    if os.path.join(prefix, relative) in (os.path.normpath(p) for p in sys.path if p):
        print(relative)
        break
else:
    path = sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(path, prefix))
