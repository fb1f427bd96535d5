#!/usr/bin/env bash
# brisk dv from the command line: an image sequence becomes a clip that info describes and decode
# turns into raw pictures; a phone clip comes out upright, fitted as asked; bad command lines and
# refused clips end in a message and status 2 or 1.
set -u
brisk=$1 out=$2/dv_tool
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$out" && mkdir -p "$out" && cd "$out" || exit 1

# Usage errors: status 2 and a usage line.
while IFS='|' read -r args; do
    # shellcheck disable=SC2086
    "$brisk" dv $args >stdout.txt 2>stderr.txt
    status=$?
    [ $status -eq 2 ] || fail "brisk dv $args: status $status, not 2"
    grep -q "usage: brisk dv" stderr.txt || fail "brisk dv $args: no usage line"
done <<'CASES'

encode
encode in.mp4
encode in.mp4 -o
encode in.mp4 -o x.dv --size 100x64
encode in.mp4 -o x.dv --size 2048x64
encode in.mp4 -o x.dv --size 64
encode in.mp4 -o x.dv --fps 0
encode in.mp4 -o x.dv --frames -1
encode in.mp4 -o x.dv --quality 101
encode in.mp4 -o x.dv --copy --quality 50
encode in.mp4 -o x.dv --fit squash
encode in.mp4 -o x.dv --copy --fit pad
encode a.mp4 b.mp4 -o x.dv
info
info a.dv b.dv
decode a.dv
frob
CASES

# Five 40 × 30 pictures, red then blue, as a numbered sequence.
for i in 1 2 3 4 5; do
    colour=red; [ $i -gt 3 ] && colour=blue
    convert -size 40x30 "xc:$colour" "$(printf 'f%03d.png' $i)" || fail "convert"
done
"$brisk" dv encode 'f%03d.png' -o seq.dv --fps 25 --quality 95 2>stderr.txt || fail "encode: $(cat stderr.txt)"
[ -f seq.dv ] && ! ls seq.dv.part* >/dev/null 2>&1 || fail "encode left no clip or a temporary file"
"$brisk" dv info seq.dv >info.txt || fail "info"
grep -q "^seq.dv: 32x32, 5 frames" info.txt || fail "info: $(head -1 info.txt)"
grep -q "^frame 0: .* I$" info.txt || fail "frame 0 is not an I-frame"
[ "$(grep -c '^frame [1-4]: .* P$' info.txt)" = 4 ] || fail "frames 1-4 are not P-frames"
grep -q "^stream header: profile Simple" info.txt || fail "no stream header line"
# A sequence has no rate of its own: at any --fps, one picture makes one frame, none repeated.
for fps in 30 12; do
    "$brisk" dv encode 'f%03d.png' -o rate.dv --fps $fps 2>/dev/null || fail "encode --fps $fps"
    "$brisk" dv info rate.dv | grep -q "^rate.dv: 32x32, 5 frames" || fail "--fps $fps: $("$brisk" dv info rate.dv | head -1)"
done

"$brisk" dv decode seq.dv -o seq.bgra || fail "decode"
[ "$(stat -c %s seq.bgra)" = $((32 * 32 * 4 * 5)) ] || fail "decode wrote $(stat -c %s seq.bgra) bytes"
# Pixel 0 of frame 0 is red and of frame 4 blue, bytes B, G, R, x.
read -r b g r _ < <(od -An -tu1 -j0 -N4 seq.bgra)
[ "$r" -gt 230 ] && [ "$g" -lt 25 ] && [ "$b" -lt 25 ] || fail "frame 0 is $r,$g,$b, not red"
read -r b g r _ < <(od -An -tu1 -j$((4 * 32 * 32 * 4)) -N4 seq.bgra)
[ "$b" -gt 230 ] && [ "$r" -lt 25 ] || fail "frame 4 is $r,$g,$b, not blue"

"$brisk" dv encode 'f%03d.png' -o three.dv --frames 3 --size 64x16 2>/dev/null || fail "encode --frames"
"$brisk" dv info three.dv | grep -q "^three.dv: 64x16, 3 frames" || fail "--frames 3 --size 64x16"

# Refused: status 1, the module's message, nothing written.
head -c 100 seq.dv >cut.dv
"$brisk" dv decode cut.dv -o cut.bgra 2>stderr.txt
[ $? -eq 1 ] || fail "a cut clip did not exit 1"
grep -q "DV error: cut.dv: frame 0 (" stderr.txt || fail "cut clip: $(cat stderr.txt)"
[ ! -e cut.bgra ] || fail "a refused clip wrote pictures"
"$brisk" dv info cut.dv >/dev/null 2>&1 && fail "info accepted a cut clip"
"$brisk" dv info absent.dv 2>stderr.txt; [ $? -eq 1 ] && grep -q "absent.dv: no such file" stderr.txt ||
    fail "a missing file"
