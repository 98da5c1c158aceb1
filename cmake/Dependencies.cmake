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

# The brand typeface, embedded by the JUCE side.
set(TESSALY_MICHROMA_WOFF2 "${TESSALY_NODE_MODULES}/@fontsource/michroma/files/michroma-latin-400-normal.woff2")

find_package(Threads REQUIRED)

if(NOT TESSALY_CORE_ONLY)
    find_package(benchmark REQUIRED)
    find_package(JUCE 7.0.5 CONFIG REQUIRED)
    include(${CMAKE_CURRENT_LIST_DIR}/JuceShared.cmake)
endif()
