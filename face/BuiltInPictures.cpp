/*
 * Each call decodes its picture afresh from the bytes and size held in VornelPictures, letting
 * JUCE detect the format; bytes JUCE cannot decode give an invalid image.
 */
#include "BuiltInPictures.h"

#include "VornelPictures.h"

namespace face
{
juce::Image defaultFaceImage()
{
    return juce::ImageFileFormat::loadFrom(VornelPictures::DefaultFace_png,
                                           VornelPictures::DefaultFace_pngSize);
}

juce::Image defaultButtonImage()
{
    return juce::ImageFileFormat::loadFrom(VornelPictures::DefaultButton_png,
                                           VornelPictures::DefaultButton_pngSize);
}

juce::Image defaultMeterImage()
{
    return juce::ImageFileFormat::loadFrom(VornelPictures::DefaultMeter_png,
                                           VornelPictures::DefaultMeter_pngSize);
}
} // namespace face
