# Shared part of the MinGW-w64 cross toolchains. The including file sets
# OSTREL_MINGW_TRIPLE and OSTREL_MINGW_THREADS: "posix" for everything but
# the setup stub (std::thread, which the threaded packer and GoogleTest
# need), "win32" for the stub, whose runtime is smaller without it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${OSTREL_MINGW_TRIPLE}-gcc-${OSTREL_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${OSTREL_MINGW_TRIPLE}-g++-${OSTREL_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${OSTREL_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${OSTREL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static runtime: the binaries need no DLL beyond Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# ctest runs the Windows test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
