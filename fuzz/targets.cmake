# The fuzz targets as fuzz/targets.txt lists them, for fuzz/CMakeLists.txt and the regression
# test (tests/CMakeLists.txt): GLYPHVIEW_FUZZ_TARGETS holds their names, and for each NAME
# GLYPHVIEW_FUZZ_<NAME>_CHECK, _SEEDS and _SCREEN; GLYPHVIEW_FUZZ_CHECK_SOURCES the sources of the
# checks, plain C++ that the targets and the regression test both compile.
set(GLYPHVIEW_FUZZ_CHECK_SOURCES)
foreach(source FuzzChecks.cpp FuzzDrawCheck.cpp FuzzFormChecks.cpp FuzzJsonCheck.cpp
               FuzzSupport.cpp FuzzPageChecks.cpp FuzzPagesDrawCheck.cpp FuzzWriterCheck.cpp
               FuzzPictureCheck.cpp FuzzPageLoadingCheck.cpp FuzzFontCheck.cpp
               FuzzEngineCheck.cpp)
    list(APPEND GLYPHVIEW_FUZZ_CHECK_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source})
endforeach()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/targets.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/targets.txt glyphview_fuzz_lines REGEX "^[a-z]")
set(GLYPHVIEW_FUZZ_TARGETS)
foreach(line IN LISTS glyphview_fuzz_lines)
    string(REGEX MATCH "^([a-z_]+) +([A-Za-z]+) +([a-z_]+) +([a-z-]+)" matched "${line}")
    if(NOT matched)
        message(FATAL_ERROR "fuzz/targets.txt: a line of another shape: ${line}")
    endif()
    list(APPEND GLYPHVIEW_FUZZ_TARGETS ${CMAKE_MATCH_1})
    set(GLYPHVIEW_FUZZ_${CMAKE_MATCH_1}_CHECK ${CMAKE_MATCH_2})
    set(GLYPHVIEW_FUZZ_${CMAKE_MATCH_1}_SEEDS ${CMAKE_MATCH_3})
    if(CMAKE_MATCH_4 STREQUAL "screen")
        set(GLYPHVIEW_FUZZ_${CMAKE_MATCH_1}_SCREEN ON)
    else()
        set(GLYPHVIEW_FUZZ_${CMAKE_MATCH_1}_SCREEN OFF)
    endif()
endforeach()
