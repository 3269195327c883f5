#!/bin/sh
# Runs every fuzz target in BIN_DIR for SECONDS each, starting from the
# seeds in fuzz/seeds and a working corpus in a temporary directory, and
# prints one line of figures per target.  Exits non-zero on the first
# finding; libFuzzer leaves the input that broke it (crash-*, leak-*,
# timeout-*) in the current directory.
#   sh fuzz/run.sh build-asan/bin 20
#   FUZZ_JOBS=4 sh fuzz/run.sh build-asan/bin 3600      # the longer run
set -eu
bin=$(cd "$1" && pwd)  # absolute: each target runs in its own log directory
seconds=$2
jobs=${FUZZ_JOBS:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quill-fuzz-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
for target in "$bin"/fuzz_*; do
  name=$(basename "$target")
  mkdir -p "$work/$name" "$work/$name.logs"
  log="$work/$name.logs/main.log"
  # With several jobs each worker writes its own fuzz-N.log beside main.log.
  if (cd "$work/$name.logs" && ASAN_OPTIONS=abort_on_error=1 "$target" -max_total_time="$seconds" \
        -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
        $([ "$jobs" -gt 1 ] && echo "-jobs=$jobs -workers=$jobs") \
        -artifact_prefix="$PWD/" "$work/$name" "$here/seeds") >"$log" 2>&1; then
    result=ok
  else
    result=FOUND
    status=1
  fi
  runs=$(cat "$work/$name.logs"/*.log | grep 'stat::number_of_executed_units' | awk '{s += $2} END {print s + 0}')
  echo "$name: $result, $runs executions in ${seconds}s, corpus $(ls "$work/$name" | wc -l) inputs"
  if [ "$result" = FOUND ]; then cat "$work/$name.logs"/*.log | grep -v '^#' | tail -n 40; fi
done
exit $status
