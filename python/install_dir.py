"""Prints the directory, relative to the prefix given, where this interpreter finds modules
installed under that prefix."""

import os
import sys
import sysconfig

prefix = sys.argv[1]
if "deb_system" in sysconfig.get_scheme_names():
    # Debian's interpreter reads the distribution's modules from /usr/lib/python3/dist-packages
    # and locally installed ones from <prefix>/lib/python3.X/dist-packages.
    if prefix.rstrip("/") == "/usr":
        print("lib/python3/dist-packages")
    else:
        print(f"lib/python{sys.version_info.major}.{sys.version_info.minor}/dist-packages")
else:
    paths = sysconfig.get_paths(vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(paths["platlib"], prefix))
