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

file(RELATIVE_PATH GLYPHVIEW_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/glyphview.pc.in ${CMAKE_CURRENT_BINARY_DIR}/glyphview.pc
               @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/glyphview.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
