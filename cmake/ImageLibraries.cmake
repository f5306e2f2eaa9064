# libpng (with zlib), stb_image, libwebp and expat for every target of the project, as one
# interface target each: glyphview_png, glyphview_stb, glyphview_webp and glyphview_expat. By default they link the static
# archives into the programs: loading and relocating the four shared libraries took half a
# millisecond of every start, a fifth of the report of the sample. Sanitizer builds, and systems
# without the archives, link the shared libraries.
option(GLYPHVIEW_STATIC_LIBRARIES "Link libpng, zlib, stb_image, libwebp and expat into the programs"
       ON)

find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(EXPAT REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)

set(glyphview_archives_found FALSE)
if(GLYPHVIEW_STATIC_LIBRARIES AND NOT GLYPHVIEW_SANITIZE)
    find_library(GLYPHVIEW_PNG_ARCHIVE NAMES libpng16.a libpng.a)
    find_library(GLYPHVIEW_ZLIB_ARCHIVE NAMES libz.a)
    find_library(GLYPHVIEW_STB_ARCHIVE NAMES libstb.a)
    find_library(GLYPHVIEW_EXPAT_ARCHIVE NAMES libexpat.a)
    find_library(GLYPHVIEW_WEBP_ARCHIVE NAMES libwebp.a)
    find_library(GLYPHVIEW_MATH_LIBRARY NAMES m)
    if(GLYPHVIEW_PNG_ARCHIVE AND GLYPHVIEW_ZLIB_ARCHIVE AND GLYPHVIEW_STB_ARCHIVE AND
       GLYPHVIEW_EXPAT_ARCHIVE AND GLYPHVIEW_WEBP_ARCHIVE AND GLYPHVIEW_MATH_LIBRARY)
        set(glyphview_archives_found TRUE)
    else()
        message(STATUS
                "glyphview: static libpng, zlib, stb, libwebp or expat not found; linking shared")
    endif()
endif()

add_library(glyphview_png INTERFACE)
add_library(glyphview_stb INTERFACE)
add_library(glyphview_expat INTERFACE)
add_library(glyphview_webp INTERFACE)
if(glyphview_archives_found)
    target_include_directories(glyphview_png SYSTEM INTERFACE
        $<TARGET_PROPERTY:PNG::PNG,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(glyphview_png INTERFACE ${GLYPHVIEW_PNG_ARCHIVE}
                          ${GLYPHVIEW_ZLIB_ARCHIVE} ${GLYPHVIEW_MATH_LIBRARY})
    target_include_directories(glyphview_stb SYSTEM INTERFACE
        $<TARGET_PROPERTY:PkgConfig::STB,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(glyphview_stb INTERFACE ${GLYPHVIEW_STB_ARCHIVE}
                          ${GLYPHVIEW_MATH_LIBRARY})
    target_include_directories(glyphview_expat SYSTEM INTERFACE
        $<TARGET_PROPERTY:EXPAT::EXPAT,INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(glyphview_expat INTERFACE ${GLYPHVIEW_EXPAT_ARCHIVE})
    target_include_directories(glyphview_webp SYSTEM INTERFACE ${WEBP_INCLUDE_DIRS})
    target_link_libraries(glyphview_webp INTERFACE ${GLYPHVIEW_WEBP_ARCHIVE}
                          ${GLYPHVIEW_MATH_LIBRARY} Threads::Threads)
else()
    target_link_libraries(glyphview_png INTERFACE PNG::PNG ZLIB::ZLIB)
    target_link_libraries(glyphview_stb INTERFACE PkgConfig::STB)
    target_link_libraries(glyphview_expat INTERFACE EXPAT::EXPAT)
    target_link_libraries(glyphview_webp INTERFACE PkgConfig::WEBP)
endif()
