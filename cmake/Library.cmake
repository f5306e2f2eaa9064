# The font reader as an installed library: `find_package(glyphview CONFIG)` gives glyphview::font,
# and glyphview.pc serves pkg-config.
include(CMakePackageConfigHelpers)
set(GLYPHVIEW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/glyphview)

install(EXPORT glyphviewTargets NAMESPACE glyphview:: DESTINATION ${GLYPHVIEW_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/glyphviewConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/glyphviewConfig.cmake INSTALL_DESTINATION ${GLYPHVIEW_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/glyphviewConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/glyphviewConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/glyphviewConfigVersion.cmake
        DESTINATION ${GLYPHVIEW_CMAKE_DIR} COMPONENT development)

# glyphview.pc names the prefix it is installed under, filled in when it is installed: the
# package's /usr gives -I/usr/include, which pkg-config leaves out as a folder the compiler
# searches anyway, and `cmake --install --prefix` gives that folder. A prefix found from the
# file's own place (${pcfiledir}/../..) would escape that filtering; `pkg-config
# --define-prefix` still moves an installed tree.
set(GLYPHVIEW_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/glyphview.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/glyphview.pc.unprefixed @ONLY)
install(CODE "configure_file(\"${CMAKE_CURRENT_BINARY_DIR}/glyphview.pc.unprefixed\"
                             \"${CMAKE_CURRENT_BINARY_DIR}/glyphview.pc\" @ONLY)"
        COMPONENT development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/glyphview.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
