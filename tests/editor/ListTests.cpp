// The instrument and group lists: what the menus hold, what a choice does, and which face labels
// open them.

#include "EditorHarness.h"

#include "engine/MGroup.h"

namespace
{
// A header line differs from an item in two ways: its third field is true and its id is 0.
MenuLine header(const char* text)
{
    return {text, 0, true, false, true};
}

// An ordinary menu line with the given id. Only its fourth field, the tick, varies.
MenuLine item(const juce::String& text, int id, bool ticked = false)
{
    return {text, id, false, ticked, true};
}

// The line a menu records for a separator: empty text, id 0, and the third field false.
MenuLine separator()
{
    return {{}, 0, false, false, true};
}

// A face with the two list labels and a label of the active groups' names.
const char* listLabels = R"(<Label 2="1"/><Label 2="2"/><Label 2="3"/>)";
} // namespace

// Three one-group instruments are written to the library, and Beta is loaded before the editor
// opens. So the instrument menu has something to tick, and ids follow library positions.
class InstrumentListTest : public EditorTest
{
protected:
    void SetUp() override
    {
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            writeInstrument(std::string(name) + ".vrq", name, 1);
        makeProcessor();
        load("Beta");
        openEditor();
    }

    // Library position of a name, or -1 if the name is absent. Menu ids are this plus one, which
    // leaves answer 0 for a dismissed menu.
    int index(const juce::String& name) const { return processor->libraryNames.indexOf(name); }
};

// With Alpha, Beta and Gamma, the menu reads: header, ids 1 to 3 with Beta ticked, a separator,
// then Open Instrument... with id 4, which is the library size plus one.
TEST_F(InstrumentListTest, ShowsTheHeaderEveryInstrumentWithTheLoadedOneTickedAndOpenInstrumentLast)
{
    editor->showInstrumentMenu();
    ASSERT_EQ(script->menus.size(), 1u);
    std::vector<MenuLine> expected{header("Instrument List")};
    for (int i = 0; i < processor->libraryNames.size(); ++i)
        expected.push_back(item(processor->libraryNames[i], i + 1, processor->libraryNames[i] == "Beta"));
    expected.push_back(separator());
    expected.push_back(item("Open Instrument...", processor->libraryNames.size() + 1));
    EXPECT_EQ(linesOf(script->menus[0]), expected);
}

// The first chooser starts in the folder that holds the library, and loads Elsewhere/Delta.vrq.
// The second starts in Elsewhere, which was remembered from that file. No file answer is queued
// for the second, so the chooser comes back empty and nothing loads.
TEST_F(InstrumentListTest, OpenInstrumentOpensTheChooserInTheRememberedFolderAndLoadsTheFile)
{
    // The instrument-name label opens this list at the first click, so a mouse reaches files
    // outside the library through its last item.
    const int openItem = processor->libraryNames.size() + 1;
    // The chooser's starting folder while nothing is remembered: the parent of the library folder.
    const juce::File pluginFolder = juce::File(files.libraryFolder()).getParentDirectory();
    const juce::File elsewhere(files.writeInstrument("Elsewhere/Delta.vrq", "Delta", {{"a.wav"}}));

    script->menuAnswers.push_back(openItem);
    script->fileAnswers.push_back(elsewhere);
    editor->showInstrumentMenu();
    ASSERT_EQ(script->fileQuestions.size(), 1u);
    EXPECT_EQ(script->fileQuestions[0].title, "Open Instrument");
    EXPECT_EQ(script->fileQuestions[0].start, pluginFolder) << "nothing remembered yet";
    EXPECT_EQ(script->fileQuestions[0].patterns, "*.vrq;*.sfz");
    // The overlay is already up before the load thread finishes. finishLoads waits for it and
    // fails the test if it does not end.
    EXPECT_TRUE(editor->getLoadingOverlay().isVisible());
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, "Delta");

    script->menuAnswers.push_back(openItem);
    editor->showInstrumentMenu();
    ASSERT_EQ(script->fileQuestions.size(), 2u);
    EXPECT_EQ(script->fileQuestions[1].start, elsewhere.getParentDirectory());
    EXPECT_FALSE(processor->loadInProgress) << "cancelled: nothing loads";
    EXPECT_EQ(processor->instrument.name, "Delta");
}

