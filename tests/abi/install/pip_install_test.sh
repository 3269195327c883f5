#!/bin/sh
# pip installs the Python package from its source folder into a fresh
# virtual environment of the system's Python, offline, with the system's
# setuptools as the build backend; the installed package has its metadata
# (pip show, importlib.metadata) at the library's version, its type
# marker, and loads the library named by QUILLAPI_LIBRARY.
#   sh pip_install_test.sh SOURCE_DIR LIBRARY PYTHON
set -eu
source=$1
library=$2
python=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-pip.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# pip builds in the folder it is given: a copy keeps the source clean.
cp -r "$source/python" "$work/src"
# The system's pip, setuptools and wheel serve the environment.
"$python" -m venv --system-site-packages --without-pip "$work/venv" ||
  fail "no virtual environment (apt-get install python3-venv)"
"$work/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index --disable-pip-version-check "$work/src" ||
  fail "pip install refused the package"
"$work/venv/bin/python" -m pip show quillapi >/dev/null 2>&1 || fail "pip show knows no quillapi"
out=$(cd "$work" && env QUILLAPI_LIBRARY="$library" PYTHONDONTWRITEBYTECODE=1 VENV="$work/venv" \
  "$work/venv/bin/python" -c '
import importlib.metadata, os, quillapi
folder = os.path.dirname(quillapi.__file__)
assert folder.startswith(os.environ["VENV"]), folder
assert os.path.isfile(os.path.join(folder, "py.typed")), "no py.typed"
installed = importlib.metadata.version("quillapi")
assert installed == quillapi.library_version(), installed + " is not the library version"
print(installed, folder)
') || fail "the installed package: $out"
echo "ok: pip installed quillapi $out"
