# Debian's JUCE leaves its codecs, image libraries and FreeType to the system: every binary that
# compiles JUCE links them, so nothing is left undefined when a host loads the plug-in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTORELLI_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac ogg vorbis vorbisenc vorbisfile libpng libjpeg zlib freetype2)

add_library(vantorelli_system_libs INTERFACE)
target_link_libraries(vantorelli_system_libs INTERFACE PkgConfig::VANTORELLI_SYSTEM_LIBS)

# JUCE configuration shared by every binary that compiles JUCE.
add_library(vantorelli_juce_config INTERFACE)
target_compile_definitions(vantorelli_juce_config INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
