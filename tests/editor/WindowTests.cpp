// The editor's window: an empty library, the face and its size, the busy overlay, the file
// chooser of the instrument-name label, the information box, notes from the on-screen keyboard
// and from the host, the meters, messages left when the window closes, what the host is told,
// and opening and closing the window many times.

#include "EditorHarness.h"

#include <malloc.h>

#include <filesystem>
#include <thread>

namespace
{
// A face with a keyboard, note buttons for notes 60 and 62 and meters of every kind of target.
const char* notesAndMeters = R"(<keyboard 4="36,95"/><Button 2="10" 10="60"/><Button 2="10" 10="60" 3="1"/>)"
                             R"(<Button 2="10" 10="62"/><meter 2="1"/><meter 2="2"/><meter 2="33"/>)"
                             R"(<meter 2="34"/><meter 2="35"/><meter 2="0"/><meter 2="-1"/>)";

// Counts only notifications that flag a change to state other than parameters; parameter changes
// are ignored.
class HostStateListener : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    int stateChanges = 0;
};

// Alpha has two groups and Beta one; the editor is not opened here, so each test chooses when it
// opens.
class WindowTest : public EditorTest
{
protected:
    void SetUp() override
    {
        writeInstrument("Alpha.vrq", "Alpha", 2);
        writeInstrument("Beta.vrq", "Beta", 1);
        makeProcessor();
        load("Alpha");
    }

    void playFromHost(const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> buffer(32, 64);
        juce::MidiBuffer midi;
        midi.addEvent(message, 0);
        processor->processBlock(buffer, midi);
    }

    // Lets every meter fall to the bottom, so that any level given to it shows.
    void emptyMeters()
    {
        for (RLevelMeter* meter : face().meters)
            for (int tick = 0; tick < 40; ++tick)
                meter->fall();
    }
};
} // namespace

// With no instrument written the library is empty. The fixture is built inside the test because a
// plain TEST cannot inherit one; TestBody must be overridden because it is pure virtual in
// testing::Test.
TEST(EmptyLibrary, TheWindowIs600By250LightGreyWithTheCentredMessage)
{
    struct Fixture : EditorTest
    {
        void TestBody() override {}
    } t;
    t.makeProcessor();
    CVRNGUI& editor = t.openEditor();
    EXPECT_EQ(editor.getWidth(), 600);
    EXPECT_EQ(editor.getHeight(), 250);
    EXPECT_EQ(editor.getPlayerFace(), nullptr);
    juce::Label* label = editor.getEmptyLibraryLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Cannot find any instruments.");
    EXPECT_EQ(label->getJustificationType(), juce::Justification(juce::Justification::centred));
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 0, 600, 250));
    EXPECT_TRUE(label->isVisible());

    const juce::Image picture = editor.createComponentSnapshot(editor.getLocalBounds());
    const juce::Colour grey(0xffd3d3d3);
    // Starting the dark range at 600 and -1 means darkRight stays negative unless at least one
    // dark pixel is found.
    int darkLeft = 600;
    int darkRight = -1;
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 600; ++x)
        {
            const juce::Colour pixel = picture.getPixelAt(x, y);
            if (pixel.getBrightness() < 0.5f)
            {
                darkLeft = std::min(darkLeft, x);
                darkRight = std::max(darkRight, x);
                EXPECT_NEAR(y, 125, 12) << "text is vertically centred";
            }
            else if (x < 100 || x > 500)
            {
                ASSERT_EQ(pixel, grey) << x << "," << y;
            }
        }
    ASSERT_GE(darkRight, 0) << "the message is drawn";
    EXPECT_NEAR((darkLeft + darkRight) / 2, 300, 6) << "text is horizontally centred";
}

TEST_F(WindowTest, TheWindowTakesTheSizeOfTheFaceAndShowsTheInstrument)
{
    openEditor();
    ASSERT_NE(editor->getPlayerFace(), nullptr);
    EXPECT_EQ(editor->getWidth(), 593) << "the built-in layout";
    EXPECT_EQ(editor->getHeight(), 242);
    EXPECT_FALSE(editor->getLoadingOverlay().isVisible());
    EXPECT_EQ(face().labels[0]->getText(), "Alpha");

    // Showing a layout with its own size resizes the window to that size.
    showLayout("<Label 2=\"1\"/>", 321, 123);
    EXPECT_EQ(editor->getWidth(), 321);
    EXPECT_EQ(editor->getHeight(), 123);
}

