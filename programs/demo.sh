#!/bin/sh
# Runs the product's main job on a fresh temporary home.
set -eu
BUILD_DIR=${BUILD_DIR:-build}
home=$(mktemp -d "${TMPDIR:-/tmp}/quill-demo.XXXXXX")
trap 'rm -rf "$home"' EXIT
export QUILL_HOME="$home"
ran=no
if [ -x "$BUILD_DIR/bin/quillctl" ]; then
  echo "quillctl demo on a fresh temporary home, $home (removed at the end)."
  echo "quillctl is $BUILD_DIR/bin/quillctl; the README's quillctl section shows the same steps."
  sh programs/quillctl/demo.sh "$BUILD_DIR/bin/quillctl"
  ran=yes
fi
if [ -x "$BUILD_DIR/bin/quill_example_host" ]; then
  printf '\n== The library called from C: programs/example_host/example_host.c\n'
  printf '$ %s\n' "$BUILD_DIR/bin/quill_example_host"
  "$BUILD_DIR/bin/quill_example_host"
  ran=yes
fi
if [ "$ran" = no ]; then
  echo "demo: nothing to run in $BUILD_DIR/bin: build first (make demo does)" >&2
  exit 1
fi
printf '\nDemo done; removing %s.\n' "$home"
