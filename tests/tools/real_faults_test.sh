#!/usr/bin/env bash
# Faults a user meets while writing: an output that is one of the inputs, permissions of a file
# replaced, an interrupt, a full disk under a build of several files, special files and link loops.
#   $1 brisk
here=$(dirname "$0")
source "$here/fixtures.sh" "$1"
unset DISPLAY
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
failures=0

ffmpeg -v error -f lavfi -i testsrc=size=64x64:rate=30:duration=0.2 "$W/clip.mp4"
# A show to capture that lasts ten minutes: one plain picture, and 20 s of music.
show=$W/show
mkdir -p "$show"
ffmpeg -v error -f lavfi -i sine=frequency=440:duration=20 -ac 2 -ar 44100 -c:a libvorbis "$show/m.ogg"
convert -size 64x64 xc:'#3060a0' "$W/plain.png"
cat >"$W/long.json" <<'JSON'
{"bitmaps": [{"id": 1, "file": "plain.png", "encoding": "lossless"}],
 "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 400, 300]}],
 "main": {"frames": 15000, "layers": [{"depth": 0, "shape": 10}]}}
JSON
"$BRISK" dzn build "$W/long.json" -o "$show/long.dzn" >/dev/null || fail "the long scene"
echo '{"scenes": ["long.dzn"], "music": "m.ogg"}' >"$show/show.json"
mkdir -p "$W/fr" && for i in 0 1 2; do convert -size 16x16 xc:red "$W/fr/000$i.png"; done
ln -s clip.mp4 "$W/clip-link.mp4"
ln "$W/data/s.json" "$W/hard.json"

