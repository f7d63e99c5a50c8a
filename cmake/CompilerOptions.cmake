# Exact arithmetic: the DSP is checked against closed-form numbers, so the compiler may neither
# relax IEEE semantics nor fuse multiply-adds.
add_library(vantorelli_compile_options INTERFACE)
target_compile_options(vantorelli_compile_options INTERFACE
    -ffp-contract=off
    -fno-fast-math)

# Warnings apply to the project's own sources only, never to JUCE's.
add_library(vantorelli_warnings INTERFACE)
target_compile_options(vantorelli_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
