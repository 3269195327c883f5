#!/bin/sh
# Runs the product's main job on a fresh temporary home.
set -eu
BUILD_DIR=${BUILD_DIR:-build}
home=$(mktemp -d "${TMPDIR:-/tmp}/quill-demo.XXXXXX")
trap 'rm -rf "$home"' EXIT
export QUILL_HOME="$home"
ran=no
if [ -x "$BUILD_DIR/bin/quillctl" ]; then
  sh programs/quillctl/demo.sh "$BUILD_DIR/bin/quillctl"
  ran=yes
fi
if [ -x "$BUILD_DIR/bin/quill_example_host" ]; then
  "$BUILD_DIR/bin/quill_example_host"
  ran=yes
fi
if [ "$ran" = no ]; then
  echo "demo: nothing to run in $BUILD_DIR/bin: build first (make demo does)" >&2
  exit 1
fi
