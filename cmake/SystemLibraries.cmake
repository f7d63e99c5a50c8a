# Debian's JUCE leaves its codecs, image libraries and FreeType to the system: every binary that
# compiles JUCE links them, so nothing is left undefined when a host loads the plug-in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VANTORELLI_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac ogg vorbis vorbisenc vorbisfile libpng libjpeg zlib freetype2)

add_library(vantorelli_system_libs INTERFACE)
target_link_libraries(vantorelli_system_libs INTERFACE PkgConfig::VANTORELLI_SYSTEM_LIBS)
