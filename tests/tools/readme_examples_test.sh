#!/usr/bin/env bash
# The README's toolbox examples, run as written from the top of a checkout whose build folder holds
# a build: every line must succeed. Arguments: brisk, the source folder, the build folder.
set -u
source "$(dirname "$0")/reader_checkout.sh"
export PATH="$(dirname "$brisk"):$PATH"
failures=0
examples=$(sed -n 's/^    \(brisk .*\)/\1/p' "$source/README.md" | sed 's/[[:space:]]*#.*$//')
[ -n "$examples" ] || { echo "FAIL: no brisk examples in README.md"; exit 1; }
while read -r line; do
  stderr=$(eval "$line" 2>&1 >/dev/null </dev/null)
  status=$?
  if [ $status -ne 0 ] && [[ "$line" == "brisk play "* && "$stderr" == *"no audio output device"* ]]; then
    echo "skipped (no audio device here): $line"
  elif [ $status -ne 0 ]; then
    echo "FAIL (status $status): $line"; echo "$stderr" | tail -3
    failures=$((failures + 1))
  else
    echo "ok: $line"
  fi
done <<<"$examples"
[ $failures -eq 0 ] || exit 1
