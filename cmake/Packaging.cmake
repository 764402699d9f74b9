# The packages (`cpack`, or scripts/package.sh for both): a Debian package of
# the Linux build, ostrel-pack_VERSION_amd64.deb, and a zip of the Windows
# build, ostrel-pack-VERSION-win64.zip (or -win32); each with the packer,
# both setup stubs, both uninstallers, the README, the user guide and the
# CMake package, as the install rules of pack/ lay them out.
set(CPACK_PACKAGE_NAME ostrel-pack)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ostrel Setup developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "builds self-extracting setup programs for Windows")
set(CPACK_PACKAGE_CONTACT "Ostrel Setup developers <dev@ostrel.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ostrel-pack-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The summary above is the synopsis; this is the long description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "ostrel-pack packs the files of a Windows program into a setup file:\n"
      "a small wizard program (32- or 64-bit) that installs them, creates\n"
      "shortcuts and the uninstall entry. It also makes archives split into\n"
      "volumes, and lists, tests and extracts setup files and archives.")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
endif()
include(CPack)
