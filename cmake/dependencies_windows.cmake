# The player's libraries in a Windows build (cmake/mingw64.cmake): the static archives that
# scripts/deps/windows.sh built into the prefixes BRISK_MINGW_PREFIXES lists, and Windows' own
# import libraries. Linked statically, C and C++ runtimes included, the program needs no DLL that
# Windows does not have.
if(NOT BRISK_MINGW_PREFIXES)
  message(FATAL_ERROR "BRISK_MINGW_PREFIXES is empty: build the libraries with scripts/deps/windows.sh "
                      "and pass the prefixes it prints (or run scripts/windows.sh)")
endif()
find_package(PkgConfig REQUIRED)
# pkg-config reads only those prefixes, and gives the libraries each static archive needs.
set(pc_dirs)
foreach(prefix ${BRISK_MINGW_PREFIXES})
  list(APPEND pc_dirs ${prefix}/lib/pkgconfig)
endforeach()
list(JOIN pc_dirs ":" pc_path)
set(ENV{PKG_CONFIG_LIBDIR} "${pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# Static archives only (Windows' own import libraries are .a files too).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The player keeps its own main (mingw-w64 starts a window program at main too): SDL neither
# renames it to SDL_main nor brings its WinMain.
get_target_property(sdl_libs PkgConfig::SDL2 INTERFACE_LINK_LIBRARIES)
list(FILTER sdl_libs EXCLUDE REGEX "SDL2main")
set_target_properties(PkgConfig::SDL2 PROPERTIES INTERFACE_LINK_LIBRARIES "${sdl_libs}")
get_target_property(sdl_options PkgConfig::SDL2 INTERFACE_COMPILE_OPTIONS)
list(FILTER sdl_options EXCLUDE REGEX "^-Dmain=SDL_main$")
set_target_properties(PkgConfig::SDL2 PROPERTIES INTERFACE_COMPILE_OPTIONS "${sdl_options}")
set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS SDL_MAIN_HANDLED)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libswscale libpostproc libavutil)
add_link_options(-static)
include(${CMAKE_CURRENT_LIST_DIR}/BriskSymbols.cmake)
