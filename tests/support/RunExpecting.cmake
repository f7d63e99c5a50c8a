# Runs a command and checks both its exit code and its output, which CTest alone cannot do at once
# (a pass pattern overrides the exit code). A sanitizer's report fails the run whatever the exit
# code, since AddressSanitizer's and UndefinedBehaviorSanitizer's is 1, a code the tools use too:
#   cmake -DEXPECT_EXIT=2 -DEXPECT_OUTPUT=regex -P RunExpecting.cmake -- command args...
set(command)
set(take OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(take)
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
        set(take ON)
    endif()
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT "${exit_code}" STREQUAL "${EXPECT_EXIT}")
    message(FATAL_ERROR "exit code ${exit_code}, expected ${EXPECT_EXIT}")
endif()
if(NOT out MATCHES "${EXPECT_OUTPUT}")
    message(FATAL_ERROR "output does not match '${EXPECT_OUTPUT}'")
endif()
if(out MATCHES "==[0-9]+==ERROR: [A-Za-z]+Sanitizer|WARNING: ThreadSanitizer|: runtime error: ")
    message(FATAL_ERROR "a sanitizer reported an error")
endif()
