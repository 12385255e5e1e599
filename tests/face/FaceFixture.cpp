/*
 * Helpers for the face tests: each builds a synthetic input for the face, such as a mouse event on
 * a control, PNG bytes of one colour, an image element holding those bytes, or a layout wrapped in
 * a Player root. FaceTest::build writes the layout text and picture bytes into the instrument. It
 * then makes a new CPlayerGUI wired to the recording editor and message box, and loads the layout
 * at once, so each test reads results only after build returns.
 */
#include "FaceFixture.h"

juce::MouseEvent mouseAt(juce::Component& control, juce::Point<float> point, bool buttonDown)
{
    const juce::Time now = juce::Time::getCurrentTime();
    // Only the left button is reported held, and only when buttonDown is set; otherwise no
    // modifiers are set.
    const juce::ModifierKeys mods(buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
    // The control is both the event and the originating component, and the mouse-down time and
    // position equal the event's, so listeners see a fresh single click at that point.
    return juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), point, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &control, &control, now, point, now, 1, buttonDown);
}

juce::MemoryBlock pngBytes(int w, int h, juce::Colour colour)
{
    juce::Image picture(juce::Image::ARGB, w, h, true);
    // Filling the whole bounds with one colour gives every pixel the same value, so tests can
    // compare pictures by size alone.
    picture.clear(picture.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(picture, out);
    return out.getMemoryBlock();
}

std::string imageElement(const std::string& id, int w, int h, juce::Colour colour)
{
    // JUCE's encoding carries its byte count before a dot, e.g. "<1>" followed by the count and
    // characters, then "</1>", which is the form the layout's image reader expects.
    return "<" + id + ">" + pngBytes(w, h, colour).toBase64Encoding().toStdString() + "</" + id + ">";
}

std::string playerLayout(const std::string& body, int width, int height)
{
    return "<Player width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">" +
           body + "</Player>";
}

CPlayerGUI& FaceTest::build(const std::string& layout, const juce::MemoryBlock& facePicture)
{
    instrument.layoutXml = layout;
    const auto* bytes = static_cast<const uint8_t*>(facePicture.getData());
    // An empty picture leaves faceImage empty and faceImageSize 0, which the face treats as having
    // no face picture.
    instrument.faceImage.assign(bytes, bytes + facePicture.getSize());
    instrument.faceImageSize = static_cast<int32_t>(facePicture.getSize());
    // Replacing playerFace destroys the face from any earlier build, so references returned by an
    // earlier call must not be used after this one.
    playerFace = std::make_unique<CPlayerGUI>(instrument, &editor, messageBox);
    playerFace->loadLayout();
    return *playerFace;
}
