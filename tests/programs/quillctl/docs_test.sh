#!/bin/bash
# The manual page and the bash completion against quillctl's own --help:
# every command and option that --help lists is in the page and completes;
# repository names complete from the home of the command line.
#   bash docs_test.sh QUILLCTL MAN_PAGE COMPLETION
set -euo pipefail
q=$1
man=$2
completion=$3
fails=0
passes=0
check() {  # check LABEL CONDITION...
  local label=$1
  shift
  if "$@"; then passes=$((passes + 1)); else echo "FAIL: $label" >&2; fails=$((fails + 1)); fi
}

# The commands below a command path, read from its --help.
commands_of() { $q $1 --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p'; }
# The long options of a command path, read from its --help.
options_of() { $q $1 --help | sed -n 's/^  \(-h,\)\{0,1\}\(--[a-z0-9-]*\).*/\2/p'; }

# Completion as bash does it for the words of "$@" (the last one being
# completed); prints the candidates one a line.
source "$completion"
complete_words() {
  COMP_WORDS=("$q" "$@")
  COMP_CWORD=$(($# ))
  COMPREPLY=()
  _quillctl
  printf '%s\n' "${COMPREPLY[@]}"
}

check "the page is clean roff" test -z "$(groff -man -ww -z "$man" 2>&1)"
page=$(sed 's/\\-/-/g' "$man")

paths=("")
for ((k = 0; k < ${#paths[@]}; k++)); do
  path=${paths[k]}
  subs=$(commands_of "$path")
  for sub in $subs; do
    paths+=("${path:+$path }$sub")
    check "page has '$path $sub'" grep -q "^\.SS \"quillctl ${path:+$path }$sub[ \"]" <<<"$page"
    read -ra words <<<"$path"
    check "'$path' completes '$sub'" grep -qx "$sub" <<<"$(complete_words "${words[@]}" "")"
  done
  [ -n "$path" ] || continue
  read -ra words <<<"$path"
  for option in $(options_of "$path"); do
    [ "$option" = --help ] || check "page has '$path $option'" grep -q -- "^\\\\fB$option\\b" <<<"$page"
    check "'$path' completes '$option'" grep -qx -- "$option" <<<"$(complete_words "${words[@]}" --)"
  done
done
check "the page covers every command" test "${#paths[@]}" -gt 10
check "help completes commands" test "$(complete_words help repo "a")" = add
check "--version is in the page" grep -q -- '^\\fB--version' <<<"$page"
for section in "EXIT STATUS" ENVIRONMENT FILES; do
  check "the page has the section $section" grep -qx "\.SH $section" <<<"$page"
done
check "the page names bash-completion" grep -q "bash-completion" <<<"$page"

# Repository names, from the --home on the line; none before the home
# holds any, none for a command that takes no repository.
home=$(mktemp -d "${TMPDIR:-/tmp}/quill-docs.XXXXXX")
trap 'rm -rf "$home"' EXIT
$q --home "$home" init >/dev/null
check "no names on an empty home" test -z "$(complete_words --home "$home" repo show "")"
$q --home "$home" repo add plant1 >/dev/null
$q --home "$home" repo add plant2 >/dev/null
$q --home "$home" repo add other >/dev/null
check "names complete" test "$(complete_words --home "$home" repo show pl | sort | tr '\n' ' ')" = "plant1 plant2 "
check "names after options" test "$(complete_words repo set --home "$home" --numpts 5 o)" = other
check "only the first argument is a repository" test -z "$(complete_words --home "$home" repo rename plant1 "")"
check "repo add takes a new name" test -z "$(complete_words --home "$home" repo add "")"
check "--home completes directories" grep -qx "$home" <<<"$(complete_words --home "$home")"
check "fs commands complete repositories" test "$(complete_words --home "$home" fs list o)" = other
mkdir "$home/fs"
$q --home "$home" fs add-run plant2 "$home/fs/f1" --count 12 --create >/dev/null
check "file set numbers of the repository typed" \
  test "$(complete_words --home "$home" fs show plant2 1 | tr '\n' ' ')" = "1 10 11 12 "
check "no file set numbers of another repository" test -z "$(complete_words --home "$home" fs show plant1 "")"
check "no file set numbers in the first place" test "$(complete_words --home "$home" fs show p | wc -l)" = 2
check "tuning fields complete with =" \
  test "$(complete_words tuning set max_queue | tr '\n' ' ')" = "max_queue_size= "
check "every tuning field completes" test "$(complete_words tuning set default_numpts=5 "" | wc -l)" -gt 20
check "users complete" grep -qx root <<<"$(complete_words perms grant ro)"

echo "docs: $passes passed, $fails failed"
[ "$fails" = 0 ]
