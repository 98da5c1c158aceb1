# One test executable per module, one CTest entry per executable (more with tessaly_test_run).
#   tessaly_test(NAME name SOURCES ... LIBS ... [DISPLAY] [LABELS ...] [ARGS ...])
# DISPLAY runs it under xvfb-run for tests that need an X server (clipboard, windows); ARGS
# are the arguments of its run.

find_package(GTest REQUIRED)

function(tessaly_test)
    cmake_parse_arguments(ARG "DISPLAY" "NAME" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${ARG_NAME} PRIVATE
        TESSALY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TESSALY_BINARY_DIR="${PROJECT_BINARY_DIR}")
    tessaly_warnings(${ARG_NAME})
    # GoogleTest's assertion macros are if/else statements: an assertion as the body of
    # an unbraced `if` is fine, though g++ warns about it.
    target_compile_options(${ARG_NAME} PRIVATE -Wno-dangling-else)
    set(on_display)
    if(ARG_DISPLAY)
        set(on_display DISPLAY)
    endif()
    tessaly_test_run(NAME ${ARG_NAME} TARGET ${ARG_NAME} ARGS ${ARG_ARGS} LABELS ${ARG_LABELS} ${on_display})
endfunction()

# One more CTest entry for a test executable, with arguments of its own (a test filter):
#   tessaly_test_run(NAME name TARGET executable [ARGS ...] [DISPLAY] [LABELS ...])
function(tessaly_test_run)
    cmake_parse_arguments(ARG "DISPLAY" "NAME;TARGET" "ARGS;LABELS" ${ARGN})
    if(ARG_DISPLAY)
        # Each display test starts its own X server at a display number of its own: two
        # `xvfb-run -a` started at once can otherwise pick the same free number.
        get_property(display GLOBAL PROPERTY TESSALY_NEXT_DISPLAY)
        if(NOT display)
            set(display 90)
        endif()
        math(EXPR next "${display} + 1")
        set_property(GLOBAL PROPERTY TESSALY_NEXT_DISPLAY ${next})
        add_test(NAME ${ARG_NAME}
                 COMMAND xvfb-run -a -n ${display} -s "-screen 0 1920x1080x24" $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS})
    else()
        add_test(NAME ${ARG_NAME} COMMAND ${ARG_TARGET} ${ARG_ARGS})
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(ARG_LABELS)
        set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()
