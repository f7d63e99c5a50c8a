# The plug-in's shared code: every source of the product compiled once, together with JUCE.
# The VST3 bundle, the tests, the benchmarks and the tools all link this one library.
juce_add_plugin(Vantorelli
    PLUGIN_NAME "VANTORELLI"
    PRODUCT_NAME "Vantorelli"
    COMPANY_NAME "Norvix"
    COMPANY_WEBSITE "https://norvix.audio"
    COMPANY_EMAIL "support@norvix.audio"
    BUNDLE_ID "audio.norvix.vantorelli"
    VERSION "1.5.4"
    PLUGIN_MANUFACTURER_CODE NRVX
    PLUGIN_CODE VNTR
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx Distortion
    AAX_IDENTIFIER "audio.norvix.vantorelli"
    AAX_CATEGORY 0x42
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS VST3)

file(GLOB_RECURSE VANTORELLI_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/common/*.cpp"
    "${PROJECT_SOURCE_DIR}/dsp/*.cpp"
    "${PROJECT_SOURCE_DIR}/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/ui/*.cpp"
    "${PROJECT_SOURCE_DIR}/editor/*.cpp"
    "${PROJECT_SOURCE_DIR}/platform/*.cpp")

target_sources(Vantorelli PRIVATE ${VANTORELLI_SOURCES})

# Consumers (tests, benchmarks, tools) include the project's headers as "dsp/...", "processor/..."
target_include_directories(Vantorelli PUBLIC "${PROJECT_SOURCE_DIR}")

target_link_libraries(Vantorelli
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
        vantorelli_warnings
    PUBLIC
        VantorelliResources
        vantorelli_compile_options
        vantorelli_system_libs
        vantorelli_juce_config
        juce::juce_recommended_config_flags)

# Everything that links the shared code sees JUCE's module headers too.
set_property(TARGET Vantorelli APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
    $<TARGET_PROPERTY:Vantorelli,INCLUDE_DIRECTORIES>)

# The fonts' licence (SIL OFL) asks that its text travels with the fonts: the bundle carries it
# in Contents/Resources.
file(GLOB VANTORELLI_FONT_LICENCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/fonts/OFL-*.txt")
set(VANTORELLI_BUNDLE_RESOURCES
    "$<TARGET_GENEX_EVAL:Vantorelli_VST3,$<TARGET_PROPERTY:Vantorelli_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>/Contents/Resources")
add_custom_command(TARGET Vantorelli_VST3 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${VANTORELLI_BUNDLE_RESOURCES}"
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different ${VANTORELLI_FONT_LICENCES} "${VANTORELLI_BUNDLE_RESOURCES}/"
    VERBATIM)

# The built bundle carries each licence text unchanged.
foreach(licence IN LISTS VANTORELLI_FONT_LICENCES)
    get_filename_component(licence_name "${licence}" NAME)
    add_test(NAME "Bundle.Carries.${licence_name}"
        COMMAND "${CMAKE_COMMAND}" -E compare_files "${licence}" "${VANTORELLI_BUNDLE_RESOURCES}/${licence_name}")
endforeach()
