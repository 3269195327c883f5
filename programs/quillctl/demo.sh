#!/bin/sh
# The main job of quillctl on the home named by QUILL_HOME, step by step:
#   sh programs/quillctl/demo.sh path/to/quillctl
set -eu
q=${1:?usage: demo.sh path/to/quillctl}
: "${QUILL_HOME:?set QUILL_HOME to a fresh directory}"

step() {
  printf '\n== %s\n$ quillctl %s\n' "$1" "$2"
}

step "Initialise the home: default tuning limits in both stores" "init"
"$q" init

step "Add a repository with its own directory and queue size" \
     "repo add plant1 --path $QUILL_HOME/plant1 --queue-size 2000"
"$q" repo add plant1 --path "$QUILL_HOME/plant1" --queue-size 2000

step "Add a second repository with every default" "repo add plant2"
"$q" repo add plant2

step "Change a parameter: 50000 points for plant1" "repo set plant1 --numpts 50000"
"$q" repo set plant1 --numpts 50000

step "Show the pending change: configured beside the value in effect" "repo show plant1"
"$q" repo show plant1

step "A value outside its tuning limits is refused, and says why" \
     "repo set plant1 --queue-size 50"
"$q" repo set plant1 --queue-size 50 || echo "(refused with exit code $?, nothing changed)"

step "List the repositories" "repo list"
"$q" repo list

step "Delete plant2; it keeps its number and can be restored" "repo delete plant2"
"$q" repo delete plant2
"$q" repo list

step "Restore plant2" "repo restore plant2"
"$q" repo restore plant2
"$q" repo list
