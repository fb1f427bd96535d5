#!/usr/bin/env bash
# brisk pack stores what the engine can find, once, under the names the folder shows: links to files
# inside the folder by their own name, dot-files only with --all; it refuses what the engine could
# not tell apart or what leads outside; packing a packed program replaces its archive; extract --all
# gives the folder back.
here=$(dirname "$0")
source "$here/fixtures.sh" "$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
members() { "$BRISK" list "$1" | sed -n 's/^\(data\\[^ ]*\).*/\1/p' | tr '\n' ' '; }

F=$W/folder
mkdir -p "$F/sub" "$F/.git"
echo alpha >"$F/a.txt"
echo beta >"$F/sub/b.txt"
ln -s a.txt "$F/link.txt"
echo hidden >"$F/.hidden"
echo git >"$F/.git/x"

"$BRISK" pack "$F" /bin/true -o "$W/p1" >/dev/null || fail "pack of a plain folder"
[ "$(members "$W/p1")" = 'data\a.txt data\link.txt data\sub\b.txt ' ] || fail "members: $(members "$W/p1")"
"$BRISK" extract "$W/p1" link.txt -o "$W/out/link" && [ "$(cat "$W/out/link")" = alpha ] ||
  fail "the link does not hold its target's bytes"
"$W/p1" || fail "the packed program does not run like the one it was made from"

"$BRISK" pack "$F" /bin/true -o "$W/p2" --all >/dev/null || fail "pack --all"
[ "$(members "$W/p2")" = 'data\.git\x data\.hidden data\a.txt data\link.txt data\sub\b.txt ' ] ||
  fail "members with --all: $(members "$W/p2")"

# Packing onto a packed program replaces its archive: the same folder gives the same file.
"$BRISK" pack "$F" "$W/p1" -o "$W/p3" >/dev/null || fail "pack onto a packed program"
cmp -s "$W/p1" "$W/p3" || fail "packing onto a packed program did not replace its archive"
"$BRISK" pack "$F" "$W/p3" -o "$W/p3" >/dev/null && cmp -s "$W/p1" "$W/p3" || fail "packing a program in place"

# extract --all gives back the folder (without what was left out), links as files.
"$BRISK" extract "$W/p1" --all "$W/back" >/dev/null || fail "extract --all"
rm -rf "$W/expected" && cp -rL "$F" "$W/expected" && rm -rf "$W/expected/.git" "$W/expected/.hidden"
diff -r "$W/expected" "$W/back" >/dev/null || fail "extract --all: $(diff -r "$W/expected" "$W/back")"

# A Windows program is packed as an ELF one is: its bytes first and unchanged, then the archive that
# list and extract read, and packing again replaces the archive. A library or an MZ file without a PE
# header is no player. pe CHARACTERISTICS: a 128-byte PE header with no sections.
pe() {
  head -c 128 /dev/zero | perl -0777 -pe 'substr($_, 0, 2) = "MZ"; substr($_, 0x3c, 4) = pack("V", 0x40);
    substr($_, 0x40, 6) = "PE\0\0\x64\x86"; substr($_, 0x56, 2) = pack("v", hex($ENV{C}))'
}
C=0022 pe >"$W/win.exe"
"$BRISK" pack "$F" "$W/win.exe" -o "$W/w1.exe" >/dev/null || fail "pack behind a Windows program"
cmp -s -n 128 "$W/win.exe" "$W/w1.exe" || fail "the Windows program's bytes changed"
[ "$(members "$W/w1.exe")" = "$(members "$W/p1")" ] || fail "members behind a Windows program: $(members "$W/w1.exe")"
"$BRISK" extract "$W/w1.exe" sub/b.txt -o "$W/out/b" && [ "$(cat "$W/out/b")" = beta ] ||
  fail "extract from a packed Windows program"
"$BRISK" pack "$F" "$W/w1.exe" -o "$W/w2.exe" >/dev/null && cmp -s "$W/w1.exe" "$W/w2.exe" ||
  fail "packing onto a packed Windows program did not replace its archive"
while read -r characteristics expected; do
  if [ "$characteristics" = none ]; then { printf MZ && head -c 126 /dev/zero; } >"$W/bad.exe"; else
    C=$characteristics pe >"$W/bad.exe"; fi
  message=$("$BRISK" pack "$F" "$W/bad.exe" -o "$W/out/refused" 2>&1 >/dev/null)
  [ $? -eq 1 ] && [[ "$message" == *"$expected"* ]] || fail "Windows file $characteristics: $message"
  [ ! -e "$W/out/refused" ] || fail "Windows file $characteristics: an output was written"
done <<'TABLE'
2022 a Windows file, but not a program
0020 a Windows file, but not a program
none an MZ file without a PE header
TABLE

# Refused, each with its reason, and nothing written.
refuse() { # name, expected text, setup commands
  local name=$1 expected=$2
  rm -rf "$W/bad" && mkdir -p "$W/bad/menu" && echo x >"$W/bad/ok.txt"
  (cd "$W/bad" && eval "$3")
  local message
  message=$("$BRISK" pack "$W/bad" /bin/true -o "$W/out/refused" 2>&1 >/dev/null)
  local status=$?
  [ $status -eq 1 ] && [[ "$message" == *"$expected"* ]] || fail "$name: status $status: $message"
  [ ! -e "$W/out/refused" ] || fail "$name: an output was written"
}
refuse "link outside" "a link leading outside" "ln -s /etc/hostname out.txt"
refuse "link to a folder" "a link to a folder is refused" "ln -s menu menulink"
refuse "broken link" "a link to nothing" "ln -s nothing.txt broken.txt"
refuse "letter case" "the engine cannot tell these names apart" "echo 1 >Scene.dzn; echo 2 >scene.dzn"
refuse "/ and _" "the engine cannot tell these names apart" "echo 1 >menu/go.tga; echo 2 >menu_go.tga"
refuse "dot-dot" 'a name with ".." is refused' "echo 1 >a..b.tga"

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "pack stores and refuses as the engine needs"
