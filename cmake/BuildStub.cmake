# Builds one setup stub (or, with TARGET=ostrel-unist, the uninstaller) in
# the nested stub build of this tree and copies it to each OUT (separated by
# "|"). Every configuration of the tree (native, win64, win32) shares the
# one nested build of each architecture, build/stub-ARCH, so that a stub is
# compiled once however many of them want it; a lock keeps two builds from
# running it at the same time. Called as
#   cmake -DARCH=x86|x64 -DSOURCE=<tree> -DOUT=<file>[|<file>...] [-DTARGET=ostrel-unist] -P BuildStub.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT TARGET)
  set(TARGET ostrel-stub)
endif()
if(ARCH STREQUAL "x86")
  set(toolchain ${SOURCE}/cmake/toolchain-win32-stub.cmake)
else()
  set(toolchain ${SOURCE}/cmake/toolchain-win64-stub.cmake)
endif()
set(binary ${SOURCE}/build/stub-${ARCH})
file(MAKE_DIRECTORY ${binary})
file(LOCK ${binary}/.lock GUARD PROCESS TIMEOUT 3600 RESULT_VARIABLE locked)
if(locked)
  message(FATAL_ERROR "cannot lock ${binary}: ${locked}")
endif()
if(NOT EXISTS ${binary}/build.ninja)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${binary} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${toolchain}
                          -DOSTREL_STUB_BUILD=ON -DCMAKE_BUILD_TYPE=MinSizeRel -DOSTREL_STUB_OUTPUT_DIR=${binary}
                  RESULT_VARIABLE status)
  if(status)
    file(REMOVE ${binary}/build.ninja)
    message(FATAL_ERROR "configuring the ${ARCH} stub build failed")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${binary} --target ${TARGET} RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "building the ${ARCH} ${TARGET} failed")
endif()
string(REPLACE "|" ";" outs "${OUT}")
foreach(out IN LISTS outs)
  file(COPY_FILE ${binary}/${TARGET}.exe ${out} ONLY_IF_DIFFERENT)
endforeach()
