#!/bin/sh
# The Debian packages of `make deb`, unpacked into a temporary root (no
# installation on this machine): libquillapi.so.0 alone in the public
# library folder, the platform libraries in its private folder, the
# helper programs in /usr/libexec/quillapi, the manual beside quillctl's
# documentation; an archive started by the
# command line of the installed systemd unit serves and stops; the
# installed quillctl runs tev_start; the installed Python package loads
# the installed library and has its metadata.
#   sh deb_test.sh DEB_DIR
set -eu
debs=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(mktemp -d "${TMPDIR:-/tmp}/quill-deb.XXXXXX")
trap 'rm -rf "$root"' EXIT
unset LD_LIBRARY_PATH QUILLAPI_LIBRARY
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/installed_archive.sh"

for deb in "$debs"/*.deb; do
  case $deb in *-dbgsym_*) continue ;; esac
  dpkg-deb -x "$deb" "$root"
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
public=$(cd "$root/usr/lib/$multiarch" && ls -d lib*.so*)
[ "$(echo $public)" = "libquillapi.so libquillapi.so.0 $(cd "$root/usr/lib/$multiarch" && ls libquillapi.so.0.*)" ] ||
  fail "public library folder: $public"
[ -n "$(ls "$root/usr/lib/$multiarch/quillapi/"lib*.so.0)" ] || fail "no private libraries"
for program in tevarchive rul_detach tevarcmanlck; do
  [ -x "$root/usr/libexec/quillapi/$program" ] || fail "$program not in /usr/libexec/quillapi"
done
[ "$(ls "$root/usr/bin")" = quillctl ] || fail "/usr/bin holds $(ls "$root/usr/bin")"
for page in README.md doc/serve.md doc/history.md doc/audit.md doc/apply.md; do  # compressed as Debian does
  [ -f "$root/usr/share/doc/quillctl/$page.gz" ] || fail "/usr/share/doc/quillctl has no $page.gz"
done
# Other packages may link libquillapi.so.0 only: the symbols file names
# it alone.
symbols=$(dpkg-deb -I "$(ls "$debs"/libquillapi0_*.deb)" symbols)
[ "$(echo "$symbols" | grep -c '#MINVER#')" = 1 ] && echo "$symbols" | head -n 1 | grep -q '^libquillapi.so.0 ' ||
  fail "the symbols file names other libraries: $(echo "$symbols" | grep '#MINVER#')"
echo "ok: the layout of the packages"

check_installed_archive "$root/usr/bin/quillctl" "$root/lib/systemd/system/quill-archive@.service" "$root"

out=$(PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 ROOT=$root python3 -c '
import importlib.metadata, os, quillapi
from quillapi import _native
assert os.path.realpath(_native.library._name).startswith(os.path.realpath(os.environ["ROOT"])), _native.library._name
assert importlib.metadata.version("quillapi") == quillapi.library_version()
print(quillapi.library_version())
') || fail "the installed Python package: $out"
echo "ok: the installed Python package $out loads the installed library"
echo "deb: every check passed"
