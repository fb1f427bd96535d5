#!/usr/bin/env bash
# brisk capture over the presentation's data folder, off screen (no DISPLAY): the same range gives
# the same bytes whatever the heap held before (MALLOC_PERTURB_); ffprobe reads H.264 at the asked
# size and rate and AAC audio of the range's length; the video's frames are brisk render's pictures
# at the same times within the encoder's loss, and --frames writes those pictures exactly.
set -u
brisk=$1 data=$2 out=$3/capture
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY

range=(--fps 25 --size 320x240 --from 15.6 --to 16.4)
MALLOC_PERTURB_=0 "$brisk" capture "$data" -o "$out/a.mp4" "${range[@]}" >/dev/null || fail "capture exited $?"
MALLOC_PERTURB_=170 "$brisk" capture "$data" -o "$out/b.mp4" "${range[@]}" >/dev/null || fail "second capture exited $?"
cmp -s "$out/a.mp4" "$out/b.mp4" || fail "two captures of the same range differ"
[ -z "$(ls -A "$out" | grep part)" ] || fail "a temporary file was left behind: $(ls -A "$out")"

probe() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$out/a.mp4"; }
[ "$(probe v codec_name,width,height,r_frame_rate,pix_fmt)" = "h264,320,240,yuv420p,25/1" ] ||
  fail "video stream: $(probe v codec_name,width,height,r_frame_rate,pix_fmt)"
[ "$(probe v nb_frames)" = 20 ] || fail "$(probe v nb_frames) video frames, not 20"
[ "$(probe a codec_name,sample_rate,channels)" = "aac,44100,2" ] || fail "audio: $(probe a codec_name,sample_rate,channels)"
awk -v d="$(probe a duration)" 'BEGIN { exit !(d > 0.77 && d < 0.83) }' || fail "audio lasts $(probe a duration) s, not 0.8"

# Frame k of the capture is show time 15.6 + k / 25; scene 1 lasts to 16.00 s.
for k in 0 9; do
  t=$(awk -v k=$k 'BEGIN { printf "%.2f", 15.6 + k / 25 }')
  "$brisk" render "$data" scene1.dzn --time "$t" --size 320x240 -o "$out/render$k.png" || fail "render $t exited $?"
  ffmpeg -v error -i "$out/a.mp4" -vf "select=eq(n\,$k)" -frames:v 1 "$out/video$k.png" || fail "no frame $k"
  psnr=$(compare -metric PSNR "$out/video$k.png" "$out/render$k.png" null: 2>&1 | cut -d' ' -f1)
  awk -v p="$psnr" 'BEGIN { exit !(p > 32) }' || fail "frame $k differs from the render at $t s (PSNR $psnr)"
done
"$brisk" capture "$data" --frames "$out/frames" "${range[@]}" >/dev/null || fail "capture --frames exited $?"
[ "$(ls "$out/frames" | wc -l)" = 20 ] || fail "--frames wrote $(ls "$out/frames" | wc -l) files, not 20"
[ "$(compare -metric AE "$out/frames/frame000009.png" "$out/render9.png" null: 2>&1)" = 0 ] ||
  fail "--frames differs from brisk render"

# Bad command lines: usage errors exit 2, a renderer this build lacks or a bad source exits 1.
"$brisk" capture "$data" -o "$out/c.mp4" --fps 0 2>/dev/null; [ $? -eq 2 ] || fail "--fps 0 is not a usage error"
"$brisk" capture "$data" -o "$out/c.mp4" --from 3 --to 2 2>/dev/null; [ $? -eq 2 ] || fail "--to before --from"
"$brisk" capture "$data" -o "$out/c.mp4" --size 321x240 2>/dev/null; [ $? -eq 2 ] || fail "odd size accepted"
"$brisk" capture "$out/none" -o "$out/c.mp4" 2>/dev/null; [ $? -eq 1 ] || fail "a missing source is not an error"
[ ! -e "$out/c.mp4" ] || fail "a failed capture left a file"
exit 0
