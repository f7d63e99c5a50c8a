# JUCE configuration shared by every binary that compiles JUCE.
add_library(vantorelli_juce_config INTERFACE)
target_compile_definitions(vantorelli_juce_config INTERFACE
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0)