TEST_F(WindowTest, AWindowOpenedDuringALoadIsCoveredUntilTheLoadEnds)
{
    // A missing sample holds the load on the loading thread: it waits for the message thread to
    // ask the user for the sample's folder, which only happens once finishLoads runs the loop.
    files.writeWav("gone.wav");
    // The sample is written and then deleted, so the instrument names a file the load cannot find.
    files.writeLibraryInstrument("Held.vrq", "Held", {{"gone.wav", "a.wav"}});
    std::filesystem::remove(files.path("gone.wav"));
    // The processor is remade so that its library includes Held; finishLoads lets the start-up
    // loads end before Alpha is loaded.
    processor.reset();
    makeProcessor();
    finishLoads(*processor);
    load("Alpha");

    processor->requestInstrumentLoad(processor->libraryNames.indexOf("Held"), {}, false, false);
    openEditor();
    CLoadingComponent& overlay = editor->getLoadingOverlay();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), editor->getLocalBounds());
    // The overlay must be the last child, drawn over the face, and must fill the window.
    EXPECT_EQ(editor->getChildComponent(editor->getNumChildComponents() - 1), &overlay) << "on top";

    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(face().labels[0]->getText(), "Held");
}

TEST_F(WindowTest, TheSamplesALoadLeftOutAreListedAcrossTheTopUntilDismissed)
{
    for (const char* wav : {"gone1.wav", "gone2.wav"})
        files.writeWav(wav);
    files.writeLibraryInstrument("Holes.vrq", "Holes", {{"a.wav", "gone1.wav"}, {"gone2.wav"}});
    for (const char* wav : {"gone1.wav", "gone2.wav"})
        std::filesystem::remove(files.path(wav));
    processor.reset();
    makeProcessor();
    finishLoads(*processor);
    load("Alpha");
    openEditor();
    MissingSamplesNotice& notice = editor->getMissingSamplesNotice();
    EXPECT_FALSE(notice.isVisible());

    load("Holes");
    ASSERT_TRUE(notice.isVisible());
    // The notice opens with a heading naming the instrument, followed by the full path of each
    // missing sample, one per line.
    EXPECT_EQ(notice.getLines(), juce::StringArray("Samples not found, left out of Holes:",
                                                   juce::String(files.path("gone1.wav")),
                                                   juce::String(files.path("gone2.wav"))));
    // The notice fills the window's width across the top at the height it asks for.
    EXPECT_EQ(notice.getBounds(), juce::Rectangle<int>(0, 0, editor->getWidth(), notice.getWantedHeight()));
    EXPECT_EQ(editor->getChildComponent(editor->getNumChildComponents() - 1), &notice) << "over the face";

    // Dismissing only hides the notice; the next load that leaves samples out shows it again with
    // that load's lines.
    notice.getDismissButton().onClick();
    EXPECT_FALSE(notice.isVisible());
    load("Alpha");
    load("Holes");
    EXPECT_TRUE(notice.isVisible()) << "every load that leaves samples out tells them";
    load("Alpha");
    EXPECT_FALSE(notice.isVisible()) << "a load that leaves nothing out takes the note away";
}

// The face is built first and the unreadable layout reported after it, which leaves an empty face
// and the window at its earlier 300 x 200.
TEST_F(WindowTest, ALayoutThatCannotBeReadIsReportedAfterTheFaceIsBuilt)
{
    openEditor();
    showLayout("<Label 2=\"1\"/>", 300, 200);
    processor->instrument.layoutXml = "<Stage/>";
    editor->rebuildPlayerFace();
    EXPECT_EQ(script->messages, juce::StringArray("Vornel: No Player Node found"));
    EXPECT_EQ(face().components.size(), 0);
    EXPECT_EQ(editor->getWidth(), 300) << "the face keeps its size";
}

