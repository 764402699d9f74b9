# The LZMA SDK's C code (public domain), from Debian's 7zip source package
# (scripts/lzma-source.sh fetches it once into the user's cache): lzma_dec,
# the LZMA2 decoder that every reader of a solid setup file links (the setup
# program, compiled there with its size settings), and lzma_enc, the LZMA2
# encoder with its threaded match finder, for the packer.
set(OSTREL_LZMA_SOURCE "" CACHE PATH "The LZMA SDK's C folder (empty: fetch it)")
# A source folder removed since (the cache cleared) is fetched again.
if(NOT EXISTS "${OSTREL_LZMA_SOURCE}/Lzma2Dec.c")
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/lzma-source.sh OUTPUT_VARIABLE lzma_source
                  ERROR_VARIABLE lzma_error RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT EXISTS "${lzma_source}/Lzma2Dec.c")
    string(STRIP "${lzma_error}" lzma_error)
    message(FATAL_ERROR "The LZMA SDK's source is needed and could not be fetched (${lzma_error}). "
                        "Run scripts/lzma-source.sh, or set OSTREL_LZMA_SOURCE to a folder that holds Lzma2Dec.c.")
  endif()
  set(OSTREL_LZMA_SOURCE ${lzma_source} CACHE PATH "The LZMA SDK's C folder (empty: fetch it)" FORCE)
endif()

set(lzma ${OSTREL_LZMA_SOURCE})
add_library(lzma_dec STATIC ${lzma}/Lzma2Dec.c ${lzma}/LzmaDec.c)
target_include_directories(lzma_dec SYSTEM PUBLIC ${lzma})
# Upstream code: its warnings are not this project's.
target_compile_options(lzma_dec PRIVATE -w)
if(OSTREL_STUB_BUILD)
  # The decoder's smaller form: the setup program decodes at most a few
  # hundred megabytes once.
  target_compile_definitions(lzma_dec PRIVATE Z7_LZMA_SIZE_OPT)
else()
  find_package(Threads REQUIRED)
  add_library(lzma_enc STATIC ${lzma}/Lzma2Enc.c ${lzma}/LzmaEnc.c ${lzma}/LzFind.c ${lzma}/LzFindMt.c
                              ${lzma}/LzFindOpt.c ${lzma}/MtCoder.c ${lzma}/MtDec.c ${lzma}/Threads.c
                              ${lzma}/CpuArch.c ${lzma}/Alloc.c ${lzma}/7zStream.c)
  target_include_directories(lzma_enc SYSTEM PUBLIC ${lzma})
  target_compile_options(lzma_enc PRIVATE -w)
  target_link_libraries(lzma_enc PUBLIC Threads::Threads)
endif()

# The SDK relies on what the compilers it targets do with some undefined
# behaviour, by design (32-bit loads and stores at any address where the
# processor allows them, left shifts of negative values): the undefined
# behaviour sanitizer is not for its code; AddressSanitizer still is.
if(OSTREL_SANITIZE OR OSTREL_FUZZ)
  target_compile_options(lzma_dec PRIVATE -fno-sanitize=undefined)
  if(TARGET lzma_enc)
    target_compile_options(lzma_enc PRIVATE -fno-sanitize=undefined)
  endif()
endif()
