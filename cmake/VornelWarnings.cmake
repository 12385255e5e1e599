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

# JUCE's module sources are someone else's code too. Compiled into the plug-in and into the tools
# and tests that build JUCE, they would raise warnings that are not ours to mend (among them every
# deprecated name of the free VST 2.4 header): they compile without warnings, whatever flags their
# targets carry. Called once every directory of the build has been added.
function(vornel_quiet_juce_sources)
    if(NOT JUCE_MODULES_DIR)
        return()
    endif()
    file(GLOB juce_sources ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*/*.cpp)
    set(directories ${CMAKE_SOURCE_DIR})
    set(pending ${CMAKE_SOURCE_DIR})
    while(pending)
        list(POP_FRONT pending directory)
        get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${children})
        list(APPEND pending ${children})
    endwhile()
    set_property(SOURCE ${juce_sources} DIRECTORY ${directories} APPEND PROPERTY COMPILE_OPTIONS -w)
endfunction()
