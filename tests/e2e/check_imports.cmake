# The setup stub imports only DLLs that the loader takes from the system
# folder however it is started, and which pull in no DLL that could come from
# beside it: a DLL planted beside a downloaded setup file must never be
# loaded before the program has hardened its DLL search. The shell, COM and
# the common controls are loaded after that (platform/win/SystemDlls.h).
#   cmake -DOBJDUMP=... -DSTUB=... -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${STUB} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read ${STUB}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
set(allowed kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll)
set(bad "")
foreach(line IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  message(STATUS "imports ${dll}")
  if(NOT dll IN_LIST allowed)
    list(APPEND bad ${dll})
  endif()
endforeach()
if(bad)
  message(FATAL_ERROR "the stub imports DLLs that may be taken from beside it: ${bad}")
endif()