// The first chooser starts in the folder above the library folder. After an instrument is opened,
// its folder is stored under "load instrument" and the next chooser starts there; with no scripted
// answer the chooser is cancelled and the instrument is kept.
TEST_F(WindowTest, DoubleClickingTheInstrumentNameOpensTheChooserWhereTheLastInstrumentWasOpened)
{
    openEditor();
    CPlayerGUI& shown = showLayout(R"(<Label 2="1"/><Label 2="2"/>)");
    const juce::File pluginFolder = juce::File(files.libraryFolder()).getParentDirectory();
    const std::string elsewhere = files.writeInstrument("Elsewhere/Delta.vrq", "Delta", {{"a.wav"}});

    editor->mouseDoubleClick(mouseEventOn(*shown.labels[1], 2));
    EXPECT_TRUE(script->fileQuestions.empty()) << "the group label opens no chooser";

    script->fileAnswers.push_back(juce::File(elsewhere));
    editor->mouseDoubleClick(mouseEventOn(*shown.labels[0], 2));
    ASSERT_EQ(script->fileQuestions.size(), 1u);
    EXPECT_EQ(script->fileQuestions[0].title, "Open Instrument");
    EXPECT_EQ(script->fileQuestions[0].start, pluginFolder);
    EXPECT_EQ(script->fileQuestions[0].patterns, "*.vrq;*.sfz");
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, "Delta");
    EXPECT_EQ(processor->settings->getValue("load instrument"),
              juce::File(elsewhere).getParentDirectory().getFullPathName());

    editor->openInstrumentFromChooser();
    ASSERT_EQ(script->fileQuestions.size(), 2u);
    EXPECT_EQ(script->fileQuestions[1].start, juce::File(elsewhere).getParentDirectory());
    EXPECT_EQ(processor->instrument.name, "Delta") << "cancelled: nothing happens";
}

// The vendor line names the instrument's vendor only when an instrument is loaded: the second
// editor's processor has a vendor name but no instrument, and reads "No instrument loaded".
TEST_F(WindowTest, TheInformationBoxNamesTheVendorAndTheVersions)
{
    openEditor();
    processor->vendorName = "Acme Samples";
    processor->pluginName = "Grand";
    editor->showInfoDialog();

    struct Fixture : EditorTest
    {
        void TestBody() override {}
    } empty;
    empty.makeProcessor();
    empty.processor->vendorName = "Acme Samples";
    empty.openEditor().showInfoDialog();

    ASSERT_EQ(script->information.size(), 1u);
    EXPECT_EQ(script->information[0].title, "Grand");
    EXPECT_EQ(script->information[0].text,
              "\nVendor: Acme Samples\nEngine Version: 2.40\nPlayer Version: 2.40");
    ASSERT_EQ(empty.script->information.size(), 1u);
    EXPECT_EQ(empty.script->information[0].text,
              "\nVendor: No instrument loaded\nEngine Version: 2.40\nPlayer Version: 2.40");
}

// Velocities are rounded to 0-127 rather than truncated, and never drop below 1: 0.5 gives 63.5,
// sent as 64, and 0.001 gives 0.127, sent as 1. The channel goes in the low nibble of the status,
// so channel 3 is 0x92 and a note-off on channel 2 is 0x81.
TEST_F(WindowTest, TheOnScreenKeyboardPlaysIntoTheEngineOnlyFromTheMessageThread)
{
    openEditor();
    takePostedEvents();
    struct Case
    {
        int channel;
        int note;
        float velocity;
        PostedEvent expected;
    };
    const std::vector<Case> cases{{1, 60, 1.0f, {0x90, 60, 127}},
                                  {1, 61, 100.0f / 127.0f, {0x90, 61, 100}},
                                  {1, 64, 104.0f / 127.0f, {0x90, 64, 104}}, // truncated: 103
                                  {3, 62, 0.5f, {0x92, 62, 64}},
                                  {1, 63, 0.001f, {0x90, 63, 1}}};
    for (const Case& c : cases)
    {
        editor->handleNoteOn(nullptr, c.channel, c.note, c.velocity);
        EXPECT_EQ(takePostedEvents(), std::vector<PostedEvent>{c.expected}) << c.note;
    }
    editor->handleNoteOff(nullptr, 2, 60, 0.0f);
    EXPECT_EQ(takePostedEvents(), (std::vector<PostedEvent>{{0x81, 60, 0}}));

    // Calls from any thread other than the message thread are dropped, so nothing is posted.
    std::thread audio(
        [&]
        {
            editor->handleNoteOn(nullptr, 1, 70, 1.0f);
            editor->handleNoteOff(nullptr, 1, 70, 0.0f);
        });
    audio.join();
    EXPECT_TRUE(takePostedEvents().empty());
}

