# Exact arithmetic: the DSP is checked against closed-form numbers, so the compiler may neither
# relax IEEE semantics nor fuse multiply-adds.
add_library(vantorelli_compile_options INTERFACE)
target_compile_options(vantorelli_compile_options INTERFACE
    -ffp-contract=off
    -fno-fast-math)

# Warnings for the targets that hold the project's sources. JUCE's module sources compile inside
# the same targets; g++ 12 misreads the stack iterator of JUCE 7's ListenerList as a dangling
# pointer, so that one check is left to other compilers.
add_library(vantorelli_warnings INTERFACE)
target_compile_options(vantorelli_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
