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
if [ -x "$BUILD_DIR/bin/quillctl" ]; then
  printf '\n== The home in a browser, as metrics and as JSON: a short run of quillctl serve\n'
  printf '$ quillctl serve --listen 127.0.0.1:0\n'
  "$BUILD_DIR/bin/quillctl" serve --listen 127.0.0.1:0 >"$home/serve.out" 2>/dev/null &
  serve=$!
  tries=0
  while [ ! -s "$home/serve.out" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  cat "$home/serve.out"
  kill -TERM $serve 2>/dev/null; wait $serve 2>/dev/null || true
  echo "(stopped again: this home goes away now.)"
  echo "On your own home: quillctl serve, then open the URL it prints (see the README's 'quillctl serve')."
fi
printf '\nDemo done; removing %s.\n' "$home"
