#!/usr/bin/env bash
# Pictures and videos of another shape than 4:3, off screen: brisk render and brisk capture put the
# show's picture, exactly as drawn at that picture's own size, in the middle of the frame with black
# bars beside it or above and below it; --stretch fills the frame as before.
set -u
brisk=$1 data=$2 out=$3/wide_frames
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out"
unset DISPLAY

# The brightest channel (0 … 1) of $1 outside the picture rectangle $2 (WxH+X+Y).
bars_peak() {
    local size=${2%%+*} x y
    x=$(echo "$2" | cut -d+ -f2) y=$(echo "$2" | cut -d+ -f3)
    convert "$1" -fill black -draw "rectangle $x,$y $((x + ${size%x*} - 1)),$((y + ${size#*x} - 1))" \
        -format "%[fx:maxima]" info:
}

# frame size, renderer, the picture in it
for case in "1280x720 gl 960x720+160+0" "640x512 d3d 640x480+0+16"; do
    set -- $case
    "$brisk" render "$data" scene1.dzn --time 6 --size "$1" --renderer "$2" -o "$out/framed.png" ||
        fail "render at $1 exited $?"
    "$brisk" render "$data" scene1.dzn --time 6 --size "${3%%+*}" --renderer "$2" -o "$out/picture.png" ||
        fail "render at ${3%%+*} exited $?"
    [ "$(identify -format %wx%h "$out/framed.png")" = "$1" ] || fail "$1: the picture file is not $1"
    [ "$(bars_peak "$out/framed.png" "$3")" = 0 ] || fail "$1 through $2: the bars are not black"
    convert "$out/framed.png" -crop "$3" +repage "$out/cropped.png"
    [ "$(compare -metric AE "$out/cropped.png" "$out/picture.png" null: 2>&1)" = 0 ] ||
        fail "$1 through $2: the picture in the bars differs from the one drawn at ${3%%+*}"
done

"$brisk" render "$data" scene1.dzn --time 6 --size 1280x720 --stretch -o "$out/stretched.png" || fail "--stretch exited $?"
[ "$(identify -format %wx%h "$out/stretched.png")" = 1280x720 ] || fail "--stretch is not 1280x720"
convert "$out/stretched.png" -crop 160x720+0+0 +repage "$out/side.png"
lit=$(compare -metric AE "$out/side.png" -size 160x720 xc:black null: 2>&1)
[ "${lit%%.*}" -gt 50000 ] || fail "--stretch left the sides black ($lit lit pixels of 115200)"

# Captures at 1280 x 720: a PNG frame is brisk render's picture; the video's frame has the same bars.
"$brisk" render "$data" scene1.dzn --time 6 --size 1280x720 -o "$out/render.png" || fail "render exited $?"
range=(--fps 25 --size 1280x720 --from 6 --to 6.08)
"$brisk" capture "$data" --frames "$out/frames" "${range[@]}" >/dev/null || fail "capture --frames exited $?"
[ "$(compare -metric AE "$out/frames/frame000000.png" "$out/render.png" null: 2>&1)" = 0 ] ||
    fail "capture --frames differs from brisk render at 1280x720"
"$brisk" capture "$data" -o "$out/show.mp4" "${range[@]}" >/dev/null || fail "capture -o exited $?"
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$out/show.mp4")
[ "$size" = "1280,720" ] || fail "the video is $size"
ffmpeg -v error -i "$out/show.mp4" -frames:v 1 "$out/video.png" || fail "no first video frame"
peak=$(bars_peak "$out/video.png" 960x720+160+0)
awk -v p="$peak" 'BEGIN { exit !(p < 0.05) }' || fail "the video's bars are not black (up to $peak)"
psnr=$(compare -metric PSNR "$out/video.png" "$out/render.png" null: 2>&1 | cut -d' ' -f1)
awk -v p="$psnr" 'BEGIN { exit !(p > 32) }' || fail "the video's frame differs from the render (PSNR $psnr)"
exit 0
