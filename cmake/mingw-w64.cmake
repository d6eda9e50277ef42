# Cross-builds the Windows program with Debian's mingw-w64 (the POSIX thread model, which
# std::thread needs), and runs what it builds (the tests) under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HORAVOX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HORAVOX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HORAVOX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${HORAVOX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HORAVOX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One executable with nothing beside it: the C++ runtime and winpthread go inside, and
# the linker drops what of them the program does not reach.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--gc-sections")

# Debian's wine runs 64-bit programs (there is no 32-bit Wine here).
find_program(HORAVOX_WINE NAMES wine wine64)
if(HORAVOX_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${HORAVOX_WINE})
endif()
