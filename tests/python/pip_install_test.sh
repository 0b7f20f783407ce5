#!/usr/bin/env bash
# Installs the module as a user does with pip: from the source tree into a new virtual
# environment of the distribution's Python that sees its packages (pytest, NumPy, Biopython),
# offline and with the distribution's setuptools as the build backend; then runs the module's
# pytest suites against that installation.
# Usage: pip_install_test.sh [PYTEST_ARGUMENTS...]
# PARVEX_MEASURE, when set, names the parvex-measure that some suites compare with; CMAKE_ARGS
# reaches the module's CMake configuration (such as -DCMAKE_CXX_COMPILER_LAUNCHER=ccache).
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
python=$scratch/venv/bin/python

# --no-index: nothing may come from the network; --no-build-isolation: the build uses the
# setuptools and wheel the distribution installed, which the environment sees.
(cd "$source" && "$python" -m pip install --no-build-isolation --no-index --quiet .)

# From a directory holding no module, so that only the installed copy can be imported.
cd "$scratch"
unset PYTHONPATH
export PYTHONDONTWRITEBYTECODE=1
"$python" - "$scratch/venv" <<'PYTHON'
import pathlib
import sys

import parvex

environment = pathlib.Path(sys.argv[1])
assert environment in pathlib.Path(parvex.__file__).parents, (
    f"imported {parvex.__file__}, not the copy installed into {environment}")
# Type checkers read the package's annotations only beside its marker.
package = pathlib.Path(parvex.__file__).parent
assert (package / "py.typed").is_file() and (package / "dask.py").is_file(), sorted(package.iterdir())
print(f"installed {parvex.__file__}")
PYTHON
"$python" -m pytest -p no:cacheprovider -q "$@" "$source"/tests/python/test_*.py
