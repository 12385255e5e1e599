// The instrument library as the processor scans it, its programs, and what a load request does
// with the index and path it is given.

#include "ProcessorHarness.h"

#include <gtest/gtest.h>

// The library keeps only instrument files with a vendor. The WAV, the text file and the instrument
// written with an empty vendor are left out. A hidden folder and the ".instrument" extension are
// included. The order follows path bytes: "." (0x2E) comes before "P" and "P" before "S".
TEST(InstrumentLibrary, ListsOnlyInstrumentsWithAVendorIncludingSubfoldersInPathOrder)
{
    ProcessorHarness h;
    h.writeWav("Library/Kick.wav");
    juce::File(h.path("Library/readme.txt")).replaceWithText("not an instrument");
    const std::string piano = h.writeLibraryInstrument("Piano.vrq", "Piano", {{}});
    const std::string cello = h.writeLibraryInstrument("Strings/Cello.instrument", "Cello", {{}});
    h.writeLibraryInstrument("Anonymous.vrq", "Anonymous", {{}}, "");
    const std::string organ = h.writeLibraryInstrument(".hidden/Organ.vrq", "Organ", {{}});

    auto processor = h.makeProcessor();
    juce::StringArray listed;
    for (const auto& file : processor->libraryFiles)
        listed.add(file.getFullPathName());
    EXPECT_EQ(listed, juce::StringArray(organ, piano, cello));
    EXPECT_EQ(processor->libraryNames, juce::StringArray("Organ", "Piano", "Cello"));
}

// The expected order is plain byte order of the paths. "Strings.vrq" precedes "Strings/Violin.vrq"
// because "." is below "/". Capitals precede lower-case "a" (0x61). A name whose first byte is
// 0xC3 comes after every ASCII name.
TEST(InstrumentLibrary, IsInTheByteOrderOfThePathsInsideItAndKeepsItsNumbersWhenOneIsAddedLast)
{
    // The programs of a host, its presets and its automation keep their numbers from one session
    // to the next whatever order the folder is read in.
    ProcessorHarness h;
    struct Entry
    {
        const char* file;
        const char* name;
    };
    const Entry entries[] = {
        {"a lower.vrq", "a lower"}, {"Strings/Violin.vrq", "Violin"}, {"\xc3\x89migr\xc3\xa9.vrq", "Emigre"},
        {"Brass.vrq", "Brass"},     {"Strings.vrq", "Strings"},
    };
    for (const auto& entry : entries)
        h.writeLibraryInstrument(entry.file, entry.name, {{}});
    const juce::StringArray expected("Brass", "Strings", "Violin", "a lower", "Emigre");
    EXPECT_EQ(h.makeProcessor()->libraryNames, expected);

    // This name also starts with 0xC3, but its second byte 0x9C is above 0x89, so it sorts last.
    // The five earlier instruments keep their indices.
    h.writeLibraryInstrument("\xc3\x9c"
                             "bung.vrq",
                             "Ubung", {{}});
    juce::StringArray withOneMore = expected;
    withOneMore.add("Ubung");
    EXPECT_EQ(h.makeProcessor()->libraryNames, withOneMore);
}

// The setup is built by hand so that the library folder can point nowhere. An empty library still
// counts as a successful load.
TEST(InstrumentLibrary, AMissingFolderMakesAnEmptyLibraryAndLoadsNothing)
{
    ProcessorHarness h;
    CVRNSetup setup;
    setup.instrumentsFolder = juce::String(h.path("Nowhere/Vornel.instruments"));
    setup.settingsFile = h.settingsFile();
    setup.dialogs = std::make_unique<ScriptedDialogs>(h.dialogs);
    CVRN processor(std::move(setup));
    EXPECT_TRUE(processor.libraryFiles.isEmpty());
    EXPECT_EQ(processor.getNumPrograms(), 0);
    EXPECT_EQ(processor.getCurrentInstrumentPath(), "");
    EXPECT_TRUE(processor.lastLoadSucceeded);
}