// Three drops are refused: a text file, two instrument files at once, and a folder. The editor
// still shows interest in each drag, so that it can explain the refusal. The refusal appears only
// after pump, never from inside filesDropped. Three drops are accepted: a lower-case .vrq, an
// upper-case .VRQ and an .sfz. After them, the remembered folder is the one the dropped files lie
// in.
TEST_F(InstrumentListTest, ADroppedInstrumentFileLoadsAsFromTheChooserAndAnythingElseIsRefused)
{
    const juce::File delta(files.writeInstrument("Elsewhere/Delta.vrq", "Delta", {{"a.wav"}}));
    const juce::File shouting(files.writeInstrument("Elsewhere/Loud.VRQ", "Loud", {{"a.wav"}}));
    files.writeWav("Elsewhere/e.wav");
    const juce::File sfz(files.path("Elsewhere/Epsilon.sfz"));
    ASSERT_TRUE(sfz.replaceWithText("<region> sample=e.wav\n"));
    const juce::File notes = delta.getSiblingFile("notes.txt");
    ASSERT_TRUE(notes.replaceWithText("not an instrument"));
    // The one message expected for every refused drop, word for word.
    const juce::String refused = "Vornel: Drop one instrument file (*.vrq;*.sfz) to open it.";

    const std::vector<juce::StringArray> refusedDrops{{notes.getFullPathName()},
                                                      {delta.getFullPathName(), shouting.getFullPathName()},
                                                      {delta.getParentDirectory().getFullPathName()}};
    for (const juce::StringArray& dropped : refusedDrops)
    {
        // Cleared each round, so the comparison below counts only this drop's message.
        script->messages.clear();
        EXPECT_TRUE(editor->isInterestedInFileDrag(dropped)) << "taken, to say why it is refused";
        editor->filesDropped(dropped, 20, 20);
        EXPECT_FALSE(processor->loadInProgress) << dropped.joinIntoString(" ");
        EXPECT_TRUE(script->messages.isEmpty()) << "not from inside the drop";
        // Runs the messages posted by the drop; the refusal is shown from there.
        pump();
        EXPECT_EQ(script->messages, juce::StringArray(refused)) << dropped.joinIntoString(" ");
    }
    EXPECT_EQ(processor->instrument.name, "Beta");

    for (const juce::File& file : {delta, shouting, sfz})
    {
        editor->filesDropped({file.getFullPathName()}, 20, 20);
        // Accepted at once; the loading thread may already have read a small file by now.
        EXPECT_EQ(processor->getCurrentInstrumentPath(), file.getFullPathName());
        EXPECT_TRUE(editor->getLoadingOverlay().isVisible()) << "behind the busy overlay";
        ASSERT_TRUE(finishLoads(*processor));
        EXPECT_EQ(processor->getCurrentInstrumentPath(), file.getFullPathName());
        EXPECT_TRUE(processor->lastLoadSucceeded) << file.getFileName();
    }
    EXPECT_EQ(processor->instrument.name, "Epsilon");
    EXPECT_EQ(processor->settings->getValue("load instrument"), delta.getParentDirectory().getFullPathName())
        << "the next Open Instrument starts where the dropped file lies";
}

// The face has four labels: instrument list, group list, active group names, and one marked
// "plain". Only the first two must carry the opensMenu property and the pointing-hand cursor.
TEST_F(InstrumentListTest, TheInstrumentAndGroupNameLabelsShowThatTheyOpenAList)
{
    CPlayerGUI& shown = showLayout(std::string(listLabels) + R"(<Label 8="plain"/>)");
    for (int i = 0; i < shown.labels.size(); ++i)
    {
        const bool opensList = i < 2;
        juce::Label& label = *shown.labels[i];
        EXPECT_EQ(static_cast<bool>(label.getProperties()["opensMenu"]), opensList) << "label " << i;
        EXPECT_EQ(label.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::PointingHandCursor),
                  opensList)
            << "label " << i;
    }
}

