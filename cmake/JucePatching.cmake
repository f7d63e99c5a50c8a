# What the project's mends of Debian's JUCE share (cmake/JuceCorePatch.cmake, cmake/JuceVst3Patch.cmake):
# the overlay folder in the build tree that holds the mended copies, and the helpers that read
# JUCE's files, mend them and write the copies.
include_guard(GLOBAL)

set(VANTORELLI_PATCHED_JUCE "${CMAKE_BINARY_DIR}/juce_patched")

# Replaces `expected` in the text held by `text_var` with `replacement`; stops the configure unless
# `expected` occurs exactly once.
function(vantorelli_mend text_var file_name what expected replacement)
    string(FIND "${${text_var}}" "${expected}" first)
    string(FIND "${${text_var}}" "${expected}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "${file_name}: expected the text for '${what}' exactly once; "
                            "this JUCE needs its own look before it is built mended")
    endif()
    string(REPLACE "${expected}" "${replacement}" mended "${${text_var}}")
    set(${text_var} "${mended}" PARENT_SCOPE)
endfunction()

# Reads a JUCE file with plain line ends, so that the expected texts of the mends match it.
function(vantorelli_read_juce_file path out_var)
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "JUCE's ${path} not found")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    file(READ "${path}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes a mended file into the overlay, touching it only when its text changed.
function(vantorelli_write_overlay_file relative_path text)
    set(target_file "${VANTORELLI_PATCHED_JUCE}/${relative_path}")
    get_filename_component(target_folder "${target_file}" DIRECTORY)
    get_filename_component(file_name "${target_file}" NAME)
    file(MAKE_DIRECTORY "${target_folder}")
    file(WRITE "${CMAKE_BINARY_DIR}/${file_name}.new" "${text}")
    file(COPY_FILE "${CMAKE_BINARY_DIR}/${file_name}.new" "${target_file}" ONLY_IF_DIFFERENT)
endfunction()

# Makes JUCE's module target `target` compile `mended` in place of JUCE's `original`; stops the
# configure when the target does not compile `original`.
function(vantorelli_compile_mended_source target original mended)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${original}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "JUCE's ${target} target does not compile ${original}; "
                            "this JUCE needs its own look before it is built mended")
    endif()
    list(REMOVE_AT sources ${index})
    list(APPEND sources "${mended}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()
