// vornel-faceview: shows an instrument's player face in a window of its own, with the plug-in's
// look, so that the face can be seen (and captured) as a user sees it before the editor exists.
//
//   vornel-faceview [--scale S] [--seconds N] [INSTRUMENT.vrq]
//
// Without an instrument it shows the built-in face. --scale sets JUCE's global scale factor;
// --seconds closes the window after N seconds.

#include "face/CLookAndFeel.h"
#include "face/CPlayerGUI.h"
#include "files/InstrumentFile.h"
#include "resources/DefaultLayout.h"

#include "XErrorHandler.h"

#include <cstdio>

namespace
{
class FaceWindow : public juce::DocumentWindow
{
public:
    explicit FaceWindow(MInstrument& instrument)
        : juce::DocumentWindow("Vornel face", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        auto* face = new CPlayerGUI(instrument, nullptr);
        face->loadLayout();
        for (auto* label : face->labels)
            if (static_cast<int>(label->getProperties()["2"]) == 1)
                label->setText(juce::String::fromUTF8(instrument.name.c_str()), juce::dontSendNotification);
        setUsingNativeTitleBar(true);
        setContentOwned(face, true);
        setTopLeftPosition(20, 20);
        setVisible(true);
    }

    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

class Quitter : public juce::Timer
{
public:
    void timerCallback() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    int seconds = 0;
    juce::String instrumentPath;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--scale" && i + 1 < argc)
            scale = juce::String(argv[++i]).getDoubleValue();
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = juce::String(argv[++i]).getIntValue();
        else
            instrumentPath = arg;
    }

    installXErrorHandler();
    const juce::ScopedJuceInitialiser_GUI juce;
    CLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
    if (scale > 0.0)
        juce::Desktop::getInstance().setGlobalScaleFactor(static_cast<float>(scale));

    MInstrument instrument(resources::defaultLayoutXml);
    instrument.name = "Vornel";
    if (instrumentPath.isNotEmpty() && !loadInstrumentFile(instrument, instrumentPath.toStdString()))
    {
        std::fprintf(stderr, "vornel-faceview: cannot load %s\n", instrumentPath.toRawUTF8());
        return 1;
    }
    {
        FaceWindow window(instrument);
        Quitter quitter;
        if (seconds > 0)
            quitter.startTimer(seconds * 1000);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    return 0;
}
