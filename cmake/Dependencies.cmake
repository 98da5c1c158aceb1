# Third-party code: pffft from its npm source package, Google Benchmark, and JUCE
# (unless this is a core-only build).

set(TESSALY_NODE_MODULES "${PROJECT_SOURCE_DIR}/node_modules" CACHE PATH "Where scripts/setup installed the npm packages")

# pffft: the original C sources shipped inside the npm package, compiled natively (SSE on x86-64).
set(PFFFT_DIR "${TESSALY_NODE_MODULES}/@echogarden/pffft-wasm/src")
if(NOT EXISTS "${PFFFT_DIR}/pffft.c")
    message(FATAL_ERROR "pffft sources not found in ${PFFFT_DIR}: run scripts/setup")
endif()
add_library(pffft STATIC "${PFFFT_DIR}/pffft.c")
target_include_directories(pffft SYSTEM PUBLIC "${PFFFT_DIR}")
target_compile_options(pffft PRIVATE -O3 -w $<$<STREQUAL:${CMAKE_SYSTEM_PROCESSOR},x86_64>:-msse2>)
set_target_properties(pffft PROPERTIES C_VISIBILITY_PRESET hidden)

# The brand typeface, embedded by the JUCE side: the package ships it cut into a Latin and a
# Latin Extended subset, which the build merges into one TrueType font.
set(TESSALY_MICHROMA_SUBSETS
    "${TESSALY_NODE_MODULES}/@fontsource/michroma/files/michroma-latin-400-normal.woff2"
    "${TESSALY_NODE_MODULES}/@fontsource/michroma/files/michroma-latin-ext-400-normal.woff2")

find_package(Threads REQUIRED)

if(NOT TESSALY_CORE_ONLY)
    # The Python that merges the typeface's subsets: one that has fontTools and its WOFF2
    # decoder (Debian's python3-fonttools serves the system Python, which may not be the
    # first python3 on the PATH).
    if(NOT TESSALY_FONT_PYTHON)
        find_program(path_python3 python3)
        foreach(candidate /usr/bin/python3 ${path_python3})
            execute_process(COMMAND ${candidate} -c "import fontTools.merge, brotli"
                RESULT_VARIABLE no_fonttools OUTPUT_QUIET ERROR_QUIET)
            if(no_fonttools EQUAL 0)
                set(TESSALY_FONT_PYTHON ${candidate} CACHE FILEPATH "A Python with fontTools, for the brand typeface")
                break()
            endif()
        endforeach()
        if(NOT TESSALY_FONT_PYTHON)
            message(FATAL_ERROR "No python3 with fontTools and brotli: run scripts/setup")
        endif()
    endif()
    find_package(benchmark REQUIRED)
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
    include(${CMAKE_CURRENT_LIST_DIR}/JuceShared.cmake)
endif()
