# Installation: the shared library (versioned SONAME), its public headers, the
# command-line host, a CMake package (find_package(talpiren) gives talpiren::talpiren),
# a pkg-config file and the Python package; CPack builds Debian packages of the same
# tree: a runtime one (library and host), a development one (headers, link name, CMake
# and pkg-config files) and python3-talpiren.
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
# The same package for the build tree: find_package(talpiren) with talpiren_DIR set to
# the build directory gives talpiren::talpiren there, without an installation.
export(EXPORT talpirenTargets NAMESPACE talpiren::
  FILE ${PROJECT_BINARY_DIR}/talpirenTargets.cmake)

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
  install(TARGETS talpiren_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()

# The Python package, where Debian's python3 looks for packages below the prefix (for
# the prefix /usr; below another prefix name the folder with PYTHONPATH). Beside it a
# generated module records where the library lies relative to the package, so the
# installed package loads the library of its own tree with no environment variable.
set(TALPIREN_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
  "Folder below the prefix that receives the Python package talpiren")
set(_python_package ${TALPIREN_INSTALL_PYTHONDIR}/talpiren)
install(DIRECTORY python/talpiren/ DESTINATION ${_python_package} COMPONENT python
  FILES_MATCHING PATTERN "*.py"
  PATTERN "__pycache__" EXCLUDE PATTERN "_install_location.py" EXCLUDE)
if(WIN32)
  set(_library_dir ${CMAKE_INSTALL_BINDIR})
  set(_library_file $<TARGET_FILE_NAME:talpiren>)
else()
  set(_library_dir ${CMAKE_INSTALL_LIBDIR})
  set(_library_file $<TARGET_SONAME_FILE_NAME:talpiren>)
endif()
file(RELATIVE_PATH _package_to_library /prefix/${_python_package} /prefix/${_library_dir})
string(REGEX REPLACE "/$" "" _package_to_library "${_package_to_library}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/python/_install_location.py CONTENT
"\"\"\"Where the installation put the library, relative to this package's folder.\"\"\"

LIBRARY_RELATIVE = \"${_package_to_library}/${_library_file}\"
VERSION = \"${PROJECT_VERSION}\"
VERSION_MAJOR = ${PROJECT_VERSION_MAJOR}
")
install(FILES ${PROJECT_BINARY_DIR}/python/_install_location.py
  DESTINATION ${_python_package} COMPONENT python)

# The licence, as each Debian package carries it (/usr/share/doc/PACKAGE/copyright, in
# the machine-readable format) and for a plain installation beside the documentation.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE _licence)
string(REGEX REPLACE "\n+$" "" _licence "${_licence}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" _licence_holder "${_licence}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" _licence_holder "${_licence_holder}")
string(REGEX REPLACE "\n\n" "\n.\n" _licence_body "${_licence}")
string(REGEX REPLACE "\n" "\n " _licence_body "${_licence_body}")
set(TALPIREN_LICENSE MIT)   # SPDX identifier
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}
License: ${TALPIREN_LICENSE}

Files: *
Copyright: ${_licence_holder}
License: ${TALPIREN_LICENSE}
 ${_licence_body}
")
set(_deb_package_runtime talpiren)
set(_deb_package_dev talpiren-dev)
set(_deb_package_python python3-talpiren)
foreach(_component runtime dev python)
  install(FILES ${PROJECT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${_deb_package_${_component}}
    COMPONENT ${_component})
endforeach()

if(PROJECT_IS_TOP_LEVEL)
  set(CPACK_PACKAGE_NAME talpiren)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Bond and option calculations")
  set(CPACK_PACKAGE_CONTACT "TALPIREN maintainers <talpiren@localhost>")
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_RPM_PACKAGE_LICENSE ${TALPIREN_LICENSE})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev python)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${_deb_package_runtime})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${_deb_package_dev})
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "talpiren (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${_deb_package_python})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "talpiren (= ${PROJECT_VERSION}), python3")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy, python3-dask, python3-distributed")
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Bond and option calculations: shared library and command-line host")
  set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Bond and option calculations: headers, CMake package and pkg-config file")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Bond and option calculations: the Python package talpiren")
  include(CPack)
endif()
