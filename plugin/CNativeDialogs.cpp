#include "CNativeDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool CNativeDialogs::canAsk()
{
    // Without a display the window system reports no screens, and no dialog could be answered.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::optional<juce::File> CNativeDialogs::chooseFolder(const juce::String& title, const juce::File& start)
{
    juce::FileChooser chooser(title, start, {}, true);
    if (!chooser.browseForDirectory())
        return std::nullopt;
    return chooser.getResult();
}

void CNativeDialogs::showMessage(const juce::String& title, const juce::String& text)
{
    juce::NativeMessageBox::showMessageBox(juce::MessageBoxIconType::NoIcon, title, text);
}

void CNativeDialogs::showWaitCursor(bool shown)
{
    if (shown)
        juce::MouseCursor::showWaitCursor();
    else
        juce::MouseCursor::hideWaitCursor();
}
