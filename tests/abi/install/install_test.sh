#!/bin/sh
# Installs the build into a temporary prefix and uses it as a host outside
# the tree would: a small C host built with pkg-config, with
# find_package(quillapi) and through add_subdirectory, each run without
# LD_LIBRARY_PATH; the sonames and RUNPATHs of the installed files; the
# installed tree moved elsewhere still runs.
#   sh install_test.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/installed_archive.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(ls -d "$prefix"/lib* | head -n 1)
[ -f "$prefix/include/quillapi/quillapi.h" ] || fail "header not installed"
[ -x "$prefix/bin/quillctl" ] || fail "quillctl not installed"
version=$(sed -n 's/^#define QUILLAPI_VERSION_STRING "\(.*\)"/\1/p' "$source/include/quillapi/version.h")

# libquillapi is the only library of the public folder, with a RUNPATH
# to its private folder; every platform library there carries a
# versioned soname and the RUNPATH $ORIGIN; every program a RUNPATH
# relative to itself; the helper programs are in libexec/quillapi.
public=$(cd "$libdir" && ls lib*.so*)
[ "$(echo $public)" = "libquillapi.so libquillapi.so.0 libquillapi.so.$version" ] ||
  fail "public library folder: $public"
check_runpath() {  # check_runpath FILE PATTERN
  runpath=$(readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  # shellcheck disable=SC2254
  case $runpath in
  $2) ;;
  *) fail "$(basename "$1") has RUNPATH '$runpath'" ;;
  esac
}
check_runpath "$libdir/libquillapi.so.0" '$ORIGIN/quillapi'
for lib in "$libdir"/quillapi/lib*.so.*.*.*; do
  name=$(basename "$lib")
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  case $soname in
  "${name%%.so.*}".so.[0-9]*) ;;
  *) fail "$name has soname '$soname'" ;;
  esac
  [ -L "$libdir/quillapi/$soname" ] || fail "no link $soname"
  check_runpath "$lib" '$ORIGIN'
done
[ -z "$(cd "$libdir/quillapi" && ls ./*.so 2>/dev/null)" ] || fail "development links in the private folder"
[ "$(ls "$prefix/bin")" = quillctl ] || fail "bin/ holds $(ls "$prefix/bin")"
check_runpath "$prefix/bin/quillctl" '$ORIGIN/*'
for program in tevarchive rul_detach tevarcmanlck; do
  [ -x "$prefix/libexec/quillapi/$program" ] || fail "$program not in libexec/quillapi"
  check_runpath "$prefix/libexec/quillapi/$program" '$ORIGIN/*/quillapi'
done
grep -q "^ExecStart=$prefix/libexec/quillapi/tevarchive -r %I\$" "$prefix/lib/systemd/system/quill-archive@.service" ||
  fail "the systemd unit does not run the installed archive"

export QUILL_HOME="$work/home"
mkdir "$QUILL_HOME"
check_host() {  # check_host LABEL PROGRAM
  out=$("$2") || fail "$1 host: exit $? ($out)"
  case $out in
  "header "*" library "*" repositories 0 status 0") echo "ok: $1 host: $out" ;;
  *) fail "$1 host printed '$out'" ;;
  esac
}

# pkg-config: the host names where the library is, as any host outside
# the system's directories does.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion quillapi)" = "$version" ] || fail "pkg-config version"
# The Debian packages carry the same version.
[ "$(sed -n '1s/^quillapi (\([^)-]*\).*/\1/p' "$source/debian/changelog")" = "$version" ] ||
  fail "debian/changelog does not start with version $version"
# shellcheck disable=SC2046
cc -o "$work/host_pc" "$here/host/host.c" $(pkg-config --cflags --libs quillapi) \
  -Wl,-rpath,"$(pkg-config --variable=libdir quillapi)"
check_host pkg-config "$work/host_pc"

# find_package(quillapi) gives quillapi::quillapi with its include path.
cmake -S "$here/host" -B "$work/host_fp" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/host_fp" >/dev/null
check_host find_package "$work/host_fp/host"

# The installed Python package finds the library of its own tree.
python_dir=$(ls -d "$prefix"/lib/python3*/*-packages)
out=$(env -u QUILLAPI_LIBRARY PYTHONPATH="$python_dir" PYTHONDONTWRITEBYTECODE=1 python3 -c \
  'import quillapi; print(quillapi.library_version(), quillapi.count_repositories.__name__)') ||
  fail "the installed Python package does not load"
echo "ok: Python package: $out"

check_installed_archive "$prefix/bin/quillctl" "$prefix/lib/systemd/system/quill-archive@.service" ""

# The installed tree moved elsewhere: the libraries still find each
# other, the Python package its library.
mv "$prefix" "$work/moved"
"$work/moved/bin/quillctl" --version >/dev/null || fail "moved quillctl does not run"
moved_python=$(ls -d "$work"/moved/lib/python3*/*-packages)
env -u QUILLAPI_LIBRARY PYTHONPATH="$moved_python" PYTHONDONTWRITEBYTECODE=1 python3 -c \
  'import importlib.metadata, quillapi; assert quillapi.library_version() == importlib.metadata.version("quillapi")' ||
  fail "the moved Python package does not load its library"
echo "ok: the moved tree runs and imports"

# add_subdirectory: the library built from source beside the host.
cmake -S "$here/host" -B "$work/host_sub" -DQUILLAPI_SOURCE_DIR="$source" >/dev/null
cmake --build "$work/host_sub" --target host -j 2 >/dev/null
check_host add_subdirectory "$work/host_sub/host"
echo "install: every check passed"
