#!/usr/bin/env bash
# Every line of bad_invocations.txt: brisk ends with the stated status and a message containing the
# stated text; never a signal, and no output file is left behind by a command that failed.
here=$(dirname "$0")
source "$here/fixtures.sh" "$1"
failures=0
while IFS='|' read -r status expected arguments; do
  [[ -z "${status// /}" || "$status" == \#* ]] && continue
  status=${status// /}
  expected=$(eval "echo \"${expected#"${expected%%[![:space:]]*}"}\"" | sed 's/[[:space:]]*$//')
  eval "set -- $arguments"
  before=$(ls -A "$W/out" "$W/data" | sort | md5sum)
  stderr=$(DISPLAY= SDL_VIDEODRIVER=dummy timeout -s KILL 60 "$BRISK" "$@" 2>&1 >/dev/null)
  got=$?
  after=$(ls -A "$W/out" "$W/data" | sort | md5sum)
  if [ "$got" != "$status" ] || [[ "$stderr" != *"$expected"* ]]; then
    echo "FAIL: brisk $*"
    echo "  expected status $status and: $expected"
    echo "  got status $got and: $stderr"
    failures=$((failures + 1))
  elif [ "$before" != "$after" ]; then
    echo "FAIL: brisk $* left files behind:"; ls -A "$W/out" "$W/data"
    failures=$((failures + 1))
  fi
done <"$here/bad_invocations.txt"

# A failed write keeps what was there: a good file under the asked name is not replaced by a part.
echo keep >"$W/out/keep.dzn"
"$BRISK" dzn build "$W/random" -o "$W/out/keep.dzn" 2>/dev/null
[ "$(cat "$W/out/keep.dzn")" = keep ] || { echo "FAIL: a failed build replaced its output"; failures=$((failures + 1)); }

# Every command answers --help with its usage, whatever else is on the line.
for command in $("$BRISK" help | sed -n 's/^  brisk \([^ ]*\) .*/\1/p'); do
  text=$("$BRISK" "$command" "$W/missing" --help 2>&1)
  if [ $? -ne 0 ] || [[ "$text" != "usage: brisk $command "* ]]; then
    echo "FAIL: brisk $command --help: $text"
    failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "all bad invocations end in their message"
