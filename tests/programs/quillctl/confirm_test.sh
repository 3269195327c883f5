#!/bin/sh
# repo delete and fs delete ask on a terminal (a pseudo-terminal made by
# script(1)): only "y" or "yes" goes ahead, anything else changes nothing
# (exit code 1); --yes asks nothing.
#   sh confirm_test.sh QUILLCTL
set -eu
q=$1
home=$(mktemp -d "${TMPDIR:-/tmp}/quill-confirm.XXXXXX")
trap 'rm -rf "$home"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# on_terminal ANSWER COMMAND...: runs quillctl on a terminal that answers.
on_terminal() {
  answer=$1
  shift
  (sleep 0.3; printf '%s\n' "$answer") | script -qec "$q --home $home $*" /dev/null
}
count() { $q --home "$home" fs list a --no-headers | wc -l; }

$q --home "$home" init >/dev/null
$q --home "$home" repo add a >/dev/null
for k in 1 2 3; do $q --home "$home" fs add a "$home/f$k" >/dev/null; done

for answer in n no "" maybe; do
  out=$(on_terminal "$answer" fs delete a 1) && fail "'$answer' went ahead"
  echo "$out" | grep -q "never used: it is removed" || fail "the question names no renumbering: $out"
  echo "$out" | grep -q "not confirmed; nothing changed" || fail "no refusal after '$answer': $out"
done
[ "$(count)" = 3 ] || fail "a declined delete changed the file sets"
on_terminal y fs delete a 1 >/dev/null || fail "'y' did not go ahead"
on_terminal YES fs delete a 1 >/dev/null || fail "'YES' did not go ahead"
[ "$(count)" = 1 ] || fail "two confirmed deletes left $(count) file sets"
out=$(on_terminal n repo delete a) && fail "repo delete went ahead after 'n'"
echo "$out" | grep -q "Delete repository 1 a?" || fail "repo delete asked no question: $out"
out=$(on_terminal "" repo delete a --yes) || fail "repo delete --yes on a terminal: $out"
echo "$out" | grep -q "?" && fail "--yes still asked: $out"
echo "confirm: every check passed"