// Gamma's id is its index plus one, here 3. The processor's index switches at once. The overlay
// covers the whole editor until finishLoads, and is hidden afterwards.
TEST_F(InstrumentListTest, ChoosingAnotherInstrumentLoadsItBehindTheBusyOverlay)
{
    script->menuAnswers.push_back(index("Gamma") + 1);
    editor->showInstrumentMenu();
    // Accepted at once; the loading thread may already have read the small file by now.
    EXPECT_EQ(processor->getCurrentInstrumentIndex(), index("Gamma"));
    EXPECT_TRUE(editor->getLoadingOverlay().isVisible());
    EXPECT_EQ(editor->getLoadingOverlay().getBounds(), editor->getLocalBounds());

    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, "Gamma");
    EXPECT_FALSE(editor->getLoadingOverlay().isVisible());
}

// Id 2 picks Beta, which is already loaded, and answer 0 is a dismissed menu. Neither may start a
// load or show the overlay.
TEST_F(InstrumentListTest, ChoosingTheLoadedInstrumentOrNothingLoadsNothing)
{
    for (const int answer : {index("Beta") + 1, 0})
    {
        script->menuAnswers.push_back(answer);
        editor->showInstrumentMenu();
        EXPECT_FALSE(processor->loadInProgress) << answer;
        EXPECT_FALSE(editor->getLoadingOverlay().isVisible()) << answer;
    }
    EXPECT_EQ(processor->instrument.name, "Beta");
}

// The path load gives index -1, so no library line matches. at(0) throws if no menu was shown at
// all.
TEST_F(InstrumentListTest, NoItemIsTickedForAnInstrumentOpenedFromOutsideTheLibrary)
{
    const std::string outside = files.writeInstrument("Elsewhere/Delta.vrq", "Delta", {{"a.wav"}});
    processor->requestInstrumentLoad(-1, juce::String(outside), false, true);
    editor->showInstrumentMenu();
    for (const MenuLine& line : linesOf(script->menus.at(0)))
        EXPECT_FALSE(line.ticked) << line.text;
}

