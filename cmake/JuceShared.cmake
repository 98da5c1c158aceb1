# One static library of the JUCE modules, linked by the standalone program, both
# plug-ins and every JUCE-bound test, so JUCE compiles once per build and every
# target sees the same configuration.

find_package(PkgConfig REQUIRED)
# Debian's JUCE has its bundled codecs stripped: the system libraries stand in.
pkg_check_modules(TESSALY_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
# libcurl and the thirty libraries behind it are opened only when a web request is made
# (JUCE_LOAD_CURL_SYMBOLS_LAZILY): a host scanning the plug-ins never loads them. Only
# its header is needed at build time.
pkg_check_modules(TESSALY_CURL REQUIRED libcurl)

add_library(tessaly_juce STATIC "${CMAKE_CURRENT_LIST_DIR}/juce_shared.cpp")
target_link_libraries(tessaly_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
        juce::juce_gui_basics
        juce::juce_graphics
        juce::juce_data_structures
        juce::juce_events
        juce::juce_core
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::TESSALY_CODECS
        Threads::Threads
        ${CMAKE_DL_LIBS})

set(TESSALY_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
    JUCE_ALSA=1
    JUCE_JACK=1
    # What JACK patchbays show for the standalone program (JUCE's default is "JUCEJack").
    "JUCE_JACK_CLIENT_NAME=\"Guitar Tessaly\""
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_USE_XRANDR=1
    JUCE_USE_XINERAMA=1
    JUCE_USE_XSHM=1
    JUCE_USE_XCURSOR=1
    DONT_SET_USING_JUCE_NAMESPACE=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_compile_definitions(tessaly_juce PUBLIC ${TESSALY_JUCE_DEFINITIONS})

# Re-export what the modules need of their users (module-availability flags,
# include folders), with JUCE's folders as system folders so that our warning set
# does not fire inside JUCE's headers.
target_compile_definitions(tessaly_juce INTERFACE
    $<TARGET_PROPERTY:juce::juce_audio_utils,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_audio_processors,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_audio_devices,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_audio_formats,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_audio_basics,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_dsp,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_gui_extra,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_gui_basics,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_graphics,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_data_structures,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_events,INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:juce::juce_core,INTERFACE_COMPILE_DEFINITIONS>)
target_include_directories(tessaly_juce SYSTEM PRIVATE ${TESSALY_CURL_INCLUDE_DIRS})
# JUCE 7.0.5's curl stream asks for a length option that libcurl deprecated in 7.55: JUCE's
# code, not ours, and still answered.
target_compile_options(tessaly_juce PRIVATE -Wno-deprecated-declarations)
target_include_directories(tessaly_juce SYSTEM INTERFACE
    "${JUCE_MODULES_DIR}"
    "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK"
    /usr/include/freetype2)
set_target_properties(tessaly_juce PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