// A host note is played by the engine inside the block and only shown on the face at the next
// tick; lighting the keyboard and every button of that note must not send the note to the engine
// again. A note-on with velocity 0 acts as a note-off.
TEST_F(WindowTest, HostNotesLightTheKeyAndTheNoteButtonsOfAVisibleWindowAndAreNotPlayedAgain)
{
    openEditor();
    CPlayerGUI& shown = showLayout(notesAndMeters);
    editor->setVisible(true);
    takePostedEvents();

    playFromHost(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90)));
    EXPECT_TRUE(takePostedEvents().empty()) << "the engine took the host's note in the block";
    EXPECT_FALSE(shown.keyboardState.isNoteOn(1, 60)) << "shown at the editor's next tick";

    editor->timerCallback();
    EXPECT_TRUE(shown.keyboardState.isNoteOn(1, 60));
    EXPECT_EQ(shown.buttons[0]->getState(), juce::Button::buttonDown);
    EXPECT_EQ(shown.buttons[1]->getState(), juce::Button::buttonDown);
    EXPECT_EQ(shown.buttons[2]->getState(), juce::Button::buttonNormal);
    pump();
    EXPECT_TRUE(takePostedEvents().empty()) << "neither the keyboard nor the buttons play it again";

    playFromHost(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(0)));
    editor->timerCallback();
    EXPECT_FALSE(shown.keyboardState.isNoteOn(1, 60));
    EXPECT_EQ(shown.buttons[0]->getState(), juce::Button::buttonNormal);
    EXPECT_TRUE(takePostedEvents().empty());
}

// Host notes are shown only while the window is visible. A note that arrives while an editor is
// open but before its tick is not carried over to a window opened afterwards.
TEST_F(WindowTest, HostNotesAreNotShownByAHiddenWindowNorLaterByANewOne)
{
    openEditor();
    showLayout(notesAndMeters);
    playFromHost(juce::MidiMessage::noteOn(1, 62, static_cast<juce::uint8>(90)));
    editor->timerCallback();
    EXPECT_FALSE(face().keyboardState.isNoteOn(1, 62));

    editor->setVisible(true);
    playFromHost(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90)));
    closeEditor();
    openEditor();
    showLayout(notesAndMeters);
    editor->setVisible(true);
    editor->timerCallback();
    EXPECT_FALSE(face().keyboardState.isNoteOn(1, 64)) << "a note meant for the closed window";
}

// A meter of target n reads output peak n - 1 (target 33 reads peak 32), in decibels; a zero peak
// and targets with no channel show the -31 dB floor. Each tick then sets every peak back to 0.
TEST_F(WindowTest, MetersShowTheirChannelsPeakAndThePeaksStartAgain)
{
    openEditor();
    showLayout(notesAndMeters);
    emptyMeters();
    auto& peaks = processor->outputPeaks;
    peaks[0] = 0.5f;
    peaks[1] = 1.0f;
    peaks[32] = 0.25f;
    peaks[33] = 0.0f;
    editor->timerCallback();

    struct Expected
    {
        int target;
        float db;
    };
    const std::vector<Expected> expected{{1, 20.0f * std::log10(0.5f)},
                                         {2, 0.0f},
                                         {33, 20.0f * std::log10(0.25f)},
                                         {34, -31.0f},
                                         {35, -31.0f},
                                         {0, -31.0f},
                                         {-1, -31.0f}};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(face().meters[static_cast<int>(i)]->getLevelDb(), expected[i].db, 1e-4f)
            << "target " << expected[i].target;
    for (size_t i = 0; i < peaks.size(); ++i)
        EXPECT_EQ(peaks[i].load(), 0.0f) << i;
}

// A peak below the meter's current level leaves it unchanged: the timer can only raise a meter.
TEST_F(WindowTest, AMeterIsOnlyEverRaisedByTheTimer)
{
    openEditor();
    showLayout(notesAndMeters);
    RLevelMeter& meter = *face().meters[2];
    processor->outputPeaks[32] = 0.001f; // -60 dB, below the meter's own level
    const float before = meter.getLevelDb();
    editor->timerCallback();
    EXPECT_EQ(meter.getLevelDb(), before);
}

