#!/usr/bin/env bash
# The player and the packed show run on any current desktop Linux: they need no shared library
# beyond glibc, the GL and EGL dispatch libraries, X11's client libraries and the sound system's, no
# glibc symbol version newer than 2.34 (Debian 12, Ubuntu 22.04, Fedora 35), and no version of the
# C++ library (they carry their own). The toolbox, linked with the system's libraries, must fail the
# same check, or the check proves nothing.
#   $1 the player   $2 the packed show   $3 the toolbox
set -u
player=$1 show=$2 brisk=$3
fail() { echo "FAIL: $*"; exit 1; }

allowed='^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|librt\.so\.1|ld-linux-x86-64\.so\.2|libgcc_s\.so\.1'
allowed+='|libGL\.so\.1|libGLX\.so\.0|libOpenGL\.so\.0|libEGL\.so\.1'
allowed+='|libX11\.so\.6|libXext\.so\.6|libXcursor\.so\.1|libXi\.so\.6|libXfixes\.so\.3|libXrandr\.so\.2|libXrender\.so\.1'
allowed+='|libasound\.so\.2|libpulse\.so\.0)$'

# What FILE needs that a viewer's machine may lack, one line each; nothing when it is portable.
lacking() {
  local needed versions
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
  [ -n "$needed" ] || { echo "no dynamic section read from $1"; return; }
  grep -Ev "$allowed" <<<"$needed" | sed 's/^/library /'
  versions=$(objdump -T "$1" | grep -oE '\b(GLIBC|GLIBCXX|CXXABI)_[A-Z0-9.]+' | sort -u)
  grep -E '^(GLIBCXX|CXXABI)_|^GLIBC_PRIVATE' <<<"$versions" | sed 's/^/version /'
  local v
  for v in $(grep -oE '^GLIBC_[0-9.]+$' <<<"$versions"); do
    [ "$(printf '%s\n' "${v#GLIBC_}" 2.34 | sort -V | tail -1)" = 2.34 ] || echo "version $v"
  done
}

for file in "$player" "$show"; do
  [ -f "$file" ] || fail "$file is missing"
  said=$(lacking "$file")
  [ -z "$said" ] || fail "$file needs what a viewer's machine may lack:"$'\n'"$said"
done

said=$(lacking "$brisk")
grep -q '^library libstdc++\.so\.6$' <<<"$said" && grep -q '^version GLIBCXX_' <<<"$said" &&
  grep -q '^library libavcodec\.so\.' <<<"$said" || fail "the check let the toolbox pass: $said"
exit 0
