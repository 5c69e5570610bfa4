# framesmith_add_test(NAME SOURCES file... LIBRARIES target...): one QtTest executable run by CTest on the
# offscreen platform. The shared helpers (corpus location, GIF fixtures) come with framesmith_test_support.
function(framesmith_add_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test framesmith_test_support ${ARG_LIBRARIES})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
