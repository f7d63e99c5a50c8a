# Debian's JUCE 7.0.5 VST3 wrapper copies a bus's channel mapping (a std::vector inside) on every
# process call: an allocation and a free on the audio thread. The wrapper gets a copy of that one
# header with the copy turned into a reference, ahead of JUCE's own on its include path. A JUCE
# whose header lacks the line stops the configure, so it is never built unpatched by accident.
set(VANTORELLI_VST3_COMMON "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h")
set(VANTORELLI_PATCHED_JUCE "${CMAKE_BINARY_DIR}/juce_patched")

if(NOT EXISTS "${VANTORELLI_VST3_COMMON}")
    message(FATAL_ERROR "JUCE's juce_VST3Common.h not found at ${VANTORELLI_VST3_COMMON}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VANTORELLI_VST3_COMMON}")

file(READ "${VANTORELLI_VST3_COMMON}" vst3_common)
set(vst3_copy_line "const auto mapping = map[busIndex];")
string(FIND "${vst3_common}" "${vst3_copy_line}" vst3_first)
string(FIND "${vst3_common}" "${vst3_copy_line}" vst3_last REVERSE)
if(vst3_first EQUAL -1 OR NOT vst3_first EQUAL vst3_last)
    message(FATAL_ERROR "juce_VST3Common.h: expected the line '${vst3_copy_line}' exactly once; "
                        "this JUCE needs its own look before the VST3 build")
endif()
string(REPLACE "${vst3_copy_line}" "const auto& mapping = map[busIndex];" vst3_common "${vst3_common}")

set(vst3_patched_header "${VANTORELLI_PATCHED_JUCE}/juce_audio_processors/format_types/juce_VST3Common.h")
file(MAKE_DIRECTORY "${VANTORELLI_PATCHED_JUCE}/juce_audio_processors/format_types")
file(WRITE "${CMAKE_BINARY_DIR}/juce_VST3Common.h.new" "${vst3_common}")
file(COPY_FILE "${CMAKE_BINARY_DIR}/juce_VST3Common.h.new" "${vst3_patched_header}" ONLY_IF_DIFFERENT)

target_include_directories(Vantorelli_VST3 BEFORE PRIVATE "${VANTORELLI_PATCHED_JUCE}")