"$brisk" dv encode absent.mp4 -o absent.dv 2>stderr.txt; [ $? -eq 1 ] && grep -q "absent.mp4: " stderr.txt ||
    fail "a missing input"
[ ! -e absent.dv ] || fail "a failed encode wrote a clip"
"$brisk" dv encode f001.png --copy -o copy.dv 2>stderr.txt; [ $? -eq 1 ] && grep -q "needs MPEG-4 Part 2" stderr.txt ||
    fail "--copy of a picture: $(cat stderr.txt)"
# A phone clip: stored 64 × 32 (red above blue, a green strip down the left), with a display matrix
# that turns it a quarter. ffmpeg's own decoding, which turns pictures as players do, is the oracle
# for which way is up: a 32 × 64 picture with the halves side by side and the strip along one end.
convert -size 64x32 xc:blue -fill red -draw "rectangle 0,0 63,15" -fill lime -draw "rectangle 0,0 7,31" \
    stored.png || fail "convert"
ffmpeg -loglevel error -y -loop 1 -i stored.png -frames:v 3 -c:v mpeg4 -q:v 2 stored.mp4 &&
    ffmpeg -loglevel error -y -i stored.mp4 -c copy -metadata:s:v:0 rotate=90 phone.mp4 &&
    ffmpeg -loglevel error -y -i phone.mp4 -frames:v 1 upright.png || fail "ffmpeg"
[ "$(identify -format %wx%h upright.png)" = 32x64 ] || fail "ffmpeg did not turn the clip: $(identify upright.png)"
name() {
    if [ "$1" -gt 180 ] && [ "$2" -lt 80 ] && [ "$3" -lt 80 ]; then echo red
    elif [ "$3" -gt 180 ] && [ "$1" -lt 80 ] && [ "$2" -lt 80 ]; then echo blue
    elif [ "$2" -gt 180 ] && [ "$1" -lt 80 ] && [ "$3" -lt 80 ]; then echo green
    elif [ "$1" -lt 40 ] && [ "$2" -lt 40 ] && [ "$3" -lt 40 ]; then echo black
    else echo "$1,$2,$3"; fi
}
# Frame 0's pixel (x, y) of a decoded clip W pixels wide, and pixel (x, y) of the oracle.
clip_colour() {
    read -r b g r _ < <(od -An -tu1 -j$((($4 * $2 + $3) * 4)) -N4 "$1")
    name "$r" "$g" "$b"
}
oracle_colour() {
    IFS=',' read -r r g b < <(convert upright.png -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:)
    name "$r" "$g" "$b"
}
# options | sides | clip x,y=oracle x,y (or =black): the pad leaves bars, the crop cuts the strip off
while IFS='|' read -r options sides points; do
    # shellcheck disable=SC2086
    "$brisk" dv encode phone.mp4 -o phone.dv $options 2>stderr.txt || fail "encode $options: $(cat stderr.txt)"
    grep -q "turned 90° [a-z]*clockwise as the input's display matrix says" stderr.txt || fail "$options: $(cat stderr.txt)"
    "$brisk" dv info phone.dv | grep -q "^phone.dv: $sides, " || fail "$options: $("$brisk" dv info phone.dv | head -1)"
    "$brisk" dv decode phone.dv -o phone.bgra || fail "decode $options"
    for point in $points; do
        at=${point%%=*} from=${point#*=}
        got=$(clip_colour phone.bgra "${sides%%x*}" "${at%,*}" "${at#*,}")
        want=$from
        [ "$from" = black ] || want=$(oracle_colour "${from%,*}" "${from#*,}")
        [ "$got" = "$want" ] || fail "encode $options: ($at) is $got, not $want"
    done
done <<'CASES'
|32x64|4,12=4,12 27,12=27,12 4,50=4,50 27,50=27,50 16,2=16,2 16,61=16,61
--size 64x64|64x64|8,12=4,12 54,12=27,12 8,50=4,50 54,50=27,50 20,2=10,2 20,61=10,61
--size 64x64 --fit pad|64x64|2,32=black 61,32=black 20,12=4,12 43,12=27,12 20,50=4,50 43,50=27,50 32,2=16,2 32,61=16,61
--size 64x64 --fit crop|64x64|8,4=4,18 54,4=27,18 8,60=4,46 54,60=27,46 20,2=10,17 20,61=10,46
CASES
"$brisk" dv encode phone.mp4 --copy -o copied.dv 2>stderr.txt || fail "--copy: $(cat stderr.txt)"
grep -q "turns it 90° [a-z]*clockwise; --copy keeps the frames as stored" stderr.txt || fail "--copy: $(cat stderr.txt)"
echo "dv tool: all checks passed"
