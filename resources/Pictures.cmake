# The three built-in pictures, compiled into the plug-in: VornelPictures.h declares
# VornelPictures::DefaultFace_png and the others with their sizes. The PNGs are drawn by
# vornel-facegen (tools/facegen) and committed, so the build never runs it.
juce_add_binary_data(vornel_pictures
    NAMESPACE VornelPictures
    HEADER_NAME VornelPictures.h
    SOURCES
        ${CMAKE_SOURCE_DIR}/resources/DefaultFace.png
        ${CMAKE_SOURCE_DIR}/resources/DefaultButton.png
        ${CMAKE_SOURCE_DIR}/resources/DefaultMeter.png)
set_target_properties(vornel_pictures PROPERTIES POSITION_INDEPENDENT_CODE ON)
