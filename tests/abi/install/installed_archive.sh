# Sourced by the install tests.  check_installed_archive QUILLCTL UNIT ROOT:
# on a fresh home with one repository, the archive started by the command
# line of the systemd unit UNIT (its program path under ROOT, "" for the
# tree it names) answers and stops with `quillctl archive stop`; then
# `quillctl archive start` (tev_start, whose logical names must lead to
# the installed helper programs) starts it again.  Needs fail().
check_installed_archive() {
  quillctl=$1 unit=$2 root=$3
  home=$(mktemp -d "${TMPDIR:-/tmp}/quill-installed-home.XXXXXX")
  "$quillctl" --home "$home" init >/dev/null || fail "installed quillctl init"
  "$quillctl" --home "$home" repo add unitrepo --path "$home/unitrepo" >/dev/null ||
    fail "installed quillctl repo add"
  command=$(sed -n 's/^ExecStart=//p' "$unit" | sed 's/%I/unitrepo/')
  [ -n "$command" ] || fail "no ExecStart in $unit"
  # shellcheck disable=SC2086
  QUILL_HOME=$home $root$command &
  archive=$!
  answers() {
    "$quillctl" --home "$home" archive status unitrepo --json | grep -q '"running": *true'
  }
  tries=0
  until answers; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { kill "$archive"; fail "the unit's archive did not answer"; }
    sleep 0.1
  done
  "$quillctl" --home "$home" archive stop unitrepo >/dev/null || fail "installed quillctl archive stop"
  wait "$archive" || fail "the unit's archive ended with exit code $?"
  echo "ok: the systemd unit's command line serves and stops: $command"
  "$quillctl" --home "$home" archive start unitrepo >/dev/null || fail "installed quillctl archive start"
  answers || fail "the archive started through tev_start does not answer"
  "$quillctl" --home "$home" archive stop unitrepo >/dev/null || fail "archive stop after tev_start"
  echo "ok: tev_start runs the installed helper programs"
  rm -rf "$home"
}
