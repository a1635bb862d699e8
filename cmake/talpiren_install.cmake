# Installation: the shared library (versioned SONAME), its public headers, the
# command-line host, a CMake package (find_package(talpiren) gives talpiren::talpiren)
# and a pkg-config file; CPack builds Debian packages of the same tree, a runtime one
# (library and host) and a development one (headers, link name, CMake and pkg-config
# files).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/talpiren)
set(_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS talpiren EXPORT talpirenTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(FILES include/talpiren.h include/talpiren.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT talpirenTargets NAMESPACE talpiren:: DESTINATION ${_cmake_dir}
  COMPONENT dev)

configure_package_config_file(cmake/talpirenConfig.cmake.in
  ${PROJECT_BINARY_DIR}/talpirenConfig.cmake INSTALL_DESTINATION ${_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/talpirenConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/talpirenConfig.cmake
  ${PROJECT_BINARY_DIR}/talpirenConfigVersion.cmake
  DESTINATION ${_cmake_dir} COMPONENT dev)

# The pkg-config file finds the tree from its own place, so an installed tree can be
# moved (or unpacked from a package anywhere) and still be used.
file(RELATIVE_PATH _pc_to_prefix /prefix/${_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" _pc_to_prefix "${_pc_to_prefix}")
configure_file(cmake/talpiren.pc.in ${PROJECT_BINARY_DIR}/talpiren.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/talpiren.pc DESTINATION ${_pc_dir} COMPONENT dev)

if(TARGET talpiren_host)
  # The host loads the library by name as its last resort; a run path relative to the
  # program lets that find the library of the same installed tree.
  file(RELATIVE_PATH _bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(talpiren_host PROPERTIES INSTALL_RPATH "$ORIGIN/${_bin_to_lib}")
  install(TARGETS talpiren_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME talpiren)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bond and option calculations")
  set(CPACK_PACKAGE_CONTACT "TALPIREN maintainers <talpiren@localhost>")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME talpiren)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME talpiren-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "talpiren (= ${PROJECT_VERSION})")
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Bond and option calculations: shared library and command-line host")
  set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Bond and option calculations: headers, CMake package and pkg-config file")
  include(CPack)
endif()
