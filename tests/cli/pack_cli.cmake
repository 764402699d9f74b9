# Runs the built ostrel-pack program itself (under Wine for Windows builds):
# create, list, test and extract a small archive, build a setup file, and
# check the exit status of a wrong usage. Called by ctest with
#   -DPACK=<program> [-DEMULATOR=<runner>] -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src/sub")
file(WRITE "${WORK}/src/readme.txt" "read me\r\n")
string(REPEAT "block of text, " 5000 text)
file(WRITE "${WORK}/src/sub/long.txt" "${text}")
file(WRITE "${WORK}/stub.exe" "MZ stub")

function(pack expected)
  execute_process(COMMAND ${EMULATOR} "${PACK}" ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "ostrel-pack ${ARGN}: status ${status}, expected ${expected}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

pack(0 --version)
if(NOT out MATCHES "^ostrel-pack [0-9]")
  message(FATAL_ERROR "--version printed: ${out}")
endif()
pack(0 create -t Smoke -o smoke.arc -j 2 src)
pack(0 list --json smoke.arc)
if(NOT out MATCHES "\"title\": \"Smoke\".*\"c:\\\\\\\\sub\\\\\\\\long.txt\"")
  message(FATAL_ERROR "list --json printed: ${out}")
endif()
pack(0 test smoke.arc)
pack(0 extract smoke.arc -d out --full-path -q)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/src/sub/long.txt" "${WORK}/out/sub/long.txt"
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "extracted file differs")
endif()
pack(0 build -t Smoke -o setup.exe --stub stub.exe src)
pack(0 extract setup.exe -d flat -q)
if(NOT EXISTS "${WORK}/flat/long.txt")
  message(FATAL_ERROR "setup file not extracted")
endif()
pack(2 create -o x.arc src)
pack(1 test missing.arc)
