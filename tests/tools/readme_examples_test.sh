#!/usr/bin/env bash
# The README's toolbox examples, run as written from the top of a checkout whose build folder holds
# a build: every line must succeed. Arguments: brisk, the source folder, the build folder.
set -u
brisk=$(realpath "$1") source=$(realpath "$2") build=$(realpath "$3")
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
# A checkout as the reader has it: the sources, and the build in build/.
ln -s "$source/demo" "$W/demo"
ln -s "$build" "$W/build"
export PATH="$(dirname "$brisk"):$PATH"
cd "$W" || exit 1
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
