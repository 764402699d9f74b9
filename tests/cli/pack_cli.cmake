# Runs the built ostrel-pack program itself (under Wine for Windows builds):
# create, list, test and extract a small archive, build a setup file, check
# the exit status of a wrong usage, and refuse names Windows cannot take
# (made here, on the build machine, where they can be). Called by ctest with
#   -DPACK=<program> [-DEMULATOR=<runner>] -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src/sub")
file(WRITE "${WORK}/src/readme.txt" "read me\r\n")
string(REPEAT "block of text, " 5000 text)
file(WRITE "${WORK}/src/sub/long.txt" "${text}")
file(WRITE "${WORK}/stub.exe" "MZ stub")
# The program and help file a setup starts and links to, named after the title.
file(WRITE "${WORK}/prog/Smoke.exe" "MZ")
file(WRITE "${WORK}/prog/Smoke.hlp" "help")

function(pack expected)
  # A run that does not end within the timeout is a hang, and a failure.
  execute_process(COMMAND ${EMULATOR} "${PACK}" ${ARGN} WORKING_DIRECTORY "${WORK}" TIMEOUT 120
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL expected)
    message(FATAL_ERROR "ostrel-pack ${ARGN}: status ${status}, expected ${expected}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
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
pack(0 build -t Smoke -o setup.exe --stub stub.exe src prog)
pack(0 extract setup.exe -d flat -q)
if(NOT EXISTS "${WORK}/flat/long.txt")
  message(FATAL_ERROR "setup file not extracted")
endif()
pack(2 create -o x.arc src)
pack(1 test missing.arc)

# Every name Windows reserves or cuts short is refused and named, by create
# and build alike, and nothing is written; no file is dropped without a word.
set(bad CON nul.txt Com1.tar.gz lpt9 "aux .txt" "trail." "blank ")
file(MAKE_DIRECTORY "${WORK}/names")
foreach(name IN LISTS bad ITEMS good.txt)
  file(WRITE "${WORK}/names/${name}" "${name}")
endforeach()
foreach(command "create" "build;--stub;stub.exe")
  pack(1 ${command} -t Names -o names.out names)
  foreach(name IN LISTS bad)
    string(FIND "${err}" "${name}: a name" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${command} did not name \"${name}\":\n${err}")
    endif()
  endforeach()
  if(NOT err MATCHES "7 inputs cannot be stored; nothing was written" OR EXISTS "${WORK}/names.out")
    message(FATAL_ERROR "${command}: ${err}")
  endif()
endforeach()

# Failures are reported, with the file and the reason, and never hang.
file(WRITE "${WORK}/afile" "x")
pack(1 extract smoke.arc -d afile)
if(NOT err MATCHES "afile: cannot create the folder \\(")
  message(FATAL_ERROR "extract -d a file printed: ${err}")
endif()
string(RANDOM LENGTH 200000 RANDOM_SEED 7 noise)
file(WRITE "${WORK}/split/noise.txt" "${noise}")
pack(0 create -t Split -o split.arc --volume-size 65536 split)
pack(1 list split.002)
if(NOT err MATCHES "split.002: this is a later volume of a split archive \\(volume 002\\); read it from its first volume: split.arc")
  message(FATAL_ERROR "list of a later volume printed: ${err}")
endif()
pack(0 test split.arc)

# Volumes are filled: every one but the last ends within a few bytes of the size.
foreach(volume split.arc split.002)
  file(SIZE "${WORK}/${volume}" size)
  if(size LESS 65504 OR size GREATER 65536)
    message(FATAL_ERROR "${volume} holds ${size} bytes, not within 32 of 65536")
  endif()
endforeach()
pack(0 create -t Split -o split-k.arc --volume-size 64k split)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/split.002" "${WORK}/split-k.002"
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "--volume-size 64k and 65536 differ")
endif()

# Every spelling of the options makes the same archive, quietly.
set(forms
    "--title Smoke --output form.arc --jobs 2 --quiet src"
    "-tSmoke -oform.arc -j2 -q src"
    "--title=Smoke --output=form.arc --jobs=2 --quiet -- src")
