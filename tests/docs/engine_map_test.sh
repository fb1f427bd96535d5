#!/usr/bin/env bash
# The contributor map is only useful while it is true: every file, folder and function it names in
# backticks must exist, so a rename that forgets the map fails here.
#   engine_map_test.sh SOURCE_DIR
set -uo pipefail
src=$1
map=$src/docs/engine.md
[ -f "$map" ] || { echo "missing $map"; exit 1; }

fail=0
checked=0
# `folder/file.ext` or `folder/file.ext:function`, and folders written as `name/`: anything in
# backticks with a slash in it.
while IFS= read -r ref; do
  path=${ref%%:*}
  func=
  [ "$path" != "$ref" ] && func=${ref#*:}
  checked=$((checked + 1))
  if [ ! -e "$src/$path" ]; then
    echo "docs/engine.md names $path, which does not exist"
    fail=1
  elif [ -n "$func" ] && ! grep -Eq "(^|[^A-Za-z0-9_])${func}([^A-Za-z0-9_]|$)" "$src/$path"; then
    echo "docs/engine.md names $func in $path, which does not define or mention it"
    fail=1
  fi
done < <(grep -o '`[^`]*`' "$map" | tr -d '`' |
  grep -E '^[A-Za-z0-9_.-]+(/[A-Za-z0-9_.-]+)*(/|\.[a-z]+(:[A-Za-z_][A-Za-z0-9_]*)?)$' |
  grep / | sort -u)

[ "$checked" -gt 0 ] || { echo "docs/engine.md names no files"; exit 1; }
[ "$fail" -eq 0 ] && echo "engine map: every name holds"
exit $fail