# An output that is an input is refused before anything is written, naming both; the input stays.
# input that must stay | arguments
while IFS='|' read -r input arguments; do
  [[ -z "${input// /}" || "$input" == \#* ]] && continue
  input=$(eval "echo $input")
  eval "set -- $arguments"
  before=$(md5sum <"$input")
  stderr=$("$BRISK" "$@" 2>&1 >/dev/null)
  status=$?
  [ $status -eq 1 ] || fail "brisk $* exited $status: $stderr"
  [[ "$stderr" == *"the output would overwrite the input "* ]] || fail "brisk $* said: $stderr"
  [ "$(md5sum <"$input")" == "$before" ] || fail "brisk $* changed $input"
  echo "brisk $*: $stderr" | sed "s|$W|\$W|g"
done <<'TABLE'
$W/data/s.dzn       | pack $W/data /bin/true -o $W/data/s.dzn
$W/data/s.dzn       | rar $W/data -o $W/data/s.dzn
$W/data/menu/go.tga | dzn build $W/data/s.json -o $W/data/menu/go.tga
$W/data/s.json      | dzn build $W/data/s.json -o $W/hard.json
$W/clip.mp4         | dv encode $W/clip.mp4 -o $W/clip.mp4
$W/clip.mp4         | dv encode $W/clip.mp4 -o $W/clip-link.mp4
$W/fr/0000.png      | dv encode $W/fr/%04d.png -o $W/fr/0000.png
$W/packed           | extract $W/packed s.dzn -o $W/packed
$W/data/menu/go.tga | image $W/data/menu/go.tga -o $W/data/menu/go.tga
TABLE

# Permissions: a file replaced keeps its own; a new packed program is executable (0777 less the
# umask), other new files are not.
# umask | mode before ("-": new) | mode after | arguments
while IFS='|' read -r mask modeBefore modeAfter arguments; do
  [[ -z "${mask// /}" || "$mask" == \#* ]] && continue
  eval "set -- $arguments"
  output=${*: -1}
  rm -f "$output"
  if [ "$(echo $modeBefore)" != - ]; then cp /bin/true "$output" && chmod $modeBefore "$output"; fi
  (umask $mask && "$BRISK" "$@" >/dev/null 2>&1) || fail "brisk $* failed"
  mode=$(stat -c %a "$output")
  [ "$mode" == $(echo $modeAfter) ] || fail "brisk $* under umask $mask: mode $mode, not $modeAfter"
done <<TABLE
022 | 755 | 755 | pack $W/data /bin/true -o $W/out/inplace
027 | 750 | 750 | pack $W/data $W/out/inplace -o $W/out/inplace
022 | -   | 755 | pack $W/data /bin/true -o $W/out/new
027 | -   | 750 | pack $W/data /bin/true -o $W/out/new
022 | 600 | 600 | dzn build $W/data/s.json -o $W/out/kept.dzn
022 | -   | 644 | dzn build $W/data/s.json -o $W/out/kept.dzn
TABLE
cp /bin/true "$W/out/runs" && chmod 750 "$W/out/runs"
"$BRISK" pack "$W/data" "$W/out/runs" -o "$W/out/runs" >/dev/null && "$W/out/runs" ||
  fail "a program packed in place does not run"

# An interrupt while writing removes what was being written and ends as the signal says. (A
# background job starts with SIGINT ignored, and an ignored signal stays ignored: reset it.)
for signal in INT TERM HUP; do
  rm -rf "$W/out/cap" && mkdir -p "$W/out/cap"
  env --default-signal=INT "$BRISK" capture "$show" -o "$W/out/cap/show.mp4" --size 320x240 --fps 10 >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 300); do [ -n "$(ls -A "$W/out/cap")" ] && break; sleep 0.1; done
  sleep 0.2
  kill -$signal $pid
  wait $pid 2>/dev/null
  status=$?
  expected=$((128 + $(kill -l $signal)))
  [ $status -eq $expected ] || fail "capture stopped by SIG$signal exited $status, not $expected"
  [ -z "$(ls -A "$W/out/cap")" ] || fail "capture stopped by SIG$signal left $(ls -A "$W/out/cap")"
  echo "capture stopped by SIG$signal: exit $status, $(ls -A "$W/out/cap" | wc -l) files left"
done

# A build of several files on a full disk (each file may hold 8 KiB): the scene's textures fit, the
# scene does not, and nothing at all is written.
convert -size 8x8 xc:'#808040' "$W/tex.png"
cat >"$W/textured.json" <<'JSON'
{"materials": {"m": {"texture": "tex.png"}, "n": {"alpha": 0.5}},
 "nodes": [{"mesh": {"sphere": 1, "segments": 64, "rings": 32}, "material": "m"},
           {"mesh": {"plane": [2, 2]}, "material": "n"}],
 "cameras": [{"name": "Camera01", "position": [0, -8, 3], "target": [0, 0, 0]}]}
JSON
rm -rf "$W/out/z3d" && mkdir -p "$W/out/z3d"
"$BRISK" z3d build "$W/textured.json" -o "$W/out/z3d/full.z3d" >/dev/null 2>&1 || fail "the textured scene does not build"
textures=$(ls "$W/out/z3d" | grep -vc '\.z3d$')
[ "$textures" -gt 0 ] || fail "the textured scene wrote no texture: $(ls "$W/out/z3d")"
rm -rf "$W/out/z3d" && mkdir -p "$W/out/z3d"
stderr=$( (trap '' XFSZ; ulimit -f 8; "$BRISK" z3d build "$W/textured.json" -o "$W/out/z3d/full.z3d") 2>&1 >/dev/null)
status=$?
[ $status -eq 1 ] || fail "z3d build on a full disk exited $status: $stderr"
[ -z "$(ls -A "$W/out/z3d")" ] || fail "z3d build on a full disk left $(ls -A "$W/out/z3d")"
echo "z3d build on a full disk: exit $status: $stderr" | sed "s|$W|\$W|g"

# Special files and link loops are named; a write that fails says why.
mkdir -p "$W/fifo" && cp "$W/data/s.dzn" "$W/fifo/" && mkfifo "$W/fifo/pipe"
stderr=$("$BRISK" pack "$W/fifo" /bin/true -o "$W/out/fifo" 2>&1 >/dev/null) || fail "pack with a FIFO failed: $stderr"
[[ "$stderr" == "$W/fifo/pipe: skipped: not a file or a folder"* ]] || fail "pack with a FIFO said: $stderr"
echo "pack with a FIFO: $stderr" | sed "s|$W|\$W|g"
ln -s loop "$W/loop"
stderr=$("$BRISK" pack "$W/loop" /bin/true -o "$W/out/loop" 2>&1 >/dev/null)
[[ "$stderr" == "brisk pack: $W/loop: a loop of links"* ]] || fail "pack on a link loop said: $stderr"
echo "pack on a link loop: $stderr" | sed "s|$W|\$W|g"
stderr=$( (trap '' XFSZ; ulimit -f 1; "$BRISK" dv encode "$W/clip.mp4" --quality 100 -o "$W/out/big.dv") 2>&1 >/dev/null)
[[ "$stderr" == *"$W/out/big.dv: cannot write: File too large"* ]] || fail "dv encode on a full disk said: $stderr"
echo "dv encode on a full disk: $stderr" | sed "s|$W|\$W|g"
# (The GL library's own complaints about the limit are not the command's.)
stderr=$( (trap '' XFSZ; ulimit -f 64; "$BRISK" capture "$show" -o "$W/out/full.mp4" --to 100 --size 320x240 --fps 4) 2>&1 >/dev/null |
  grep '^brisk capture: ')
[[ "$stderr" == "brisk capture: $W/out/full.mp4: "*"File too large" ]] || fail "capture on a full disk said: $stderr"
[ ! -e "$W/out/full.mp4" ] || fail "capture on a full disk left its file"
echo "capture on a full disk: $stderr" | sed "s|$W|\$W|g"

# A file far larger than anything the player can hold is refused by its size, before it is read.
mkdir -p "$W/huge" && cp "$W/data/s.dzn" "$W/huge/" && truncate -s 2G "$W/huge/big.tga"
for arguments in "pack $W/huge /bin/true -o $W/out/huge" "render $W/huge s.dzn --time 0 -o $W/out/huge.png"; do
  stderr=$("$BRISK" $arguments 2>&1 >/dev/null)
  [[ "$stderr" == *"$W/huge/big.tga: 2147483648 bytes; no file of a show can be larger than the player's memory pool"* ]] ||
    fail "brisk $arguments said: $stderr"
  echo "brisk $arguments: $stderr" | sed "s|$W|\$W|g"
done

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "outputs never destroy inputs, keep their permissions and leave nothing when stopped"
