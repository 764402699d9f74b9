# ostrel_add_setup: a target that builds a setup file with ostrel-pack from
# a build file (the TOML file of `ostrel-pack build --config`).
#
#   ostrel_add_setup(<target> CONFIG <file.toml>
#                    [OUTPUT <setup.exe>]        default: <target>.exe in the current binary folder
#                    [PAYLOAD <path>...]         in place of the build file's payload: files and folders
#                                                (relative: the current source folder's), $<TARGET_FILE:...>
#                    [DEPENDS <target or file>...]
#                    [OPTIONS <ostrel-pack build option>...]
#                    [ALL])                      built by the default target too
#
# A relative CONFIG is taken from the current source folder, a relative
# OUTPUT from the current binary folder. The setup file is built again when
# the build file, a PAYLOAD file or a DEPENDS changes; the files of a
# payload folder are not tracked one by one (name them, or DEPENDS on what
# makes them).
function(ostrel_add_setup target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "ALL" "CONFIG;OUTPUT" "PAYLOAD;DEPENDS;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ostrel_add_setup(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_CONFIG)
    message(FATAL_ERROR "ostrel_add_setup(${target}): CONFIG <file.toml> is missing")
  endif()
  get_filename_component(config "${arg_CONFIG}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT EXISTS "${config}")
    message(FATAL_ERROR "ostrel_add_setup(${target}): no such build file: ${config}")
  endif()
  if(NOT arg_OUTPUT)
    set(arg_OUTPUT "${target}.exe")
  endif()
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  # Relative payload paths are the current source folder's, as CMake takes
  # sources; a generator expression ($<TARGET_FILE:app>) is one already.
  set(payload)
  set(depends "${config}" ${arg_DEPENDS})
  foreach(path IN LISTS arg_PAYLOAD)
    if(NOT path MATCHES "^\\$<")
      get_filename_component(path "${path}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    list(APPEND payload "${path}")
    if(NOT IS_DIRECTORY "${path}")
      list(APPEND depends "${path}")
    endif()
  endforeach()
  add_custom_command(OUTPUT "${output}"
                     COMMAND Ostrel::ostrel-pack build --config "${config}" -q -o "${output}" ${arg_OPTIONS}
                             ${payload}
                     DEPENDS ${depends}
                     COMMENT "Building the setup file ${output}"
                     VERBATIM)
  set(all)
  if(arg_ALL)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${output}")
  set_target_properties(${target} PROPERTIES OSTREL_SETUP_FILE "${output}")
endfunction()
