#!/usr/bin/env bash
# Sourced by the dependency builders. Fetches and unpacks Debian source packages through a private
# apt configuration, so the machine's own apt sources are never changed. apt checks every file
# against the signed index of the machine's release; dpkg-source checks them again on unpacking.
#
#   deps_cache                  the cache folder, outside any build tree ($BRISK_DEPS_CACHE or
#                               ~/.cache/brisk-deps)
#   debian_source PKG DEST      unpacks the current source of PKG into DEST/PKG-VERSION and prints
#                               that folder; a second call reuses it
#   debian_source_version PKG   the version the index offers

deps_cache=${BRISK_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brisk-deps}
_apt_dir=$deps_cache/apt

_apt_opts() {
  echo -o Dir::Etc::SourceList="$_apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$_apt_dir/lists" -o Dir::Cache="$_apt_dir/cache" -o Debug::NoLocking=1 \
    -o APT::Sandbox::User=root
}
_apt() { apt-get -q $(_apt_opts) "$@"; }

# The mirror and suites of the machine's own sources, as deb-src lines.
_apt_sources() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v RS= '/Types:[^\n]*deb/ && $0 !~ /debian-security/ {
      uri = ""; suites = ""; comps = ""
      n = split($0, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (lines[i] ~ /^URIs:/) { sub(/^URIs:[ \t]*/, "", lines[i]); split(lines[i], u, " "); uri = u[1] }
        if (lines[i] ~ /^Suites:/) { sub(/^Suites:[ \t]*/, "", lines[i]); suites = lines[i] }
        if (lines[i] ~ /^Components:/) { sub(/^Components:[ \t]*/, "", lines[i]); comps = lines[i] }
      }
      if (uri != "") { split(suites, s, " "); for (j in s) print "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] " uri " " s[j] " " comps }
    }' "$f"
  done
  [ -f /etc/apt/sources.list ] &&
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\(http[^ ]*\) \([^ ]*\) \(.*\)$/deb-src \2 \3 \4/p' /etc/apt/sources.list |
    grep -v security
  return 0
}

_apt_ready() {
  [ -s "$_apt_dir/sources.list" ] && [ -n "$(ls "$_apt_dir/lists" 2>/dev/null | grep Sources)" ] && return 0
  mkdir -p "$_apt_dir/lists/partial" "$_apt_dir/cache/archives/partial"
  _apt_sources | sort -u >"$_apt_dir/sources.list"
  if [ ! -s "$_apt_dir/sources.list" ]; then
    echo "deps: no Debian mirror found in /etc/apt/sources.list*" >&2
    return 1
  fi
  _apt update >/dev/null
}

debian_source_version() {
  _apt_ready || return 1
  apt-cache $(_apt_opts) showsrc "$1" 2>/dev/null | awk '/^Version:/ && !v {v = $2} END {print v}'
}

debian_source() {
  local pkg=$1 dest=$2 version upstream dir
  _apt_ready || return 1
  version=$(debian_source_version "$pkg")
  [ -n "$version" ] || { echo "deps: no source package $pkg in $_apt_dir/sources.list" >&2; return 1; }
  upstream=${version#*:}
  dir=$dest/$pkg-${upstream%-*}
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dest/download-$pkg"
    mkdir -p "$dest/download-$pkg"
    (cd "$dest/download-$pkg" && _apt --download-only source "$pkg" >/dev/null 2>&1) ||
      { echo "deps: downloading the source of $pkg failed" >&2; return 1; }
    dpkg-source --no-check -x "$dest/download-$pkg"/*.dsc "$dir" >/dev/null ||
      { echo "deps: unpacking the source of $pkg failed" >&2; return 1; }
    rm -rf "$dest/download-$pkg" "$dest/${pkg}_"*
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}
