#!/usr/bin/env bash
# docs/making-a-show.md as a reader follows it: every sh block runs as written, in order, from the
# top of a checkout whose build folder holds a build. The preview block opens a window that stays
# until closed: it must come up and keep running without a complaint, then it is closed. At the end
# the packed show lists its scenes in order and the capture holds both scenes and the music.
# Arguments: brisk, the source folder, the build folder.
set -u
source "$(dirname "$0")/reader_checkout.sh"
fail() { echo "FAIL: $*"; exit 1; }

# The blocks, separated by NUL bytes.
awk '/^```sh$/ { inside = 1; next } /^```$/ && inside { inside = 0; printf "%c", 0; next } inside' \
  "$source/docs/making-a-show.md" >"$W/blocks"
blocks=0
prelude=""
while IFS= read -r -d '' block; do
  blocks=$((blocks + 1))
  if [[ "$block" == "brisk preview "* ]]; then
    if [ -z "${DISPLAY:-}" ]; then
      echo "skipped (no X display): $block"
      continue
    fi
    bash -c "$prelude"$'\n'"exec $block" >"$W/preview.log" 2>&1 &
    pid=$!
    sleep 4
    kill -0 $pid 2>/dev/null || fail "$block: ended at once: $(cat "$W/preview.log")"
    kill $pid
    wait $pid 2>/dev/null
    grep -v 'no audio output device' "$W/preview.log" | grep . && fail "$block: complained"
    echo "ok: $block"
    continue
  fi
  output=$(bash -e -c "$prelude"$'\n'"$block" 2>&1) || fail "block $blocks failed:"$'\n'"$block"$'\n'"$output"
  echo "ok: block $blocks"
  [[ "$block" == export* ]] && prelude+="$block"$'\n'
done <"$W/blocks"
[ $blocks -ge 8 ] || fail "only $blocks sh blocks in docs/making-a-show.md"

order=$("$brisk" list myshow/my-show | sed -n '/^show, in playing order/,$p' | tr -s ' ' | tr '\n' '|')
[ "$order" = "show, in playing order (from show.json):| 1 intro.dzn| 2 outro.dzn|music track.ogg|" ] ||
  fail "list: $order"
probe() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 myshow/my-show.mp4; }
# Two scenes of 100 frames: 4 s each, 8 s in all.
awk -v d="$(probe v duration)" 'BEGIN { exit !(d > 7.9 && d < 8.2) }' || fail "the video lasts $(probe v duration) s"
[ "$(probe a codec_name,sample_rate,channels)" = "aac,44100,2" ] || fail "audio: $(probe a codec_name,sample_rate,channels)"
exit 0
