#include "CNativeDialogs.h"

#include "PluginConfig.h"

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

std::optional<juce::File> CNativeDialogs::chooseFileToOpen(const juce::String& title, const juce::File& start,
                                                           const juce::String& patterns)
{
    juce::FileChooser chooser(title, start, patterns, true);
    if (!chooser.browseForFileToOpen())
        return std::nullopt;
    return chooser.getResult();
}

int CNativeDialogs::showMenu(const juce::PopupMenu& menu)
{
    juce::PopupMenu shown(menu);
    return shown.show();
}

void CNativeDialogs::showInformation(const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::InfoIcon, title, text, plugin::okButtonText);
}

void CNativeDialogs::openWebAddress(const juce::URL& address)
{
    address.launchInDefaultBrowser();
}
