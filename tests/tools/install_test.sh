#!/usr/bin/env bash
# Installing the toolbox into a scratch prefix gives brisk, the bare player and the documents; the
# installed brisk packs a demo behind the installed player without being told where it is, and
# lists it. A brisk with no player beside it falls back to the one its build made.
# Arguments: cmake, the build folder, the build's player.
set -u
CMAKE=$1 BUILD=$2 BUILT_PLAYER=$3
P=$(mktemp -d)
trap 'rm -rf "$P"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$CMAKE" --install "$BUILD" --prefix "$P/prefix" >"$P/install.txt" 2>&1 || { cat "$P/install.txt"; fail "install"; }
for f in bin/brisk bin/brisk-player; do [ -x "$P/prefix/$f" ] || fail "$f not installed"; done
for f in README.md data-folder.md dzn-source.md z3d-source.md; do
  [ -f "$P/prefix/share/doc/brisk/$f" ] || fail "share/doc/brisk/$f not installed"
done

# The fixtures' data folder, made with the installed brisk.
source "$(dirname "$0")/fixtures.sh" "$P/prefix/bin/brisk"
trap 'rm -rf "$W" "$P"' EXIT
player=$P/prefix/bin/brisk-player
out=$("$P/prefix/bin/brisk" pack "$W/data" -o "$P/demo") || fail "installed pack: $out"
[[ "$out" == *"packing behind $player"* ]] || fail "installed pack did not take the installed player: $out"
cmp -s -n "$(stat -c %s "$player")" "$player" "$P/demo" || fail "the packed demo does not start with the player"
listed=$("$P/prefix/bin/brisk" list "$P/demo") || fail "installed list: $listed"
[[ "$listed" == *"s.dzn"* && "$listed" == *"menu"*"go.tga"* ]] || fail "list shows: $listed"

mkdir "$P/alone" && cp "$P/prefix/bin/brisk" "$P/alone/"
out=$("$P/alone/brisk" pack "$W/data" -o "$P/demo2") || fail "pack without a player beside: $out"
[[ "$out" == *"packing behind $BUILT_PLAYER"* ]] || fail "no fallback to the build's player: $out"
echo "ok"
