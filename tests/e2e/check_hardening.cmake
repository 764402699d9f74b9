# The setup stub keeps the system's exploit defences on: it is loaded at a
# random address (dynamic base, with its relocations kept), the 64-bit stub
# anywhere in the 64-bit address space (high-entropy addresses), and its data
# is never run as code (NX compatible). A size trim that dropped one of them
# fails here.
#   cmake -DOBJDUMP=... -DSTUB=... -P check_hardening.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p -h ${STUB} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read ${STUB}")
endif()
set(wanted DYNAMIC_BASE NX_COMPAT)
if(dump MATCHES "Magic[ \t]+020b")
  list(APPEND wanted HIGH_ENTROPY_VA)
endif()
set(missing "")
foreach(flag IN LISTS wanted)
  if(NOT dump MATCHES "\n[ \t]+${flag}\n")
    list(APPEND missing ${flag})
  endif()
endforeach()
if(dump MATCHES "relocations stripped" OR NOT dump MATCHES "\n +[0-9]+ \\.reloc ")
  list(APPEND missing "the relocation section")
endif()
if(missing)
  message(FATAL_ERROR "the stub lacks: ${missing}")
endif()
message(STATUS "${STUB}: ${wanted}, relocations kept")
