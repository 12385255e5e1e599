// vornel-drag-source: a small window that drags a file out of itself, as a file manager does, for
// the Standalone session to drop that file on the player with synthetic mouse input.
//
//   vornel-drag-source FILE
//
// Dragging the mouse inside the window starts an external drag of FILE; the program ends when the
// drag has ended.

#include "face/XErrorHandler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
class DragSource : public juce::Component
{
public:
    explicit DragSource(const juce::File& fileToDrag) : file(fileToDrag)
    {
        setName("Vornel drag source");
        setBounds(900, 700, 240, 120);
        addToDesktop(0);
        setVisible(true);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkslategrey);
        g.setColour(juce::Colours::white);
        g.drawFittedText(file.getFileName(), getLocalBounds().reduced(8), juce::Justification::centred, 2);
    }

    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (dragging || e.getDistanceFromDragStart() < 4)
            return;
        dragging = true;
        juce::DragAndDropContainer::performExternalDragDropOfFiles(
            {file.getFullPathName()}, false, this,
            [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    }

private:
    juce::File file;
    bool dragging = false;
};

class Quitter : public juce::Timer
{
public:
    void timerCallback() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vornel-drag-source FILE\n");
        return 2;
    }
    // X errors are JUCE's to handle: without a window manager some of its requests fail.
    installXErrorHandler();
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    {
        DragSource source(file);
        // Nobody drags within a minute: the session has failed and gone.
        Quitter quitter;
        quitter.startTimer(60000);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }
    return 0;
}
