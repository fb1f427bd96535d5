#!/usr/bin/env bash
# A show file that is cut short, has bytes appended, holds no packed data or cannot be read: the
# player names the file and what is wrong in one line before anything opens, and exits 1. It used
# to draw a black launcher and fail member by member.
#   $1 brisk   $2 the unpacked player   $3 scratch folder
set -u
brisk=$1 player=$2 out=$3/damaged_show
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0
rm -rf "$out" && mkdir -p "$out/data" && chmod 755 "$out"
# Most of the show is its data, so that cutting it in half cuts the archive.
for i in 1 2 3; do head -c "$(stat -c %s "$player")" /dev/urandom >"$out/data/noise$i.bin"; done
echo scene >"$out/data/scene1.txt"
"$brisk" pack "$out/data" "$player" -o "$out/whole" --store >/dev/null || { echo "FAIL: packing"; exit 1; }
size=$(stat -c %s "$out/whole")
damaged='the packed data is damaged or cut short \(the archive ends at byte ([0-9]+) of ([0-9]+)\)'

# case | how the file is made from the whole show | what the one line says after "FILE: "
while IFS='|' read -r name make expected; do
  [[ -z "${name// /}" || "$name" == \#* ]] && continue
  name=$(echo $name) expected=$(echo $expected)
  show="$out/$name"
  cp "$out/whole" "$show" && eval "$make"
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$show" 2>&1)
  status=$?
  [ $status -eq 1 ] || fail "$name: exit status $status"
  [[ "$said" =~ ^"$show: "$expected$ ]] || fail "$name said: $said"
  if [[ "$said" =~ $damaged ]]; then
    [ "${BASH_REMATCH[1]}" -lt "${BASH_REMATCH[2]}" ] && [ "${BASH_REMATCH[2]}" -eq "$(stat -c %s "$show")" ] ||
      fail "$name: the archive ends at byte ${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}, a file of $(stat -c %s "$show")"
  fi
  echo "$name: $said (exit $status)" | sed "s|$out/||"
done <<TABLE
cut-1-byte   | truncate -s -1 "\$show"                           | $damaged
cut-1-kb     | truncate -s -1024 "\$show"                        | $damaged
cut-in-half  | truncate -s $((size / 2)) "\$show"                | $damaged
junk-after   | head -c 3000 /dev/urandom >>"\$show"             | $damaged
bare-player  | cp "$player" "\$show"                             | no packed data found
TABLE

# Execute-only: the kernel runs it, but the player cannot read its own data. Root reads anything,
# so the case runs as nobody.
show="$out/exec-only"
cp "$out/whole" "$show" && chmod 111 "$show"
run=("$show")
[ "$(id -u)" -eq 0 ] && run=(setpriv --reuid=nobody --regid=nogroup --clear-groups "$show")
said=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "${run[@]}" 2>&1)
status=$?
[ $status -eq 1 ] || fail "execute-only: exit status $status"
[ "$said" == "$show: cannot read the program's own file: Permission denied" ] || fail "execute-only said: $said"
echo "exec-only: $said (exit $status)" | sed "s|$out/||"

# The whole show still gets past the check (and stops at the missing display).
said=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$out" timeout 20 "$out/whole" 2>&1)
[[ "$said" == "no display to show the presentation on: "* ]] || fail "the whole show said: $said"

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
