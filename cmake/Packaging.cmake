# What `cmake --install` puts beside the programs, and the Debian package that `cpack -G DEB`
# makes of it from a release build.

# glyphview_install_man_page(PAGE): installs the troff page gzipped, as Debian keeps them.
function(glyphview_install_man_page page)
    get_filename_component(name ${page} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND gzip -9 -n -c ${page} > ${compressed}
        DEPENDS ${page}
        VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endfunction()

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)
# The pages the README links to, with their pictures, where its relative links find them.
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT runtime
        FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright COMPONENT runtime)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/glyphview-dev RENAME copyright
        COMPONENT development)
install(FILES examples/CMakeLists.txt examples/FontSummary.cpp examples/FontConvert.cpp
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/glyphview-dev/examples COMPONENT development)
install(FILES sample/bmfont_vegur.fnt sample/bmfont_vegur_0.bmp sample/LICENSE-DejaVu.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/glyphview/sample COMPONENT runtime)

set(CPACK_PACKAGE_NAME glyphview)
set(CPACK_PACKAGE_VENDOR "The glyphview developers")
set(CPACK_PACKAGE_CONTACT "The glyphview developers <glyphview@localhost>")
# Each package's description is its own summary line and then its text, in lines that fit a
# terminal. CPACK_PACKAGE_DESCRIPTION_SUMMARY stays unset: CPack would put it before both.
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "viewer and reporter for BMFont bitmap fonts\n"
    "glyphview reads a BMFont bitmap font descriptor in its text, XML, binary or\n"
    "JSON form and prints a report of everything in it, or shows the font at work\n"
    "in a window. glyphbake bakes a TrueType or OpenType font into such a font.")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "C++ library that reads and writes BMFont bitmap font descriptors\n"
    "The reader that glyphview uses, as a static library for other programs: it\n"
    "reads a BMFont descriptor in its text, XML, binary or JSON form into one\n"
    "record, writes a record in any of these forms, and never prints or ends the\n"
    "process. Headers for C++17 and later, a CMake package (glyphview::font) and\n"
    "a pkg-config file (glyphview); example programs with the CMakeLists.txt\n"
    "that builds them are in\n"
    "/usr/share/doc/glyphview-dev/examples.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps (dpkg-dev). SDL2 is not linked but
# opened by name when a window is first asked for, and ICU's character library when --check
# first asks for Unicode's data, so both are named here (ICU by the version built against).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_package(ICU REQUIRED COMPONENTS uc)
string(REGEX MATCH "^[0-9]+" icuMajorVersion "${ICU_VERSION}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libsdl2-2.0-0, libicu${icuMajorVersion}")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
# Two packages, as Debian splits them: glyphview with the programs, and glyphview-dev with the
# font reader library, its headers, its CMake package and its pkg-config file.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME glyphview)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME glyphview-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libexpat1-dev")
include(CPack)
