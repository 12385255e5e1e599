// Fuzz target "layout": a player face built from an instrument's face picture and layout document,
// as the editor builds it after every load. The input's first four bytes give the size of the face
// picture (PNG, JPEG or GIF), which follows them; the rest is the layout. The layout's messages go
// to a recorder and the controls to no listener; the face is then painted, up to 1024 pixels
// square, as a window would show it.

#include "harness/FuzzInput.h"
#include "harness/FuzzTarget.h"
#include "harness/JuceFuzzEnvironment.h"

#include "face/CPlayerGUI.h"

#include <cstddef>
#include <cstdint>

namespace
{
constexpr int maxPaintedSize = 1024;

class SilentMessageBox : public LayoutMessageBox
{
public:
    void show(const juce::String&, const juce::String&) override { ++shown; }

    int shown = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startJuceWithoutDisplay();
    static MInstrument instrument;

    FuzzInput in(data, size);
    const auto picture = in.sizedRun();
    instrument.faceImage.assign(picture.begin(), picture.end());
    instrument.faceImageSize = static_cast<int32_t>(picture.size());
    instrument.layoutXml = FuzzInput::text(in.rest());

    SilentMessageBox messageBox;
    CPlayerGUI face(instrument, nullptr, messageBox);
    face.loadLayout();
    const auto painted = face.getLocalBounds().getIntersection({0, 0, maxPaintedSize, maxPaintedSize});
    if (!painted.isEmpty())
        face.createComponentSnapshot(painted);
    face.clearLayout();
    return 0;
}
