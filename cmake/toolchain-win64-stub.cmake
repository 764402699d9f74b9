# The setup stub: the same triple with the win32 thread model.
set(OSTREL_MINGW_TRIPLE x86_64-w64-mingw32)
set(OSTREL_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