// Five labels are clicked one by one. Only the instrument-list label and the group-list label may
// open a menu, each with its own header. The group-names label, the bare label, and the label
// whose target text is not a plain number open none.
TEST_F(InstrumentListTest, ClickingTheInstrumentNameOrGroupNameLabelOpensItsListAndNoOtherLabelDoes)
{
    CPlayerGUI& shown = showLayout(std::string(listLabels) + R"(<Label/><Label 2="-1http://x"/>)");
    const std::vector<const char*> expectedHeaders{"Instrument List", "Group List", nullptr, nullptr,
                                                   nullptr};
    for (int i = 0; i < shown.labels.size(); ++i)
    {
        script->menus.clear();
        editor->mouseDown(mouseEventOn(*shown.labels[i]));
        // A null header marks a label that must open no menu at all.
        if (expectedHeaders[static_cast<size_t>(i)] == nullptr)
        {
            EXPECT_TRUE(script->menus.empty()) << "label " << i;
            continue;
        }
        ASSERT_EQ(script->menus.size(), 1u) << "label " << i;
        EXPECT_EQ(linesOf(script->menus[0]).at(0), header(expectedHeaders[static_cast<size_t>(i)]));
    }
}

// Each row is painted into a 200×20 picture. The background is sampled at the far right pixel
// (199, 0), where no text reaches. The text colour is searched for in columns 2 to 59. Row 0 is
// white, row 1 is light blue, and the selected row 2 is blue with white text.
TEST_F(InstrumentListTest, TheProcessorsListRowsAreWhiteAndLightBlueAndTheSelectedRowBlueWithWhiteText)
{
    struct Row
    {
        int row;
        bool selected;
        juce::Colour background;
        juce::Colour text;
    };
    const std::vector<Row> rows{{0, false, juce::Colours::white, juce::Colours::black},
                                {1, false, juce::Colour(237, 243, 254), juce::Colours::black},
                                {2, true, juce::Colour(56, 117, 215), juce::Colours::white}};
    for (const Row& row : rows)
    {
        juce::Image picture(juce::Image::RGB, 200, 20, true);
        juce::Graphics g(picture);
        processor->paintListBoxItem(row.row, g, 200, 20, row.selected);
        EXPECT_EQ(picture.getPixelAt(199, 0), row.background) << row.row;
        // The name's text, left-aligned after a 2-pixel margin, is drawn in the text colour.
        bool textSeen = false;
        for (int x = 2; x < 60 && !textSeen; ++x)
            for (int y = 0; y < 20 && !textSeen; ++y)
                textSeen = picture.getPixelAt(x, y) == row.text;
        EXPECT_TRUE(textSeen) << row.row;
    }
}

// One instrument with three groups is loaded and the editor opened, without a face. Each test
// shows one itself if it needs labels.
class GroupListTest : public EditorTest
{
protected:
    void SetUp() override
    {
        writeInstrument("Three.vrq", "Three", 3);
        makeProcessor();
        openEditor();
    }

    // The groups active right now, as the processor copies them out.
    std::vector<MGroup*> active() { return processor->copyActiveGroups(); }
};

// With group index 1 current, "Group 2" is ticked. Ids and displayed numbers both start at 1.
TEST_F(GroupListTest, ShowsTheHeaderAndEveryGroupWithTheCurrentOneTicked)
{
    processor->instrument.currentGroup = &group(1);
    editor->showGroupMenu();
    ASSERT_EQ(script->menus.size(), 1u);
    EXPECT_EQ(linesOf(script->menus[0]),
              (std::vector<MenuLine>{header("Group List"), item("Group 1", 1), item("Group 2", 2, true),
                                     item("Group 3", 3)}));
}

// Groups 0 and 2 start active and group 0 is current. Answer 2 must leave group index 1 as both
// the only active group and the current one. With one active group, the names label reads that
// name followed by a space.
TEST_F(GroupListTest, ChoosingAGroupMakesItTheOnlyActiveAndTheCurrentGroupAndTheLabelsFollow)
{
    CPlayerGUI& shown = showLayout(listLabels);
    MInstrument& instrument = processor->instrument;
    for (MGroup* g : active())
        instrument.deactivateGroup(g);
    instrument.activateGroup(&group(0));
    instrument.activateGroup(&group(2));
    instrument.currentGroup = &group(0);

    script->menuAnswers.push_back(2);
    editor->showGroupMenu();
    EXPECT_EQ(active(), std::vector<MGroup*>{&group(1)});
    EXPECT_EQ(instrument.currentGroup, &group(1));

    // The labels are refreshed from the timer, not at the choice. pump then lets queued messages
    // run before the texts are read.
    editor->timerCallback();
    pump();
    EXPECT_EQ(shown.labels[1]->getText(), "Group 2");
    EXPECT_EQ(shown.labels[2]->getText(), "Group 2 ");
}

// With no answer queued, the menu is dismissed. selectGroup then gets -1, 3 (one past the last of
// three) and 100, and every one must leave the active set and the current group as they were.
TEST_F(GroupListTest, AMenuDismissedOrAnIndexOutsideTheGroupsChangesNothing)
{
    processor->instrument.currentGroup = &group(0);
    const std::vector<MGroup*> before = active();
    editor->showGroupMenu();
    for (const int index : {-1, 3, 100})
        editor->selectGroup(index);
    EXPECT_EQ(active(), before);
    EXPECT_EQ(processor->instrument.currentGroup, &group(0));
}

// whileMenuIsOpen swaps in another three-group instrument while the menu is up. The answer 3
// belongs to the old menu, so it must not touch the new instrument. The new instrument keeps group
// 0 active and current, as its load left it.
TEST_F(GroupListTest, AGroupChosenFromTheMenuOfAnInstrumentReplacedMeanwhileIsNotApplied)
{
    const std::string other = writeInstrument("Other.vrq", "Other", 3);
    script->whileMenuIsOpen = [&] { processor->requestInstrumentLoad(-1, juce::String(other), false, true); };
    script->menuAnswers.push_back(3);
    editor->showGroupMenu();
    ASSERT_EQ(processor->instrument.name, "Other");
    EXPECT_EQ(active(), std::vector<MGroup*>{&group(0)}) << "as the load left them";
    EXPECT_EQ(processor->instrument.currentGroup, &group(0));
}

// deleteGroups leaves the instrument empty, so the menu holds the header alone.
TEST_F(GroupListTest, AnInstrumentWithoutGroupsListsOnlyTheHeader)
{
    processor->instrument.deleteGroups();
    editor->showGroupMenu();
    EXPECT_EQ(linesOf(script->menus.at(0)), std::vector<MenuLine>{header("Group List")});
}
