# CPack's External generator making an Ostrel setup file of the project's
# install tree. Set the CPACK_ variables, then include this in place of
# include(CPack):
#
#   set(CPACK_GENERATOR External)
#   set(CPACK_PACKAGE_VENDOR "Quill Works")
#   set(CPACK_OSTREL_LICENSE MIT)
#   include(OstrelCPack)
#
# `cpack` then runs ostrel-pack build on the staged install tree and leaves
# ${CPACK_PACKAGE_FILE_NAME}.exe in the build folder. The setup file is
# named and versioned from CPack's variables:
#
#   CPACK_PACKAGE_NAME                 the title and the product's name
#   CPACK_PACKAGE_VERSION              the product's version
#   CPACK_PACKAGE_VENDOR               the publisher, when set
#   CPACK_PACKAGE_DESCRIPTION_SUMMARY  the description, when set (or the project's DESCRIPTION)
#   CPACK_PACKAGE_HOMEPAGE_URL         the product's address, when set (or the project's HOMEPAGE_URL)
#   CPACK_PACKAGE_INSTALL_DIRECTORY    the install folder below Program Files, when set
#   CPACK_PACKAGE_EXECUTABLES          the program, bin\NAME.exe of its first NAME, when set
#                                      (CPACK_NSIS_EXECUTABLES_DIRECTORY names another folder than bin)
#
# and from its own:
#
#   CPACK_OSTREL_TITLE     the title (the product's name by default)
#   CPACK_OSTREL_PROGRAM   the program setup starts, relative to the install tree
#   CPACK_OSTREL_LICENSE   the licence's name
#   CPACK_OSTREL_CONFIG    a build file for the rest (icon, arch, sign_command...); these variables override it
#   CPACK_OSTREL_OPTIONS   more options of ostrel-pack build
if(NOT OSTREL_PACK_EXECUTABLE)
  message(FATAL_ERROR "include(OstrelCPack) needs find_package(Ostrel) first")
endif()
set(CPACK_OSTREL_PACK "${OSTREL_PACK_EXECUTABLE}")
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
# A setup file installs the whole tree: its components in one.
if(NOT DEFINED CPACK_MONOLITHIC_INSTALL)
  set(CPACK_MONOLITHIC_INSTALL ON)
endif()
set(CPACK_EXTERNAL_PACKAGE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/OstrelCPackScript.cmake")
# CPack gives these defaults of its own ("Humanity", "NAME VERSION"...):
# only what the project set describes the product.
if(DEFINED CPACK_PACKAGE_VENDOR)
  set(CPACK_OSTREL_PUBLISHER "${CPACK_PACKAGE_VENDOR}")
endif()
if(DEFINED CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_OSTREL_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
elseif(CMAKE_PROJECT_DESCRIPTION)
  set(CPACK_OSTREL_DESCRIPTION "${CMAKE_PROJECT_DESCRIPTION}")
endif()
if(DEFINED CPACK_PACKAGE_INSTALL_DIRECTORY)
  set(CPACK_OSTREL_INSTALL_FOLDER "{programfiles}\\${CPACK_PACKAGE_INSTALL_DIRECTORY}")
endif()
if(NOT DEFINED CPACK_OSTREL_PROGRAM AND CPACK_PACKAGE_EXECUTABLES)
  list(GET CPACK_PACKAGE_EXECUTABLES 0 program)
  set(folder bin)
  if(DEFINED CPACK_NSIS_EXECUTABLES_DIRECTORY)
    set(folder "${CPACK_NSIS_EXECUTABLES_DIRECTORY}")
  endif()
  set(CPACK_OSTREL_PROGRAM "${folder}/${program}.exe")
endif()
if(CPACK_OSTREL_CONFIG)
  get_filename_component(CPACK_OSTREL_CONFIG "${CPACK_OSTREL_CONFIG}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
endif()
include(CPack)
