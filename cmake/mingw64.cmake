# Cross-compiling for 64-bit Windows with mingw-w64's posix-threads compilers (std::thread, std::jthread
# and <filesystem> need them). Libraries are looked for only in the prefixes listed in
# BRISK_MINGW_PREFIXES (the static dependencies that scripts/deps/windows.sh builds), never on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRISK_MINGW_PREFIXES)
# Our prefixes first: mingw-w64's own folder may hold a zlib that is only an import library.
set(CMAKE_FIND_ROOT_PATH ${BRISK_MINGW_PREFIXES} /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
