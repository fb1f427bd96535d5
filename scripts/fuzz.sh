#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) in build-fuzz,
# seeds them from the project's own files and from the kept corpora in fuzz/corpus/TARGET/, and
# runs them.
#   scripts/fuzz.sh                   every target for 60 s each
#   scripts/fuzz.sh TARGET [SECONDS]  one target (rar, image, vorbis, dzn, dznsource, z3d, dv, show)
#   scripts/fuzz.sh all SECONDS       every target for SECONDS each
#   scripts/fuzz.sh merge [TARGET|all]     folds the runs' finds into fuzz/corpus/TARGET/, minimised
#   scripts/fuzz.sh coverage [TARGET|all]  replays the corpora in a coverage build and prints
#                                          "TARGET COVERED/TOTAL lines PCT%" over the parser's own
#                                          files; HTML in build-fuzz/coverage/TARGET/index.html
# Findings land in build-fuzz/findings/TARGET/; new inputs in build-fuzz/corpus/TARGET/.
# The seeds are made with the toolbox built here, or with $BRISK when set (CI passes the one its
# normal build made, which saves building the toolbox once more with the sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."
command=run
case "${1:-}" in merge | coverage) command=$1 && shift ;; esac
target=${1:-all}
seconds=${2:-60}
mapfile -t targets < <(sed -n 's/^brisk_fuzz(\([a-z0-9]*\).*/\1/p' fuzz/CMakeLists.txt)
[ "$target" = all ] || targets=("$target")

# The engine files each target drives: the lines coverage counts.
declare -A parser=(
  [rar]="platform/rar/rar_archive.cpp platform/rar/rar_bits.cpp platform/rar/rar_unpack20.cpp core/packed.cpp"
  [image]="image/image.cpp image/jpeg.cpp image/tga.cpp image/resize.cpp"
  [vorbis]="sound/vorbis.cpp"
  [dzn]="zplash/dznread.cpp zplash/prepare.cpp zplash/bitmap.cpp zplash/player.cpp zplash/matrix.cpp"
  [dznsource]="tools/dzn/dzn_source.cpp"
  [z3d]="scene3d/loadz3d.cpp scene3d/engine.cpp scene3d/textures.cpp"
  [dv]="dv/dv_load.cpp dv/dv_decode.cpp"
  [show]="main/scenes.cpp")
for t in "${targets[@]}"; do [ -n "${parser[$t]:-}" ] || { echo "fuzz: no target '$t'" >&2; exit 2; }; done

