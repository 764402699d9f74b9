set(OSTREL_MINGW_TRIPLE i686-w64-mingw32)
set(OSTREL_MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