// A note-button message posted by a closed editor reaches neither the new editor's buttons nor the
// engine.
TEST_F(WindowTest, ANoteButtonMessageStillQueuedWhenTheWindowClosesDoesNothing)
{
    openEditor();
    showLayout(notesAndMeters);
    takePostedEvents();
    editor->postNoteButtonMessage(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)));
    closeEditor();
    openEditor();
    CPlayerGUI& shown = showLayout(notesAndMeters);
    pump();
    EXPECT_EQ(shown.buttons[0]->getState(), juce::Button::buttonNormal);
    EXPECT_EQ(takePostedEvents(), std::vector<PostedEvent>{});
}

// Each change made in the window tells the host once. A load counts only when it finishes, and
// showing values counts not at all.
TEST_F(WindowTest, TheHostHearsOfChangesMadeInTheWindow)
{
    openEditor();
    CPlayerGUI& shown = showLayout(R"(<knob 2="2"/><Combo 2="3"/><knob 2="207"/>)");
    HostStateListener host;
    static_cast<juce::AudioProcessor&>(*processor).addListener(&host);

    shown.knobs[0]->setValue(0.3, juce::sendNotificationSync);
    EXPECT_EQ(host.stateChanges, 1) << "a setting";
    shown.combos[0]->setSelectedItemIndex(1, juce::sendNotificationSync);
    EXPECT_EQ(host.stateChanges, 2) << "a combo box";
    editor->selectGroup(1);
    EXPECT_EQ(host.stateChanges, 3) << "a group";

    // Menu answers count from 1, so Beta's library index is given plus one.
    script->menuAnswers.push_back(processor->libraryNames.indexOf("Beta") + 1);
    editor->showInstrumentMenu();
    EXPECT_EQ(host.stateChanges, 3) << "not before the load has finished";
    ASSERT_TRUE(finishLoads(*processor));
    // The editor hears of the finished load through a message of the processor's own, which a
    // busy machine may deliver after finishLoads has stopped waiting.
    pumpMessagesUntil([&] { return host.stateChanges >= 4; });
    EXPECT_EQ(host.stateChanges, 4) << "a load";

    editor->handleAsyncUpdate();
    editor->timerCallback();
    pump();
    EXPECT_EQ(host.stateChanges, 4) << "showing values is no change";
    static_cast<juce::AudioProcessor&>(*processor).removeListener(&host);
}

// Ten warm-up cycles run before the heap is measured, so allocations made only once stay out of
// the comparison. Every third cycle starts a load, alternating Alpha and Beta, and every fifth
// pumps one message before closing. Afterwards no load may be running and the host notes must have
// stopped listening.
TEST_F(WindowTest, TheWindowOpensAndClosesAHundredTimesWhileLoadsRunWithoutGrowing)
{
    const int alpha = processor->libraryNames.indexOf("Alpha");
    const int beta = processor->libraryNames.indexOf("Beta");
    const auto cycle = [&](int i)
    {
        if (i % 3 == 0)
            processor->requestInstrumentLoad(i % 2 == 0 ? alpha : beta, {}, false, false);
        openEditor();
        editor->setVisible(true);
        editor->timerCallback();
        if (i % 5 == 0)
            pump(1);
        closeEditor();
    };
    for (int i = 0; i < 10; ++i)
        cycle(i);
    ASSERT_TRUE(finishLoads(*processor));
    load("Alpha");
    // mallinfo2().uordblks is the number of heap bytes in use, as glibc counts them.
    const size_t before = mallinfo2().uordblks;

    for (int i = 0; i < 100; ++i)
        cycle(i);
    ASSERT_TRUE(finishLoads(*processor));
    load("Alpha");
    pump();
    const size_t after = mallinfo2().uordblks;
    // One face alone holds a 593 x 242 picture (over half a megabyte): a window left behind would
    // show many times over.
    EXPECT_LT(after, before + 2 * 1024 * 1024) << "heap grew from " << before << " to " << after;
    EXPECT_FALSE(processor->loadInProgress);
    EXPECT_FALSE(processor->hostNotes.isListening());
}
