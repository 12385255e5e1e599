/*
 * Implements the desktop dialogs with JUCE's choosers, alert windows, popup menus, mouse cursor
 * and URL launcher. askForFolder launches its chooser without waiting, and the chooser lives
 * inside the returned question, so the caller's ownership of that question decides how long the
 * answer can still come. showMessage keeps each box in the shared openMessages list until the user
 * closes it, so destroying these dialogs deletes the boxes still showing. The remaining calls wait
 * for the user before returning.
 */
#include "CNativeDialogs.h"

#include "PluginConfig.h"

namespace
{
// A folder chooser open on the screen; deleting the chooser closes it without calling back.
class OpenFolderChooser : public CQuestion
{
public:
    OpenFolderChooser(const juce::String& title, const juce::File& start) : chooser(title, start, {}, true) {}

    juce::FileChooser chooser;
};
} // namespace

CNativeDialogs::CNativeDialogs() : openMessages(std::make_shared<OpenMessages>()) {}

CNativeDialogs::~CNativeDialogs() = default;

bool CNativeDialogs::canAsk()
{
    // Without a display the window system reports no screens, and no dialog could be answered.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

std::unique_ptr<CQuestion> CNativeDialogs::askForFolder(const juce::String& title, const juce::File& start,
                                                        FolderAnswer answered)
{
    auto question = std::make_unique<OpenFolderChooser>(title, start);
    // The callback takes answered by move, so the question owns the only copy of it.
    question->chooser.launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
        [answered = std::move(answered)](const juce::FileChooser& chooser)
        {
            const juce::File folder = chooser.getResult();
            // A cancelled chooser yields the default File, which is passed on as nothing; any
            // picked folder is passed as it is.
            answered(folder == juce::File() ? std::nullopt : std::optional<juce::File>(folder));
        });
    return question;
}

void CNativeDialogs::showMessage(const juce::String& title, const juce::String& text)
{
    auto box = std::make_unique<juce::AlertWindow>(title, text, juce::MessageBoxIconType::NoIcon);
    box->addButton(plugin::okButtonText, 1, juce::KeyPress(juce::KeyPress::returnKey));
    juce::AlertWindow* shown = box.get();
    // The list is the box's only owner; shown stays a plain pointer, used to find the box again
    // when it closes.
    openMessages->boxes.push_back(std::move(box));

    const std::weak_ptr<OpenMessages> open = openMessages;
    // The last argument keeps the modal manager from deleting the box, so the erase in the
    // callback is its single deletion.
    shown->enterModalState(true,
                           juce::ModalCallbackFunction::create(
                               [open, shown](int)
                               {
                                   // Closed by the user: the box goes now. Deleted with these
                                   // dialogs: there is nothing left to do.
                                   if (auto messages = open.lock())
                                       std::erase_if(messages->boxes, [shown](const auto& owned)
                                                     { return owned.get() == shown; });
                               }),
                           false);
    shown->toFront(true);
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
    // A false result means the user cancelled, which is answered with nothing.
    if (!chooser.browseForFileToOpen())
        return std::nullopt;
    return chooser.getResult();
}

int CNativeDialogs::showMenu(const juce::PopupMenu& menu)
{
    // The menu arrives const, so it is shown through a local copy.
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
