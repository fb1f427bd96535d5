# The portable player: brisk_portable(TARGET) links TARGET with static copies of every library a
# viewer's machine may lack, so that the packed show runs on any current desktop Linux. FFmpeg, SDL2
# and PortAudio are built from Debian's sources by scripts/deps/linux-static.sh, configured with only
# what the player uses; Vorbis, Ogg, JPEG, FreeType, zlib and GLU are the static archives of Debian's
# -dev packages; the C++ library is linked in too. What stays shared is what every desktop has: glibc,
# libGL and libEGL and X11's client library; ALSA, JACK and the rest of X11 and GL
# are opened at run time. The toolbox, the tests and the tools keep the system's shared libraries.
#
# Each dependency target lists both sets, each behind a condition on the BRISK_PORTABLE property of
# the target being linked, so the engine's libraries keep naming the usual targets.
if(NOT BRISK_PORTABLE_PLAYER)
  function(brisk_portable target)
  endfunction()
  return()
endif()

set(deps_script ${PROJECT_SOURCE_DIR}/scripts/deps/linux-static.sh)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${deps_script}
                                                               ${PROJECT_SOURCE_DIR}/scripts/deps/jack-runtime.c)
execute_process(COMMAND bash ${deps_script} --prefix OUTPUT_VARIABLE BRISK_PORTABLE_LIBS
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR NOT BRISK_PORTABLE_LIBS)
  message(FATAL_ERROR "scripts/deps/linux-static.sh could not name the portable player's libraries (it reads "
                      "Debian's source index once, over the network); -DBRISK_PORTABLE_PLAYER=OFF builds a "
                      "player that needs the system's libraries instead")
endif()

# Built at build time, beside the other work, and only once per version: the folder is a cache
# outside the build tree.
set(built ${BRISK_PORTABLE_LIBS}/lib)
set(built_archives ${built}/libavcodec.a ${built}/libpostproc.a ${built}/libswscale.a ${built}/libavutil.a
                   ${built}/libSDL2.a ${built}/libportaudio.a)
add_custom_command(OUTPUT ${BRISK_PORTABLE_LIBS}/.built ${built_archives}
                   COMMAND nice -n 10 bash ${deps_script} >/dev/null
                   COMMENT "Building the portable player's FFmpeg, SDL2 and PortAudio (once; a few minutes)")
add_custom_target(brisk_portable_libraries DEPENDS ${BRISK_PORTABLE_LIBS}/.built)

# brisk_static_archives(VAR NAME...): the paths of Debian's static archives libNAME.a.
function(brisk_static_archives var)
  set(paths "")
  foreach(name ${ARGN})
    find_library(BRISK_STATIC_${name} NAMES lib${name}.a REQUIRED)
    list(APPEND paths ${BRISK_STATIC_${name}})
  endforeach()
  set(${var} ${paths} PARENT_SCOPE)
endfunction()

# brisk_portable_swap(TARGET LIB...): TARGET links LIB... instead of its own libraries into a
# portable target.
function(brisk_portable_swap target)
  set(portable "$<BOOL:$<TARGET_PROPERTY:BRISK_PORTABLE>>")
  get_target_property(shared ${target} INTERFACE_LINK_LIBRARIES)
  set(items "")
  foreach(lib IN LISTS shared)
    list(APPEND items "$<$<NOT:${portable}>:${lib}>")
  endforeach()
  foreach(lib IN LISTS ARGN)
    list(APPEND items "$<${portable}:${lib}>")
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${items}")
endfunction()

brisk_portable_swap(PkgConfig::AVCODEC ${built}/libavcodec.a ${built}/libpostproc.a ${built}/libswscale.a
                    ${built}/libavutil.a m Threads::Threads)
brisk_portable_swap(PkgConfig::SDL2 ${built}/libSDL2.a ${CMAKE_DL_LIBS} m Threads::Threads)
brisk_portable_swap(PkgConfig::PORTAUDIO ${built}/libportaudio.a ${CMAKE_DL_LIBS} m Threads::Threads)
# Only their headers: the player opens ALSA and JACK at run time (platform/audio_quiet.cpp and the
# PortAudio build).
brisk_portable_swap(PkgConfig::AUDIOLIBS)
brisk_static_archives(vorbis vorbisenc vorbisfile vorbis ogg)
brisk_portable_swap(PkgConfig::VORBIS ${vorbis} m)
brisk_static_archives(freetype freetype png16 z brotlidec brotlicommon)
brisk_portable_swap(PkgConfig::FREETYPE ${freetype} m)
brisk_static_archives(z z)
brisk_portable_swap(ZLIB::ZLIB ${z})
brisk_static_archives(jpeg jpeg)
brisk_portable_swap(JPEG::JPEG ${jpeg})
brisk_static_archives(glu GLU)
brisk_portable_swap(OpenGL::GLU ${glu} OpenGL::GL)
# libGL.so.1, not its two halves libOpenGL.so.0 and libGLX.so.0: every system has it, also one
# whose GL is not split by the vendor-neutral dispatch.
find_library(BRISK_LEGACY_GL NAMES GL REQUIRED)
brisk_portable_swap(OpenGL::GL ${BRISK_LEGACY_GL})

# brisk_portable(TARGET): TARGET links the static set and the C++ library into itself, and only the
# shared libraries it calls.
function(brisk_portable target)
  set_target_properties(${target} PROPERTIES BRISK_PORTABLE ON)
  add_dependencies(${target} brisk_portable_libraries)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${BRISK_PORTABLE_LIBS}/.built)
  target_link_options(${target} PRIVATE -static-libstdc++ LINKER:--as-needed)
  # No glibc symbol version newer than 2.34: the two calls that would ask for one are redirected.
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/linux/glibc_floor.c)
  target_link_options(${target} PRIVATE LINKER:--wrap=hypot LINKER:--wrap=arc4random)
endfunction()
