#!/usr/bin/env bash
# Builds the static 64-bit Windows libraries the player links (zlib, libjpeg-turbo, libogg, libvorbis,
# FreeType, SDL2, PortAudio, a minimal FFmpeg) from Debian's own source packages with mingw-w64.
# Each library goes to its own prefix $deps_cache/mingw64/PKG-VERSION-RECIPE, where RECIPE is a hash
# of the build function below, so a new Debian version or a changed recipe builds again and anything
# else is reused. The last line printed is the list of prefixes, ';'-separated, for CMake.
#
#   bash scripts/deps/windows.sh          (BRISK_DEPS_CACHE chooses the cache; ~/.cache/brisk-deps)
set -euo pipefail
# A long build on a shared machine: the interactive work comes first.
renice -n 10 -p $$ >/dev/null
here=$(cd "$(dirname "$0")" && pwd)
source "$here/debian-source.sh"
toolchain=$(cd "$here/../.." && pwd)/cmake/mingw64.cmake

host=x86_64-w64-mingw32
root=$deps_cache/mingw64
mkdir -p "$root/src" "$root/work"
jobs=$(nproc)
export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib STRIP=$host-strip
export CFLAGS="-O2" CXXFLAGS="-O2"
# pkg-config sees only the prefixes built here, never the host's libraries.
export PKG_CONFIG_LIBDIR=
export PKG_CONFIG_PATH=

prefixes=()
declare -A prefix_of

# The sources are copied into a scratch folder: several builds configure inside the source tree.
scratch() {
  local src=$1 dir=$root/work/$(basename "$1")
  rm -rf "$dir"
  cp -a "$src" "$dir"
  echo "$dir"
}

configure_args() { echo --host=$host --prefix="$1" --disable-shared --enable-static; }

build_zlib() { # src prefix
  local dir
  dir=$(scratch "$1")
  cd "$dir"
  CHOST=$host ./configure --static --prefix="$2"
  make -j"$jobs" install
}

# Its install folders must be absolute: a relative one is taken from the current folder.
build_libjpeg_turbo() {
  cmake -S "$1" -B "$root/work/libjpeg-turbo" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$2" -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_INSTALL_LIBDIR="$2/lib"
  ninja -C "$root/work/libjpeg-turbo" -j"$jobs" install
}

build_libogg() {
  local dir
  dir=$(scratch "$1")
  cd "$dir"
  ./configure $(configure_args "$2")
  make -j"$jobs" install
}

build_libvorbis() {
  local dir
  dir=$(scratch "$1")
  cd "$dir"
  ./configure $(configure_args "$2") --with-ogg="${prefix_of[libogg]}" --disable-docs --disable-examples \
    --disable-oggtest
  make -j"$jobs" install
}

# FreeType's own copy of zlib would clash with libz.a in the player; the other optional libraries
# are not needed for the launcher's one font.
build_freetype() {
  local dir
  dir=$(scratch "$1")
  cd "$dir"
  ZLIB_CFLAGS="-I${prefix_of[zlib]}/include" ZLIB_LIBS="-L${prefix_of[zlib]}/lib -lz" \
    ./configure $(configure_args "$2") --with-zlib=yes --with-bzip2=no --with-png=no --with-harfbuzz=no \
    --with-brotli=no
  make -j"$jobs" install
}

# Only SDL's video is used: the sound goes through PortAudio, and nothing reads joysticks.
build_libsdl2() {
  local dir=$root/work/libsdl2
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir"
  "$1/configure" $(configure_args "$2") --disable-audio --disable-joystick --disable-haptic \
    --disable-hidapi --disable-sensor --disable-power --disable-render --disable-video-vulkan
  make -j"$jobs" install
}

# WASAPI does not build against mingw-w64's headers here; WinMM and DirectSound do, and every
# Windows has both.
build_portaudio19() {
  local dir
  dir=$(scratch "$1")
  cd "$dir"
  ./configure $(configure_args "$2") --with-winapi=wmme,directx --with-dxdir=/usr/$host
  make -j"$jobs" lib/libportaudio.la
  make install
}

# The MPEG-4 Part 2 decoder and the scaler are all the player asks of FFmpeg.
build_ffmpeg() {
  local dir=$root/work/ffmpeg
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir"
  "$1/configure" --prefix="$2" --enable-cross-compile --cross-prefix=$host- --cc="$CC" --cxx="$CXX" \
    --arch=x86_64 --target-os=mingw32 --disable-everything --enable-decoder=mpeg4 --enable-static \
    --disable-shared --disable-programs --disable-doc --disable-avformat --disable-avdevice \
    --disable-avfilter --disable-swresample --disable-network --enable-swscale --enable-gpl \
    --enable-postproc --disable-debug
  make -j"$jobs" install
}

# build PKG: the build function for PKG runs only when its prefix is missing.
build() {
  local pkg=$1 fn=build_${1//-/_} version recipe prefix src
  version=$(debian_source_version "$pkg")
  [ -n "$version" ] || { echo "deps: no source package $pkg" >&2; return 1; }
  version=${version#*:}
  recipe=$(declare -f "$fn" configure_args | sha1sum | cut -c1-8)
  prefix=$root/$pkg-$version-$recipe
  prefix_of[$pkg]=$prefix
  prefixes+=("$prefix")
  if [ -f "$prefix/.built" ]; then
    echo "deps: $pkg $version cached" >&2
    return 0
  fi
  src=$(debian_source "$pkg" "$root/src")
  echo "deps: building $pkg $version" >&2
  local start=$SECONDS log=$root/work/$pkg.log
  rm -rf "$prefix"
  if ! (PKG_CONFIG_LIBDIR=$(printf '%s/lib/pkgconfig:' "${prefixes[@]}") "$fn" "$src" "$prefix") >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "deps: building $pkg failed; the whole log is $log" >&2
    return 1
  fi
  touch "$prefix/.built"
  rm -rf "$root/work/$(basename "$src")" "$root/work/$pkg"
  echo "deps: $pkg built in $((SECONDS - start)) s" >&2
}

for pkg in zlib libjpeg-turbo libogg libvorbis freetype libsdl2 portaudio19 ffmpeg; do
  build "$pkg"
done
(
  IFS=';'
  echo "${prefixes[*]}"
)
