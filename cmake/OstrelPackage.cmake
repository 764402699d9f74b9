# The Ostrel CMake package (cmake/Ostrel/: find_package(Ostrel),
# ostrel_add_setup, include(OstrelCPack)), made twice from one template:
# for this build folder, whose cmake/ a project finds with CMAKE_PREFIX_PATH
# set to the build folder (the packer in pack/ beside it, with the stubs),
# and for what `cmake --install` and the packages lay out (lib/cmake/Ostrel
# on Linux, cmake/ in the Windows folder). Each config finds the packer
# relative to itself, so an installed tree can move.
include(CMakePackageConfigHelpers)
set(ostrel_modules Ostrel.cmake OstrelCPack.cmake OstrelCPackScript.cmake)

set(OSTREL_PACK_FROM_CONFIG ../pack/ostrel-pack${CMAKE_EXECUTABLE_SUFFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/Ostrel/OstrelConfig.cmake.in ${CMAKE_BINARY_DIR}/cmake/OstrelConfig.cmake
               @ONLY)
foreach(module IN LISTS ostrel_modules)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Ostrel/${module} ${CMAKE_BINARY_DIR}/cmake/${module} COPYONLY)
endforeach()
# The packer runs on the build machine whatever a project builds for.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/OstrelConfigVersion.cmake VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)

if(WIN32)
  set(destination cmake)
  set(OSTREL_PACK_FROM_CONFIG ../ostrel-pack.exe)
else()
  set(destination lib/cmake/Ostrel)
  set(OSTREL_PACK_FROM_CONFIG ../../../bin/ostrel-pack)
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/Ostrel/OstrelConfig.cmake.in
               ${CMAKE_BINARY_DIR}/cmake-install/OstrelConfig.cmake @ONLY)
list(TRANSFORM ostrel_modules PREPEND ${CMAKE_BINARY_DIR}/cmake/)
install(FILES ${CMAKE_BINARY_DIR}/cmake-install/OstrelConfig.cmake ${CMAKE_BINARY_DIR}/cmake/OstrelConfigVersion.cmake
              ${ostrel_modules}
        DESTINATION ${destination})
