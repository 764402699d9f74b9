# ostrel_stub_program(NAME [AFTER OTHER])
#
# The outer builds' side of a program of the nested stub build (the setup
# stub, the uninstaller): for each architecture a target NAME-ARCH that
# builds NAME there (cmake/BuildStub.cmake) and copies it out, as NAME.exe
# into the calling folder's build folder for a Windows build's own
# architecture, and as NAME-ARCH.exe beside ostrel-pack when OSTREL_STUBS is
# on; on Windows also NAME, for the own architecture's. AFTER OTHER builds
# OTHER-ARCH first: both use the one nested build of an architecture, which
# a lock keeps to one run at a time.
function(ostrel_stub_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "AFTER" "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(own x64)
  else()
    set(own x86)
  endif()
  foreach(arch x86 x64)
    set(outs "")
    if(WIN32 AND arch STREQUAL own)
      list(APPEND outs ${CMAKE_CURRENT_BINARY_DIR}/${name}.exe)
    endif()
    if(OSTREL_STUBS)
      list(APPEND outs ${OSTREL_STUBS_DIR}/${name}-${arch}.exe)
    endif()
    if(outs)
      string(REPLACE ";" "|" out_arg "${outs}")
      add_custom_target(${name}-${arch} ALL
        COMMAND ${CMAKE_COMMAND} -DARCH=${arch} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${out_arg} -DTARGET=${name}
                -P ${PROJECT_SOURCE_DIR}/cmake/BuildStub.cmake
        BYPRODUCTS ${outs} USES_TERMINAL VERBATIM)
      if(arg_AFTER AND TARGET ${arg_AFTER}-${arch})
        add_dependencies(${name}-${arch} ${arg_AFTER}-${arch})
      endif()
    endif()
  endforeach()
  if(WIN32)
    add_custom_target(${name} ALL DEPENDS ${name}-${own})
  endif()
endfunction()

# ostrel_minified_manifest(SOURCE OUTPUT)
#
# A program's manifest as it carries it: without the comments and the room
# between elements (the committed file stays readable, the program smaller).
function(ostrel_minified_manifest source output)
  file(READ ${source} manifest)
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" manifest "${manifest}")
  string(REGEX REPLACE "[ \t\r\n]+" " " manifest "${manifest}")
  string(REPLACE "> <" "><" manifest "${manifest}")
  string(STRIP "${manifest}" manifest)
  file(CONFIGURE OUTPUT ${output} CONTENT "${manifest}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()