foreach(shown IN LISTS forms)
  string(REPLACE " " ";" args "${shown}")
  file(REMOVE "${WORK}/form.arc")
  pack(0 create ${args})
  if(NOT out STREQUAL "")
    message(FATAL_ERROR "create ${shown} printed: ${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/smoke.arc" "${WORK}/form.arc"
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "create ${shown} made another archive")
  endif()
endforeach()

# Each command's help, the same from "help COMMAND", on standard output.
foreach(command build create list test extract)
  pack(0 ${command} --help)
  set(help "${out}")
  pack(0 help ${command})
  if(NOT out STREQUAL help OR NOT help MATCHES "^usage: ostrel-pack ${command} .*Options:.*-h, --help.*Example:")
    message(FATAL_ERROR "help ${command} printed:\n${out}\n${command} --help printed:\n${help}")
  endif()
endforeach()

# Refusals: -o -, a title Windows reserves, a payload without TITLE.exe.
pack(2 create -t Smoke -o - src)
if(NOT err MATCHES "cannot write to standard output" OR EXISTS "${WORK}/-")
  message(FATAL_ERROR "create -o - printed: ${err}")
endif()
pack(2 build -t CON -o con-setup.exe --stub stub.exe missing)
pack(1 build -t Other -o other-setup.exe --stub stub.exe src)
if(NOT err MATCHES "the payload holds no Other.exe" OR EXISTS "${WORK}/other-setup.exe")
  message(FATAL_ERROR "build without Other.exe printed: ${err}")
endif()

# list: per file size, packed size, ratio, date-time, name; a total line.
pack(0 list smoke.arc)
if(NOT out MATCHES "Size +Packed +Ratio +Date-time +Name\n" OR NOT out MATCHES "\n +[0-9]+ +[0-9]+ +-?[0-9]+% +2 files, [0-9]+ bytes\n")
  message(FATAL_ERROR "list printed: ${out}")
endif()

# extract: what the mode skipped, and two files that would land on one name.
pack(0 extract smoke.arc -d out --full-path --mode no-overwrite)
if(NOT out MATCHES "0 files restored into out, 2 skipped")
  message(FATAL_ERROR "extract --mode no-overwrite printed: ${out}")
endif()
file(WRITE "${WORK}/same/a/x.txt" "a")
file(WRITE "${WORK}/same/b/x.txt" "b")
pack(0 create -t Same -o same.arc same)
pack(1 extract same.arc -d same-out)
if(NOT err MATCHES "c:.a.x\\.txt and c:.b.x\\.txt would both be restored" OR EXISTS "${WORK}/same-out/x.txt")
  message(FATAL_ERROR "extract of two x.txt printed: ${err}")
endif()

# The output never replaces a file of the payload, by its name or another
# spelling of it: exit 2, the file named and untouched.
file(WRITE "${WORK}/readme.ref" "read me\r\n")
foreach(output src/readme.txt src/../src/readme.txt)
  pack(2 build -t Smoke -o ${output} --stub stub.exe src prog)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/readme.ref" "${WORK}/src/readme.txt"
                  RESULT_VARIABLE differ)
  if(differ OR NOT err MATCHES "readme.txt: a file of the payload; writing ")
    message(FATAL_ERROR "build -o ${output} printed: ${err}")
  endif()
endforeach()
file(GLOB left "${WORK}/src/*.tmp-*" "${WORK}/*.tmp-*")
if(left)
  message(FATAL_ERROR "temporary files left: ${left}")
endif()

# One line for an unknown command; what is not an archive is said so.
pack(2 frob)
if(NOT err STREQUAL "ostrel-pack: unknown command 'frob'; see ostrel-pack --help\n")
  message(FATAL_ERROR "an unknown command printed: ${err}")
endif()
pack(1 list src)
if(NOT err MATCHES "src: is a folder\n$")
  message(FATAL_ERROR "list of a folder printed: ${err}")
endif()
pack(1 test src/readme.txt)
if(NOT err MATCHES "readme.txt: not an archive or setup file\n$")
  message(FATAL_ERROR "test of a text printed: ${err}")
endif()
