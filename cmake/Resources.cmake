# Built-in data as generated C++ byte arrays (no toolkit needed to read them).
#   tessaly_resources(TARGET name NAMESPACE ns FILES f1 f2 ...)
# makes a static library `name` with the header "<name>.h":
#   namespace ns { struct Blob { const char* file; const unsigned char* data; int size; };
#                  extern const Blob blobs[]; extern const int blobCount; }
# in the order of FILES; `file` is the file name without its folder; every block is
# followed by a NUL that its size does not count.

set(TESSALY_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EmbedResources.cmake")

function(tessaly_resources)
    cmake_parse_arguments(ARG "" "TARGET;NAMESPACE" "FILES" ${ARGN})
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/generated")
    set(header "${out_dir}/${ARG_TARGET}.h")
    set(source "${out_dir}/${ARG_TARGET}.cpp")
    string(REPLACE ";" "|" files_arg "${ARG_FILES}")
    add_custom_command(
        OUTPUT "${header}" "${source}"
        COMMAND ${CMAKE_COMMAND} "-DHEADER=${header}" "-DSOURCE=${source}" "-DNAMESPACE=${ARG_NAMESPACE}"
                "-DFILES=${files_arg}" -P "${TESSALY_EMBED_SCRIPT}"
        DEPENDS ${ARG_FILES} "${TESSALY_EMBED_SCRIPT}"
        COMMENT "Embedding ${ARG_TARGET}"
        VERBATIM)
    add_library(${ARG_TARGET} STATIC "${source}" "${header}")
    target_include_directories(${ARG_TARGET} PUBLIC "${out_dir}")
endfunction()
