# Warning flags for the project's own code. JUCE's sources compiled into the plug-in keep JUCE's
# own settings; VORNEL_WERROR (on in CI) turns the project's warnings into errors.

set(VORNEL_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wcast-align -Wformat=2 -Wimplicit-fallthrough)

if(VORNEL_WERROR)
    list(APPEND VORNEL_WARNING_FLAGS -Werror)
endif()

# JUCE's headers are someone else's code: read as system headers, they raise no warnings in ours.
function(vornel_warning_flags out_var)
    set(flags ${VORNEL_WARNING_FLAGS})
    if(JUCE_MODULES_DIR)
        list(APPEND flags "-isystem${JUCE_MODULES_DIR}")
    endif()
    set(${out_var} ${flags} PARENT_SCOPE)
endfunction()

function(vornel_target_warnings target)
    vornel_warning_flags(flags)
    target_compile_options(${target} PRIVATE ${flags})
endfunction()

# For targets that also compile JUCE's module sources: only the listed files get the warnings.
function(vornel_source_warnings)
    vornel_warning_flags(flags)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${flags}")
endfunction()