clang=(-G Ninja -DBRISK_FUZZ=ON -DBRISK_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
seed=build-fuzz/seeds

configure() {
  cmake -S . -B build-fuzz "${clang[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
}

coverage() {
  # No sanitizers here: the profile runtime counts the lines, and the replay is several times faster.
  cmake -S . -B build-fuzz-coverage "${clang[@]}" -DBRISK_FUZZ_COVERAGE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
  ninja -C build-fuzz-coverage "${targets[@]/#/fuzz_}" >/dev/null
  export ASAN_OPTIONS=detect_leaks=0 DISPLAY= SDL_VIDEODRIVER=dummy
  local profiles=build-fuzz-coverage/profiles
  for t in "${targets[@]}"; do
    rm -rf "$profiles/$t" && mkdir -p "$profiles/$t" "build-fuzz/coverage"
    local corpora=(fuzz/corpus/$t)
    [ -d "build-fuzz/corpus/$t" ] && corpora+=("build-fuzz/corpus/$t")
    local binary=build-fuzz-coverage/fuzz/fuzz_$t files=() f
    for f in ${parser[$t]}; do files+=("$PWD/$f"); done
    LLVM_PROFILE_FILE="$profiles/$t/%p.profraw" "$binary" -runs=0 -timeout=30 -rss_limit_mb=4096 "${corpora[@]}" \
      >"$profiles/$t.log" 2>&1 || { echo "fuzz_$t: the replay failed, see $profiles/$t.log" >&2; exit 1; }
    llvm-profdata-14 merge -sparse "$profiles/$t"/*.profraw -o "$profiles/$t.profdata"
    rm -rf "build-fuzz/coverage/$t"
    # A compiler cache records sources relative to the build folder: map them back for the filter.
    local cov=("$binary" -instr-profile="$profiles/$t.profdata" -path-equivalence="$PWD/build-fuzz-coverage/..,$PWD")
    llvm-cov-14 show "${cov[@]}" -format=html \
      -output-dir="build-fuzz/coverage/$t" "${files[@]}" >/dev/null
    llvm-cov-14 export "${cov[@]}" -summary-only "${files[@]}" |
      jq -r --arg t "$t" '.data[0].totals.lines | "\($t) \(.covered)/\(.count) lines \(.percent * 10 | round / 10)%"'
  done
}

merge() {
  configure
  ninja -C build-fuzz "${targets[@]/#/fuzz_}" >/dev/null
  export ASAN_OPTIONS=detect_leaks=0 DISPLAY= SDL_VIDEODRIVER=dummy
  for t in "${targets[@]}"; do
    local merged=build-fuzz/merged/$t inputs=(fuzz/corpus/$t)
    [ -d "build-fuzz/corpus/$t" ] && inputs+=("build-fuzz/corpus/$t")
    [ -d "$seed/$t" ] && inputs+=("$seed/$t")
    rm -rf "$merged" && mkdir -p "$merged" "fuzz/corpus/$t"
    build-fuzz/fuzz/fuzz_$t -merge=1 -timeout=30 -rss_limit_mb=4096 "$merged" "${inputs[@]}" \
      >"build-fuzz/merge_$t.log" 2>&1 || { echo "fuzz_$t: the merge failed, see build-fuzz/merge_$t.log" >&2; exit 1; }
    rm -rf "fuzz/corpus/$t" && mv "$merged" "fuzz/corpus/$t"
    echo "fuzz_$t: $(ls "fuzz/corpus/$t" | wc -l) inputs, $(du -sk "fuzz/corpus/$t" | cut -f1) KB in fuzz/corpus/$t"
  done
}

if [ "$command" != run ]; then
  "$command"
  exit 0
fi

configure
brisk=${BRISK:-build-fuzz/tools/brisk}
targets_to_build=()
[ -n "${BRISK:-}" ] || targets_to_build=(brisk)
ninja -C build-fuzz "${targets[@]/#/fuzz_}" rar_audio_seed "${targets_to_build[@]}" >/dev/null

rm -rf "$seed" && mkdir -p "$seed"/{rar,image,vorbis,dzn,dznsource,z3d,dv,show}
export ASAN_OPTIONS=detect_leaks=0 DISPLAY= SDL_VIDEODRIVER=dummy
# Archives: plain, solid and stored, and a packed executable (first byte: 1 bare, 0 packed).
for mode in "" --solid --store; do
  "$brisk" rar tests/file/packdata -o "$seed/a.rar" $mode >/dev/null
  { printf '\1'; cat "$seed/a.rar"; } >"$seed/rar/plain$mode"
done
# The program is a 64-byte stand-in with an ELF program's header: the reader only needs the trailer.
{ printf '\177ELF\2\1\1\0\0\0\0\0\0\0\0\0\3\0'; head -c 46 /dev/zero; } >"$seed/program"
"$brisk" pack tests/file/packdata "$seed/program" -o "$seed/packed" >/dev/null
{ printf '\0'; cat "$seed/packed"; } >"$seed/rar/packed"
# A solid stream longer than the decoder's 1 MiB window, which it then wraps round.
mkdir -p "$seed/long"
for n in 1 2 3; do head -c 400000 /dev/zero | tr "\0" "$n" >"$seed/long/$n.txt"; done
"$brisk" rar "$seed/long" -o "$seed/a.rar" --solid >/dev/null
{ printf '\1'; cat "$seed/a.rar"; } >"$seed/rar/long"
# Audio blocks, which the writer never makes: checked by an independent reader before use.
build-fuzz/fuzz/rar_audio_seed "$seed/audio.rar"
lsar -t "$seed/audio.rar" >/dev/null
{ printf '\1'; cat "$seed/audio.rar"; } >"$seed/rar/audio"
# Pictures (first byte: 0 JPEG, 1 TGA), grey and colour, with and without alpha; ones wider and taller than a
# texture may be, and 640 x 480, the JPEG size the loader skips.
for spec in "16x16 gradient:red-blue" "33x7 gradient:green-yellow" "8x8 xc:gray50" "1100x2 xc:gray50" "2x1100 xc:gray50" \
  "640x480 xc:white"; do
  set -- $spec
  convert -size "$1" "$2" -quality 80 "$seed/p.jpg" && { printf '\0'; cat "$seed/p.jpg"; } >"$seed/image/$1.jpg"
  convert -size "$1" "$2" -alpha on "$seed/p.tga" && { printf '\1'; cat "$seed/p.tga"; } >"$seed/image/$1.tga"
done
# Progressive, with restart markers, and led by the swapped FF D9 FF D8 pair the loader mends.
convert -size 16x16 gradient:red-blue -quality 80 "$seed/p.jpg"
{ printf '\0'; jpegtran -progressive "$seed/p.jpg"; } >"$seed/image/progressive.jpg"
{ printf '\0'; jpegtran -restart 1 "$seed/p.jpg"; } >"$seed/image/restart.jpg"
{ printf '\0\377\331\377\330'; tail -c +3 "$seed/p.jpg"; } >"$seed/image/swapped.jpg"
# Music: a short stereo 44,100 Hz Ogg Vorbis file, and a mono one at another rate, which is refused.
sox -n -r 44100 -c 2 -b 16 "$seed/tone.wav" synth 0.3 sine 440 2>/dev/null
oggenc -Q "$seed/tone.wav" -o "$seed/vorbis/tone.ogg"
sox -n -r 22050 -c 1 -b 16 "$seed/tone.wav" synth 0.05 sine 440 2>/dev/null
oggenc -Q "$seed/tone.wav" -o "$seed/vorbis/mono.ogg"
# Scenes: the presentation's sources, and compiled with small pictures of their artwork's names.
# Every picture named p.tga, the one picture the target's folder holds.
for f in demo/scenes/*.json; do
  sed -E 's#("file": *")[^"]*\.png"#\1p.tga"#' "$f" >"$seed/dznsource/$(basename "$f")"
done
mkdir -p "$seed/art"
for name in $(sed -n 's/.*"file": *"[^"]*\/\([^"/]*\.png\)".*/\1/p' demo/scenes/*.json | sort -u); do
  convert -size 24x16 gradient:white-blue -alpha on -channel A -evaluate set 60% "$seed/art/$name"
done
for f in demo/scenes/*.json; do
  "$brisk" dzn build "$f" --pictures "$seed/art" -o "$seed/dzn/$(basename "$f" .json).dzn" >/dev/null
done
# Lossless pictures without alpha, which the presentation does not use; a file that ends in its header.
sed 's/"lossless-alpha"/"lossless"/' demo/scenes/scene10x1.json >"$seed/opaque.json"
"$brisk" dzn build "$seed/opaque.json" --pictures "$seed/art" -o "$seed/dzn/opaque.dzn" >/dev/null
head -c 6 "$seed/dzn/opaque.dzn" >"$seed/dzn/header"
# 3D scenes: a small animated scene with every kind of mesh, a light and a camera.
cat >"$seed/scene.json" <<'JSON'
{"length": 40,
 "materials": {"red": {"color": [1, 0.2, 0.2]}, "glass": {"color": [0.5, 0.8, 1], "alpha": 0.5}},
 "nodes": [
  {"name": "spin", "keys": {"rotation": [{"frame": 0, "axis": [0, 0, 1], "angle": 0},
                                         {"frame": 30, "axis": [0, 0, 1], "angle": 90}]},
   "children": [{"name": "box", "mesh": {"box": [1, 1, 1]}, "material": "red", "position": [2, 0, 0]},
                {"name": "pane", "mesh": {"plane": [2, 2]}, "material": "glass"}]},
  {"mesh": {"sphere": 0.5, "segments": 6, "rings": 3}, "kind": "flat", "position": [0, 0, 2]},
  {"mesh": {"extrude": [[0, 0], [1, 0], [1, 1]], "depth": 0.3}, "kind": ["wireframe"],
   "keys": {"position": [{"frame": 0, "value": [0, 0, 0]}, {"frame": 40, "value": [1, 2, 0]}]}}],
 "cameras": [{"name": "Camera01", "position": [0, -8, 3], "target": [0, 0, 0], "fov": 50,
              "keys": {"fov": [{"frame": 0, "value": 50}, {"frame": 40, "value": 30}]}}],
 "lights": [{"position": [5, -5, 5]}]}
JSON
"$brisk" z3d build "$seed/scene.json" -o "$seed/z3d/scene.z3d" >/dev/null
# Clips: a few frames of a moving test picture at two sizes.
ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=30:duration=0.3 "$seed/clip.mp4"
"$brisk" dv encode "$seed/clip.mp4" --size 32x32 -o "$seed/dv/small.dv" 2>/dev/null
"$brisk" dv encode "$seed/clip.mp4" --size 64x16 --quality 20 -o "$seed/dv/wide.dv" 2>/dev/null
# Show lists (two bytes first: the member left out, 255 none, and the archive's kind, 1 a good
# one): a good one and one of every key, with none and with the first scene left out.
printf '\377\1{"scenes": ["intro.dzn", "tunnel.dzn"], "music": "track.ogg"}\n' >"$seed/show/two.json"
printf '\0\1\xef\xbb\xbf{\n "music": "a\\/b.ogg",\n "scenes": ["x\\"y.dzn"]\n}\n' >"$seed/show/escapes.json"

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  echo "fuzz_$t: ${seconds} s"
  mkdir -p "fuzz/corpus/$t"
  # New inputs go to the first folder; the kept corpus and the seeds are only read.
  build-fuzz/fuzz/fuzz_$t "$corpus" "fuzz/corpus/$t" "$seed/$t" "${dict[@]}" -max_total_time="$seconds" -max_len=1048576 \
    -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$findings/" -print_final_stats=1 >"build-fuzz/fuzz_$t.log" 2>&1 ||
    true
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)|cov: ' "build-fuzz/fuzz_$t.log" | tail -4
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY|deadly signal|Test unit written' "build-fuzz/fuzz_$t.log"; then
    echo "fuzz_$t FOUND A FAULT: see build-fuzz/fuzz_$t.log and $findings/" >&2
    grep -E 'ERROR|SUMMARY' "build-fuzz/fuzz_$t.log" | head -5 >&2
    status=1
  fi
done
exit $status
