// The editor's instrument list as it shows on a screen, in the plug-in's look: the menu the editor
// builds is put up beside a label and captured for the snapshots, at scale 1 and 2.

#include "WindowTests.h"

#include "EditorHarness.h"

#include "editor/EditorConfig.h"

namespace
{
juce::Component* shownMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* shown = desktop.getComponent(i); shown != nullptr && shown->getName() == "menu")
            return shown;
    return nullptr;
}

void save(const juce::Image& picture, const char* name)
{
    const juce::File folder(VORNEL_FACE_SNAPSHOTS);
    folder.createDirectory();
    const juce::File file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(picture, out)) << name;
}

// Rows inside the menu's 1-pixel frame, from the bottom up, until one holds text (a pixel far from
// the menu's background): how far the last item's text lies from the frame.
int blankRowsAtTheBottom(const juce::Image& picture, juce::Colour background)
{
    for (int y = picture.getHeight() - 2; y >= 0; --y)
        for (int x = 2; x < picture.getWidth() - 2; ++x)
            if (std::abs(picture.getPixelAt(x, y).getBrightness() - background.getBrightness()) > 0.4f)
                return picture.getHeight() - 2 - y;
    return picture.getHeight() - 1;
}

class MenuOnScreen : public EditorTest
{
};
} // namespace

TEST_F(MenuOnScreen, TheInstrumentListShowsItsInstrumentsAndOpenInstrumentLast)
{
    ASSERT_TRUE(windowTestsHaveDisplay()) << noDisplayMessage;

    writeInstrument("Alpha.vrq", "Alpha Strings", 1);
    writeInstrument("Beta.vrq", "Beta Keys", 1);
    makeProcessor();
    openEditor();
    editor->showInstrumentMenu();
    ASSERT_EQ(script->menus.size(), 1u);
    juce::PopupMenu menu = script->menus[0];
    const std::vector<MenuLine> lines = linesOf(menu);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, juce::String(editor::openInstrumentItem));

    // JUCE closes menus of a program that is not in front: the anchor's window takes the focus.
    juce::Component anchor;
    anchor.setBounds(100, 100, 200, 20);
    anchor.setWantsKeyboardFocus(true);
    anchor.addToDesktop(0);
    anchor.setVisible(true);
    anchor.toFront(true);
    anchor.grabKeyboardFocus();
    pump(100);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&anchor));
    juce::Component::SafePointer<juce::Component> shown;
    for (int i = 0; i < 100 && shown == nullptr; ++i)
    {
        pump(20);
        shown = shownMenuWindow();
    }
    ASSERT_NE(shown, nullptr) << "the menu did not open";
    pump(300);
    ASSERT_NE(shown, nullptr) << "the menu closed by itself";

    const juce::Image picture = shown->createComponentSnapshot(shown->getLocalBounds());
    save(picture, "instrument-list.png");
    save(shown->createComponentSnapshot(shown->getLocalBounds(), true, 2.0f), "instrument-list@2x.png");

    // The last item is drawn whole inside the window, at about the margin JUCE leaves below it.
    const juce::Colour background = shown->findColour(juce::PopupMenu::backgroundColourId);
    const int blank = blankRowsAtTheBottom(picture, background);
    EXPECT_GT(blank, 1) << "the last item touches the menu's bottom edge";
    EXPECT_LT(blank, 16) << "no text near the menu's bottom: the last item is missing";

    juce::PopupMenu::dismissAllActiveMenus();
    pump(100);
    anchor.removeFromDesktop();
}
