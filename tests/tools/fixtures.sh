# Sourced by the command-line tests: a scratch folder $W with the inputs a careless user gives.
#   $W/dir      a folder          $W/empty    an empty file (also $W/empty.tga)
#   $W/random   4 KiB of random bytes
#   $W/missing  nothing there     $W/data     a small data folder (a scene source, a picture)
#   $W/packed   /bin/true with $W/data packed behind it
# $BRISK is the program under test.
set -u
BRISK=$(realpath "$1")
W=$(mktemp -d)
trap 'rm -rf "$W"' EXIT
mkdir -p "$W/dir" "$W/data/menu" "$W/out"
: >"$W/empty"
: >"$W/empty.tga"
head -c 4096 /dev/urandom >"$W/random"
# A 2 × 2 true-colour TGA, bottom row first: 18-byte header, then B G R A pixels.
printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\40\10' >"$W/data/menu/go.tga"
printf '\377\0\0\377\0\377\0\377\0\0\377\377\377\377\377\377' >>"$W/data/menu/go.tga"
cat >"$W/data/s.json" <<'JSON'
{"bitmaps": [{"id": 1, "file": "menu/go.tga", "encoding": "lossless"}],
 "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 40, 40]}],
 "main": {"frames": 5, "layers": [{"depth": 0, "shape": 10}]}}
JSON
"$BRISK" dzn build "$W/data/s.json" -o "$W/data/s.dzn" >/dev/null || { echo "FAIL: fixture scene"; exit 1; }
"$BRISK" pack "$W/data" /bin/true -o "$W/packed" >/dev/null || { echo "FAIL: fixture pack"; exit 1; }
