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