// The two sample lists become two groups. Index 0 is loaded during construction, without the
// loading thread.
TEST(InstrumentLibrary, ConstructionLoadsTheFirstInstrumentBeforeTheHostSeesIt)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("Only.vrq", "Only", {{"a.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();
    EXPECT_EQ(processor->instrument.name, "Only");
    EXPECT_EQ(processor->instrument.groups.size(), 2u);
    EXPECT_EQ(processor->getCurrentInstrumentIndex(), 0);
    EXPECT_FALSE(processor->loadInProgress);
    EXPECT_FALSE(processor->isThreadRunning()) << "the first load is synchronous";
}

TEST(Programs, AreTheLibraryInstrumentsWithTheirNames)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("A.vrq", "Alpha", {{}});
    h.writeLibraryInstrument("B.vrq", "Beta", {{}});
    auto processor = h.makeProcessor();
    ASSERT_EQ(processor->getNumPrograms(), 2);

    struct Case
    {
        int index;
        juce::String name;
    };
    // Indices outside 0 to 1 name no program and give an empty string.
    const Case cases[] = {
        {-1, ""}, {0, processor->libraryNames[0]}, {1, processor->libraryNames[1]}, {2, ""}, {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processor->getProgramName(c.index), c.name) << c.index;
    EXPECT_TRUE(processor->libraryNames.contains("Alpha") && processor->libraryNames.contains("Beta"));

    // Program names come from the library, so renaming one is ignored.
    processor->changeProgramName(0, "Renamed");
    EXPECT_NE(processor->getProgramName(0), "Renamed");
}

TEST(Programs, ChangingTheProgramLoadsThatInstrumentOnTheLoadingThread)
{
    ProcessorHarness h;
    h.writeWav("a.wav");
    h.writeLibraryInstrument("A.vrq", "Alpha", {{"a.wav"}});
    h.writeLibraryInstrument("B.vrq", "Beta", {{"a.wav"}, {"a.wav"}});
    auto processor = h.makeProcessor();
    // The program that is not current is picked, so that changing to it really triggers a load.
    const int other = processor->getCurrentProgram() == 0 ? 1 : 0;
    const std::string otherName = processor->libraryNames[other].toStdString();

    processor->setCurrentProgram(other);
    ASSERT_TRUE(finishLoads(*processor));
    EXPECT_EQ(processor->instrument.name, otherName);
    EXPECT_EQ(processor->getCurrentProgram(), other);
    EXPECT_EQ(processor->getCurrentInstrumentPath(), processor->libraryFiles[other].getFullPathName());
    EXPECT_FALSE(processor->loadInProgress);

    // An index outside the library starts no loading thread and leaves the current program as it
    // was.
    for (const int outside : {-1, 2})
    {
        processor->setCurrentProgram(outside);
        EXPECT_FALSE(processor->isThreadRunning()) << outside;
        EXPECT_EQ(processor->getCurrentProgram(), other) << outside;
    }
}

TEST(LoadRequest, AChosenFileTakesItsLibraryIndexOrMinusOneOutsideTheLibrary)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("A.vrq", "Alpha", {{}});
    h.writeLibraryInstrument("B.vrq", "Beta", {{}});
    const std::string outside = h.writeInstrument("Elsewhere/C.vrq", "Gamma", {{}});
    auto processor = h.makeProcessor();

    struct Case
    {
        juce::String path;
        int expectedIndex;
        std::string expectedName;
    };
    const Case cases[] = {
        {processor->libraryFiles[1].getFullPathName(), 1, processor->libraryNames[1].toStdString()},
        {juce::String(outside), -1, "Gamma"},
        {processor->libraryFiles[0].getFullPathName(), 0, processor->libraryNames[0].toStdString()},
    };
    for (const auto& c : cases)
    {
        // An index of -1 with a path loads by path. The last argument makes the load synchronous,
        // so the result can be checked at once. A file outside the library gets index -1.
        processor->requestInstrumentLoad(-1, c.path, false, true);
        EXPECT_EQ(processor->getCurrentInstrumentIndex(), c.expectedIndex) << c.path;
        EXPECT_EQ(processor->getCurrentInstrumentPath(), c.path);
        EXPECT_EQ(processor->instrument.name, c.expectedName);
    }
}

TEST(LoadRequest, TheCurrentInstrumentAgainOrAnIndexOutsideTheLibraryDoesNothing)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("A.vrq", "Alpha", {{}});
    h.writeLibraryInstrument("B.vrq", "Beta", {{}});
    auto processor = h.makeProcessor();
    RecordingEditor editor;
    processor->attachEditor(editor);
    processor->instrument.name = "changed since the load";

    struct Case
    {
        const char* what;
        int index;
        juce::String path;
    };
    const Case cases[] = {
        {"current index", processor->getCurrentInstrumentIndex(), ""},
        {"current path", -1, processor->getCurrentInstrumentPath()},
        {"next after the last", 2, ""},
        {"previous before the first", -1, ""},
    };
    // Every case is tried both synchronously and on the thread. None may start a load, and the
    // changed name and the zero overlay count show nothing was read again.
    for (const auto& c : cases)
        for (const bool synchronous : {false, true})
        {
            processor->requestInstrumentLoad(c.index, c.path, false, synchronous);
            EXPECT_FALSE(processor->loadInProgress) << c.what;
            EXPECT_FALSE(processor->isThreadRunning()) << c.what;
        }
    EXPECT_EQ(processor->instrument.name, "changed since the load");
    EXPECT_EQ(editor.overlaysShown, 0);
    processor->detachEditor(editor);
}

