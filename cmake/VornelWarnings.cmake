# Warning flags for the project's own code. JUCE's sources compiled into the plug-in keep JUCE's
# own settings; VORNEL_WERROR (on in CI) turns the project's warnings into errors.

set(VORNEL_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)

if(VORNEL_WERROR)
    list(APPEND VORNEL_WARNING_FLAGS -Werror)
endif()

function(vornel_target_warnings target)
    target_compile_options(${target} PRIVATE ${VORNEL_WARNING_FLAGS})
endfunction()

# For targets that also compile JUCE's module sources: only the listed files get the warnings.
function(vornel_source_warnings)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${VORNEL_WARNING_FLAGS}")
endfunction()
