# -DVANTORELLI_SANITIZE=address,undefined (or thread): every binary of the build is instrumented
# alike, the shared code with the JUCE it compiles, the VST3, the host library, the tests and the
# tools, so a report can come from any of them. Included before any target of the project exists;
# the options reach every target of every folder below.
set(VANTORELLI_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")

if(VANTORELLI_SANITIZE)
    string(REPLACE "," ";" vantorelli_sanitizers "${VANTORELLI_SANITIZE}")
    foreach(sanitizer IN LISTS vantorelli_sanitizers)
        if(NOT sanitizer MATCHES "^(address|undefined|thread)$")
            message(FATAL_ERROR "VANTORELLI_SANITIZE: '${sanitizer}' is not one of address, undefined, thread")
        endif()
    endforeach()
    if("thread" IN_LIST vantorelli_sanitizers AND "address" IN_LIST vantorelli_sanitizers)
        message(FATAL_ERROR "VANTORELLI_SANITIZE: thread and address cannot be combined")
    endif()

    # Frame pointers and line tables make the reports' stacks readable.
    set(vantorelli_sanitize_flags "-fsanitize=${VANTORELLI_SANITIZE}" -fno-omit-frame-pointer -g1)
    # Undefined behaviour stops the process, so a report fails its test instead of scrolling by.
    if("undefined" IN_LIST vantorelli_sanitizers)
        list(APPEND vantorelli_sanitize_flags -fno-sanitize-recover=undefined)
    endif()
    add_compile_options(${vantorelli_sanitize_flags})
    # Optimised at -O1 rather than JUCE's -O3 for Release: instrumented, JUCE's largest sources
    # take three times as long to compile at -O3, which bounds the whole build, and the tests run
    # about as fast. IEEE arithmetic is kept at every level, so the recorded render hashes hold.
    get_target_property(vantorelli_juce_config_flags juce_recommended_config_flags INTERFACE_COMPILE_OPTIONS)
    string(REPLACE "-O3" "-O1" vantorelli_juce_config_flags "${vantorelli_juce_config_flags}")
    set_target_properties(juce_recommended_config_flags PROPERTIES INTERFACE_COMPILE_OPTIONS "${vantorelli_juce_config_flags}")
    string(REPLACE "-O3" "-O1" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
    string(REPLACE "-O3" "-O1" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
    add_link_options("-fsanitize=${VANTORELLI_SANITIZE}")

    # The sanitizers' options for everything CTest starts: the tests, the tools it runs, and the
    # test executables it asks for their lists of tests. Options already in the environment come
    # last, so they win.
    set(vantorelli_environment_script "${CMAKE_BINARY_DIR}/SanitizerEnvironment.cmake")
    file(WRITE "${vantorelli_environment_script}" "")
    function(vantorelli_sanitizer_option variable value)
        file(APPEND "${vantorelli_environment_script}" "set(ENV{${variable}} \"${value}:\$ENV{${variable}}\")\n")
    endfunction()
    if("undefined" IN_LIST vantorelli_sanitizers)
        vantorelli_sanitizer_option(UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")
    endif()
    if("thread" IN_LIST vantorelli_sanitizers)
        vantorelli_sanitizer_option(TSAN_OPTIONS "halt_on_error=1:second_deadlock_stack=1")
    endif()
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${vantorelli_environment_script}")

endif()

# JUCE 7 copies an empty MemoryBlock with memcpy (nullptr, nullptr, 0), which UBSan's non-null check
# stops at (any empty clipboard, baseline or blob copy gets there). Harmless, and not ours to mend:
# that one check is left out of JUCE's core module wherever a folder's targets compile it (the
# mended source, cmake/JuceCorePatch.cmake).
function(vantorelli_sanitizer_juce_exceptions)
    if("undefined" IN_LIST vantorelli_sanitizers)
        set_source_files_properties("${VANTORELLI_JUCE_CORE_SOURCE}"
            PROPERTIES COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
    endif()
endfunction()
vantorelli_sanitizer_juce_exceptions()