TEST(LoadRequest, ForcingTheCurrentInstrumentReadsItAgain)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("A.vrq", "Alpha", {{}});
    auto processor = h.makeProcessor();
    RecordingEditor editor;
    processor->attachEditor(editor);
    processor->instrument.name = "changed since the load";

    // The third argument forces a reload of the current instrument. That brings back its name and
    // shows and hides the overlay and rebuilds the face exactly once each.
    processor->requestInstrumentLoad(0, {}, true, true);
    EXPECT_EQ(processor->instrument.name, "Alpha");
    EXPECT_EQ(editor.overlaysShown, 1);
    EXPECT_EQ(editor.overlaysHidden, 1);
    EXPECT_EQ(editor.faceRebuilds, 1);
    processor->detachEditor(editor);
}

TEST(LibraryListModel, HasARowPerInstrument)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("A.vrq", "Alpha", {{}});
    h.writeLibraryInstrument("B.vrq", "Beta", {{}});
    EXPECT_EQ(h.makeProcessor()->getNumRows(), 2);
}

TEST(LibraryListModel, PaintsAlternatingRowsAndTheSelectedOneInBlue)
{
    ProcessorHarness h;
    h.writeLibraryInstrument("A.vrq", "Alpha", {{}});
    auto processor = h.makeProcessor();

    struct Case
    {
        int row;
        bool selected;
        juce::Colour background;
    };
    const Case cases[] = {
        {0, false, juce::Colours::white},
        {1, false, juce::Colour::fromRGB(237, 243, 254)},
        {0, true, juce::Colour::fromRGB(56, 117, 215)},
    };
    for (const auto& c : cases)
    {
        // The image starts cleared. The Graphics is destroyed before the pixel is read.
        juce::Image image(juce::Image::RGB, 40, 10, true);
        {
            juce::Graphics g(image);
            processor->paintListBoxItem(c.row, g, 40, 10, c.selected);
        }
        // The pixel at (39, 0) is the top-right corner of the 40 by 10 image. Even rows are white,
        // odd rows light blue, and a selected row is blue whatever its position.
        EXPECT_EQ(image.getPixelAt(39, 0), c.background) << c.row << (c.selected ? " selected" : "");
    }
}
