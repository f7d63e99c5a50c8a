# Factory presets, images and typefaces compiled into the plug-in. The order below is the order
# of the generated name tables, which the preset library relies on.
set(VANTORELLI_RESOURCE_FILES
    "resources/presets/808 & Bass Smasher.nvx"
    "resources/presets/808 Juice.nvx"
    "resources/presets/A Taste Of Diode.nvx"
    "resources/presets/A Taste Of Tube.nvx"
    "resources/presets/Default.nvx"
    "resources/presets/Dirty Sides.nvx"
    "resources/presets/Get That Loop Singing.nvx"
    "resources/presets/Kick Clip.nvx"
    "resources/presets/Master Push.nvx"
    "resources/presets/Mix Bus Centre Focus.nvx"
    "resources/presets/Sample Revitalised.nvx"
    "resources/presets/Smashed Rooms.nvx"
    "resources/presets/Snare Crack.nvx"
    "resources/presets/Subtle Tube Colour.nvx"
    "resources/presets/Tracking Drums.nvx"
    "resources/presets/Very Excited Bass.nvx"
    "resources/images/VANTORELLI GRID.png"
    "resources/images/VANTORELLI_SLIDER_BLUE.png"
    "resources/images/VANTORELLI_SLIDER_WHITE.png"
    "resources/images/VANTORELLI_BG.png"
    "resources/images/VANTORELLI_BG_MONO.png"
    "resources/images/VANTORELLI_KNOB_BLACK.png"
    "resources/images/vantorelli_KNOB_ORANGE.png"
    "resources/images/VANTORELLI_KNOB_RED.png"
    "resources/images/VANTORELLI_KNOB_WHITE.png"
    "resources/images/vantorelli_SLIDER.png"
    "resources/fonts/JostBlack.ttf"
    "resources/fonts/MontserratBold.ttf"
    "resources/fonts/MontserratLight.ttf"
    "resources/fonts/MontserratMedium.ttf")

list(TRANSFORM VANTORELLI_RESOURCE_FILES PREPEND "${PROJECT_SOURCE_DIR}/")

juce_add_binary_data(VantorelliResources
    HEADER_NAME EmbeddedResources.h
    NAMESPACE EmbeddedResources
    SOURCES ${VANTORELLI_RESOURCE_FILES})

set_target_properties(VantorelliResources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# JUCE's generator command depends only on the list of inputs it writes at configure time, so an
# edited preset, image or typeface would leave the compiled-in bytes stale. The files themselves
# become dependencies of the one command that writes every generated source (added to its first
# output, the first source JUCE gives the target).
get_target_property(vantorelli_resource_sources VantorelliResources SOURCES)
list(GET vantorelli_resource_sources 0 vantorelli_resource_first_output)
add_custom_command(OUTPUT "${vantorelli_resource_first_output}" APPEND
    DEPENDS ${VANTORELLI_RESOURCE_FILES})
