# JUCE 7.0.5's VST3 client, compiled from a patched copy in the build tree; the installed
# JUCE is never touched. The patch (patches/juce_VST3_Wrapper.patch, every change marked
# "Tessaly") mends what the wrapper reads from the host before our processor is called,
# where JUCE offers no hook:
#   - a component state whose private-data trailer claims more bytes than the state holds
#     is refused instead of being read far outside the data, and the trailer's identifier
#     is compared as bytes (a String of the last bytes read past a cut UTF-8 sequence);
#   - the private data is compared with the two byte strings the wrapper writes (bypass on
#     or off) instead of being read as a ValueTree, whose reader overflows the stack on
#     deeply nested children;
#   - a state our processor refuses (it says so through src/plugin/StateVerdict.h) answers
#     the host kResultFalse, and its bypass is not taken either;
#   - a block longer than the block size the wrapper was prepared with is processed in
#     pieces of that size instead of overrunning the buffer mapper's scratch channels, and
#     a negative frame count is refused.
#   - the buffer mapper reads each bus's channel mapping in place instead of copying it
#     (and its vector) in every process call, so that the audio thread allocates nothing.
# A JUCE whose wrapper source the patch does not fit stops the configuration here.

find_program(TESSALY_PATCH_PROGRAM patch REQUIRED)

set(_client_source "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(_client_copy "${CMAKE_BINARY_DIR}/juce_vst3_client/juce_audio_plugin_client")
set(_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_patch}" "${_client_source}/VST3/juce_VST3_Wrapper.cpp")

# The wrapper includes its neighbours in utility/ by relative paths.
file(COPY "${_client_source}/utility" DESTINATION "${_client_copy}")

# The source has CR LF line ends; the patch is kept with plain ones.
file(READ "${_client_source}/VST3/juce_VST3_Wrapper.cpp" _wrapper)
string(REPLACE "\r\n" "\n" _wrapper "${_wrapper}")
file(WRITE "${_client_copy}/VST3/juce_VST3_Wrapper.unpatched" "${_wrapper}")
execute_process(
    COMMAND "${TESSALY_PATCH_PROGRAM}" --batch --silent --reject-file=-
            -o "${_client_copy}/VST3/juce_VST3_Wrapper.patched"
            "${_client_copy}/VST3/juce_VST3_Wrapper.unpatched" "${_patch}"
    RESULT_VARIABLE _patch_result
    OUTPUT_VARIABLE _patch_output
    ERROR_VARIABLE _patch_output)
if(NOT _patch_result EQUAL 0)
    message(FATAL_ERROR "JUCE's VST3 wrapper does not take ${_patch}:\n${_patch_output}")
endif()
# Copied only when changed, so configuring again rebuilds nothing.
file(COPY_FILE "${_client_copy}/VST3/juce_VST3_Wrapper.patched" "${_client_copy}/VST3/juce_VST3_Wrapper.cpp"
     ONLY_IF_DIFFERENT)
file(CONFIGURE OUTPUT "${_client_copy}/juce_audio_plugin_client_VST3.cpp"
     CONTENT "// JUCE's VST3 client entry, over the patched wrapper beside it.\n#include \"VST3/juce_VST3_Wrapper.cpp\"\n")

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES
    "${_client_copy}/juce_audio_plugin_client_VST3.cpp")
