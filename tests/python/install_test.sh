#!/usr/bin/env bash
# Installs the Python package as `cmake --install` does for a system install, into a scratch
# directory through DESTDIR, and imports the installed copy.
# Usage: install_test.sh CMAKE BUILD_DIR PYTHON
set -euo pipefail
cmake=$1
build=$2
python=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The interpreter's own prefix, as for a distribution package or `sudo cmake --install`: the
# module must land where this interpreter looks without PYTHONPATH.
prefix=$("$python" -c 'import sys; print(sys.prefix)')
DESTDIR=$scratch "$cmake" --install "$build" --prefix "$prefix" --component python >/dev/null
package=$(find "$scratch" -path '*/parvex/__init__.py')
[ "$(wc -l <<<"$package")" -eq 1 ] || { echo "FAIL: installed packages: '$package'" >&2; exit 1; }
package=$(dirname "$package")
for file in _core.*.so dask.py py.typed; do
    compgen -G "$package/$file" >/dev/null || { echo "FAIL: no $file in $package" >&2; exit 1; }
done
installed=$(dirname "${package#"$scratch"}")

cd "$scratch"
PYTHONPATH=$scratch$installed "$python" - "$installed" "$scratch$installed" <<'PYTHON'
import os
import sys

import parvex

system_dir, scratch_dir = sys.argv[1:]
assert os.path.normpath(system_dir) in map(os.path.normpath, sys.path), (
    f"{system_dir} is not among the directories this Python searches: {sys.path}")
assert os.path.dirname(parvex.__file__) == os.path.join(os.path.normpath(scratch_dir), "parvex"), (
    parvex.__file__)
assert parvex.substring_diversity([b"ab", "ba"]) == 4 / 3
assert parvex.dask_windows.__module__ == "parvex.dask"
print(f"imported {parvex.__file__}")
PYTHON
