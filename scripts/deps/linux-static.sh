#!/usr/bin/env bash
# Builds the static libraries that the portable player carries, from Debian's source packages, and
# prints the folder that holds them (lib/ and include/). Each library is built once per source
# version and recipe into its own folder under $deps_cache/linux/ and reused after that.
#
#   bash scripts/deps/linux-static.sh           build what is missing, print the folder
#   bash scripts/deps/linux-static.sh --prefix  print the folder only, build nothing
#
# What the player must not need from a viewer's machine, and how each library avoids it:
#   FFmpeg     the MPEG-4 Part 2 decoder, deblocking and pixel conversion only, nothing detected
#              from the build machine
#   SDL2       X11 video only, with the X11, GL and EGL libraries opened at run time (SDL's own
#              dynamic loading); no SDL audio, input devices, Wayland, D-Bus or udev
#   PortAudio  ALSA opened at run time (PortAudio's own option; a missing library leaves the other
#              host APIs working), and JACK through jack-runtime.c, which opens libjack at run time
# Vorbis, Ogg, JPEG, FreeType, zlib and GLU come from the static archives of Debian's -dev packages.
set -euo pipefail
trap 'echo "deps: linux-static.sh failed at line $LINENO: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/debian-source.sh"
root=$deps_cache/linux
jobs=$(nproc)

build_ffmpeg() { # SRC PREFIX
  local work=$root/work/ffmpeg
  rm -rf "$work" && mkdir -p "$work" && cd "$work"
  "$1/configure" --prefix="$2" --enable-static --disable-shared --disable-autodetect --disable-debug \
    --disable-everything --enable-decoder=mpeg4 --enable-swscale --enable-postproc --enable-gpl \
    --disable-programs --disable-doc --disable-avformat --disable-avdevice --disable-avfilter \
    --disable-swresample --disable-network --disable-iconv --enable-pthreads
  make -j"$jobs"
  make install
}

build_libsdl2() {
  local work=$root/work/libsdl2
  rm -rf "$work"
  cmake -S "$1" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$2" \
    -DCMAKE_INSTALL_LIBDIR=lib -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_VULKAN=OFF -DSDL_RPI=OFF -DSDL_DIRECTFB=OFF -DSDL_VIVANTE=OFF \
    -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_FCITX=OFF -DSDL_LIBUDEV=OFF -DSDL_LIBSAMPLERATE=OFF \
    -DSDL_X11=ON -DSDL_X11_SHARED=ON -DSDL_OPENGL=ON -DSDL_OPENGLES=ON -DSDL_OFFSCREEN=ON -DSDL_DUMMYVIDEO=ON
  ninja -C "$work" -j"$jobs"
  ninja -C "$work" install
}

build_portaudio19() {
  local work=$root/work/portaudio19
  rm -rf "$work" && mkdir -p "$work" && cp -a "$1/." "$work/" && cd "$work"
  # A missing libasound makes the ALSA host API step aside instead of failing PortAudio's start-up.
  perl -0pi -e 's/(if \(!PaAlsa_LoadLibrary\(\)\)\s*)return paHostApiNotFound;/$1return paNoError;/' \
    src/hostapi/alsa/pa_linux_alsa.c
  grep -Pzq 'PaAlsa_LoadLibrary\(\)\)\s*return paNoError;' src/hostapi/alsa/pa_linux_alsa.c
  # Two calls that Debian's patches add go to ALSA directly instead of through the loaded table.
  perl -pi -e 's/(?<![\w])snd_pcm_info_(alloca|get_card)\s*\(/alsa_snd_pcm_info_$1(/g' \
    src/hostapi/alsa/pa_linux_alsa.c
  CFLAGS="-O2 -DPA_ALSA_DYNAMIC -DPA_ALSA_PATHNAME='\"libasound.so.2\"'" \
    ./configure --prefix="$2" --disable-shared --enable-static --with-alsa --with-jack --without-oss \
    --without-asihpi
  make -j"$jobs" lib/libportaudio.la
  mkdir -p "$2/lib" "$2/include"
  cp lib/.libs/libportaudio.a "$2/lib/"
  cp include/portaudio.h "$2/include/"
  gcc -O2 -Wall -Wextra -c "$here/jack-runtime.c" -o jack-runtime.o
  ar rs "$2/lib/libportaudio.a" jack-runtime.o
  # Nothing may be left for the linker to find in ALSA's or JACK's library.
  local archive=$2/lib/libportaudio.a
  ! comm -23 <(nm -u "$archive" | awk '{print $2}' | sort -u) \
    <(nm --defined-only "$archive" | awk 'NF == 3 {print $3}' | sort -u) | grep -E '^(snd|jack)_'
}

# The recipe's own text and, for PortAudio, the JACK loader are part of what a cached build is keyed
# by: changing either builds again.
recipe_key() { # PKG
  {
    declare -f "build_$1"
    if [ "$1" = portaudio19 ]; then cat "$here/jack-runtime.c"; fi
  } | sha1sum | cut -c1-8
}

prefix_of() { # PKG
  local version
  version=$(debian_source_version "$1") || return 1
  [ -n "$version" ] || { echo "deps: no source package $1" >&2; return 1; }
  version=${version#*:}
  echo "$root/$1-${version%-*}-$(recipe_key "$1")"
}

packages=(ffmpeg libsdl2 portaudio19)
mkdir -p "$root"
prefixes=()
for pkg in "${packages[@]}"; do prefixes+=("$(prefix_of "$pkg")"); done
view=$root/player-$(printf '%s\n' "${prefixes[@]}" | sha1sum | cut -c1-8)
if [ "${1:-}" = --prefix ]; then
  echo "$view"
  exit 0
fi

# One build at a time per cache: helpers and build trees share it.
exec 9>"$root/.lock"
flock 9
for i in "${!packages[@]}"; do
  pkg=${packages[$i]} prefix=${prefixes[$i]}
  [ -f "$prefix/.built" ] && continue
  echo "deps: building $pkg into $prefix (once; log in $root/work/$pkg.log)" >&2
  src=$(debian_source "$pkg" "$root/src")
  rm -rf "$prefix"
  mkdir -p "$root/work"
  if ! (set -x; "build_$pkg" "$src" "$prefix") >"$root/work/$pkg.log" 2>&1; then
    echo "deps: building $pkg failed; the end of $root/work/$pkg.log:" >&2
    tail -n 20 "$root/work/$pkg.log" >&2
    exit 1
  fi
  touch "$prefix/.built"
done

# One folder with every library, so that a build tree needs one path.
if [ ! -f "$view/.built" ]; then
  rm -rf "$view"
  mkdir -p "$view/lib" "$view/include"
  for prefix in "${prefixes[@]}"; do
    ln -s "$prefix"/lib/*.a "$view/lib/"
    cp -rs "$prefix"/include/. "$view/include/"
  done
  touch "$view/.built"
fi
echo "$view"
