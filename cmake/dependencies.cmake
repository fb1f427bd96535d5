# Every library the engine, the tools and the tests link, found once for all folders.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/dependencies_windows.cmake)
  return()
endif()

# The player and the packed show carry their libraries (cmake/BriskPortable.cmake); instrumented
# builds keep the system's, which their runtimes expect.
if(BRISK_SANITIZE OR BRISK_TSAN OR BRISK_FUZZ)
  set(portable_default OFF)
else()
  set(portable_default ON)
endif()
option(BRISK_PORTABLE_PLAYER "Link the player with static libraries so that it runs on any current Linux"
       ${portable_default})
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# The player carries what a viewer's machine may lack (brisk_portable below). These three modules
# make file-based targets that cannot link one file for the toolbox and another for the player, so
# their targets are made here first, as lists, and filled in after the search.
if(BRISK_PORTABLE_PLAYER)
  add_library(ZLIB::ZLIB INTERFACE IMPORTED)
  add_library(JPEG::JPEG INTERFACE IMPORTED)
  add_library(OpenGL::GLU INTERFACE IMPORTED)
endif()
find_package(OpenGL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
if(BRISK_PORTABLE_PLAYER)
  set_target_properties(ZLIB::ZLIB PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ZLIB_INCLUDE_DIRS}"
                                              INTERFACE_LINK_LIBRARIES "${ZLIB_LIBRARIES}")
  set_target_properties(JPEG::JPEG PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${JPEG_INCLUDE_DIRS}"
                                              INTERFACE_LINK_LIBRARIES "${JPEG_LIBRARIES}")
  set_target_properties(OpenGL::GLU PROPERTIES INTERFACE_LINK_LIBRARIES "${OPENGL_glu_LIBRARY};OpenGL::GL")
endif()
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

include(${CMAKE_CURRENT_LIST_DIR}/BriskPortable.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/BriskSymbols.cmake)

# brisk_test(NAME [DISPLAY] [SLOW] SOURCES... LIBS ...): one GoogleTest executable registered with
# CTest. Tests that need no display run with DISPLAY cleared, so a fatal report never waits on a
# message box. Labels: `window` for the tests on the display, `slow` for the long ones, so that
# `ctest -LE slow` is a quick run and `ctest -LE window` one without a display.
function(brisk_test name)
  cmake_parse_arguments(T "DISPLAY;SLOW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  brisk_embed_symbols(${name})
  target_compile_definitions(${name} PRIVATE BRISK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             BRISK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Without a display the window layer runs on SDL's dummy video driver. Tests on the display share
  # one screen (windows, screenshots, the pointer): they run one at a time.
  set(labels)
  if(T_DISPLAY)
    set(props RESOURCE_LOCK x_display)
    list(APPEND labels window)
  else()
    set(props ENVIRONMENT "DISPLAY=" ENVIRONMENT_MODIFICATION "SDL_VIDEODRIVER=set:dummy")
  endif()
  if(T_SLOW)
    list(APPEND labels slow)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  brisk_label_discovered(${name} ${labels})
endfunction()

# Labels the tests gtest_discover_tests finds in target NAME once CTest has read them: a list of
# labels does not pass through its PROPERTIES.
function(brisk_label_discovered name)
  if(NOT ARGN)
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${file} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARGN}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
