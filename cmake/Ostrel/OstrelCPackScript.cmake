# Run by cpack (CPACK_EXTERNAL_PACKAGE_SCRIPT, set by OstrelCPack.cmake)
# once the install tree is staged in CPACK_TEMPORARY_DIRECTORY: ostrel-pack
# builds the setup file of it, and CPACK_EXTERNAL_BUILT_PACKAGES hands it
# to cpack, which copies it into the build folder.
set(title "${CPACK_PACKAGE_NAME}")
if(CPACK_OSTREL_TITLE)
  set(title "${CPACK_OSTREL_TITLE}")
endif()
# The staged tree: the install prefix below the staging folder, or one
# folder per component when the project installs components.
set(staged "${CPACK_TEMPORARY_DIRECTORY}")
if(CPACK_PACKAGING_INSTALL_PREFIX AND NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/")
  string(APPEND staged "${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()
if(NOT IS_DIRECTORY "${staged}")
  message(FATAL_ERROR "OstrelCPack: nothing was staged in ${staged}")
endif()
set(output "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.exe")

set(args build -q -t "${title}" -o "${output}")
if(CPACK_OSTREL_CONFIG)
  list(APPEND args --config "${CPACK_OSTREL_CONFIG}")
endif()
list(APPEND args --product-name "${CPACK_PACKAGE_NAME}" --product-version "${CPACK_PACKAGE_VERSION}")
foreach(pair "CPACK_OSTREL_PUBLISHER;--publisher" "CPACK_OSTREL_DESCRIPTION;--description"
             "CPACK_PACKAGE_HOMEPAGE_URL;--url" "CPACK_OSTREL_INSTALL_FOLDER;--install-folder"
             "CPACK_OSTREL_PROGRAM;--program" "CPACK_OSTREL_LICENSE;--license")
  list(GET pair 0 variable)
  list(GET pair 1 option)
  if(NOT "${${variable}}" STREQUAL "")
    list(APPEND args ${option} "${${variable}}")
  endif()
endforeach()
list(APPEND args ${CPACK_OSTREL_OPTIONS})
# The staged tree's files with their folders below it, not the tree itself.
list(APPEND args "${staged}")
execute_process(COMMAND "${CPACK_OSTREL_PACK}" ${args} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "OstrelCPack: ostrel-pack build ended with status ${status}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${output}")
