#!/bin/sh
# The main job of quillctl on the home named by QUILL_HOME, step by step:
#   sh programs/quillctl/demo.sh path/to/quillctl
set -eu
q=${1:?usage: demo.sh path/to/quillctl}
: "${QUILL_HOME:?set QUILL_HOME to a fresh directory}"

step() {
  printf '\n== %s\n' "$1"
}

# Prints the command as a person would type it, then runs it.
run() {
  printf '$ quillctl %s\n' "$*"
  "$q" "$@"
}

step "Initialise the home: default tuning limits in both stores"
run init

step "Add a repository with its own directory and queue size"
run repo add plant1 --path "$QUILL_HOME/plant1" --queue-size 2000

step "Add a second repository with every default"
run repo add plant2

step "Change a parameter: 50000 points for plant1"
run repo set plant1 --numpts 50000

step "Show the pending change: configured beside the value in effect"
run repo show plant1

step "Add a numbered run of three file sets to plant1, creating their directories"
printf '$ mkdir -p %s\n' "$QUILL_HOME/plant1"
mkdir -p "$QUILL_HOME/plant1"
run fs add-run plant1 "$QUILL_HOME/plant1/fs001" --count 3 --create

step "List plant1's file sets"
run fs list plant1

step "A value outside its tuning limits is refused, and says why"
run repo set plant1 --queue-size 50 || echo "(refused with exit code $?; nothing changed)"

step "List the repositories"
run repo list

step "Delete plant2; it keeps its number and can be restored"
run repo delete plant2
run repo list

step "Restore plant2"
run repo restore plant2
run repo list

step "Start plant1's archive through the library (tev_start and the detach program)"
# Should a step below fail, the archive is stopped all the same.
trap '"$q" archive stop plant1 >/dev/null 2>&1 || true' EXIT
run archive start plant1

step "Feed it a few values: CSV point,time,value with a header row; times now, RFC 3339 or seconds"
stamp=$(date -u +%Y-%m-%dT%H:%M:%SZ)
values=$(printf 'point, time, value\n1, now, 20.5\n2, %s, 3.25\n3, %s.5, -1\n' "$stamp" "$(date -u +%s)")
printf '$ printf '"'"'%s'"'"' | quillctl archive feed plant1\n' "$(printf '%s' "$values" | sed 's/$/\\n/' | tr -d '\n')"
printf '%s\n' "$values" | "$q" archive feed plant1

step "Its status"
run archive status plant1

since=$(date -u +%Y-%m-%dT%H:%M:%S.%6NZ)
step "Change the queue size while the archive runs: pending until the archive takes it over"
run repo set plant1 --queue-size 3000
run repo show plant1

step "Restart the archive: it takes the configured values into effect"
run archive stop plant1
run archive start plant1

step "Load the values in effect from the archive into both stores: nothing is pending any more"
run sync load plant1
run repo show plant1

step "Back up its data files: each backup is a dated set"
run archive backup start plant1 --wait
run archive backup list plant1

step "Stop it: it writes its queue and exits"
run archive stop plant1
trap - EXIT

step "Read back the values it fed, from the data files (no archive needed)"
run history read plant1

step "Restore the backup set, with the archive stopped: each restored file set is checked"
set_name=$("$q" archive backup list plant1 --json | grep -o '"name": *"[^"]*"' | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/')
run archive restore plant1 "$set_name"

step "Check the data files it wrote, with the content check, and wait for the result"
run fs check plant1 1 --option --wait

step "Who changed what, and when: plant1's audit trail since the queue size change"
run audit --repo plant1 --since "$since"

step "Check the audit trail's hash chain and its anchor in the admin store"
run audit verify

step "Declarative configuration: a file naming what should be, its plan, then applied"
cat >"$QUILL_HOME/site.json" <<EOF
{"repositories": [{"name": "plant1"}, {"name": "plant2", "numpts": 20000}, {"name": "plant3"}]}
EOF
printf '$ cat site.json\n'
cat "$QUILL_HOME/site.json"
run diff "$QUILL_HOME/site.json" || echo "(exit code $?: the stores differ from the file)"
run apply "$QUILL_HOME/site.json"
run diff "$QUILL_HOME/site.json"
