# Every library the engine, the tools and the tests link, found once for all folders.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/dependencies_windows.cmake)
  return()
endif()
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(OpenGL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(TinyGLTF REQUIRED)
find_package(X11 REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET ogg vorbis vorbisfile vorbisenc)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(AUDIOLIBS REQUIRED IMPORTED_TARGET alsa jack)
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale libpostproc)
# The clip and capture tools read and write video files: muxing and audio resampling.
pkg_check_modules(AVFORMAT REQUIRED IMPORTED_TARGET libavformat libswresample)
# Off-screen OpenGL for the tools that draw without a display.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)

include(${CMAKE_CURRENT_LIST_DIR}/BriskSymbols.cmake)

# brisk_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest.
# Tests that need no display run with DISPLAY cleared, so a fatal report never waits on a message box.
function(brisk_test name)
  cmake_parse_arguments(T "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  brisk_embed_symbols(${name})
  target_compile_definitions(${name} PRIVATE BRISK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             BRISK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Without a display the window layer runs on SDL's dummy video driver. Tests on the display share
  # one screen (windows, screenshots, the pointer): they run one at a time.
  if(T_DISPLAY)
    set(props RESOURCE_LOCK x_display)
  else()
    set(props ENVIRONMENT "DISPLAY=" ENVIRONMENT_MODIFICATION "SDL_VIDEODRIVER=set:dummy")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
