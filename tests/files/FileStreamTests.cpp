// Only regular files are ever opened: a FIFO or a device named where an instrument, a sample or a
// library entry is expected would otherwise block the opening thread (the host's, for the library
// scan and the plug-in's construction) for as long as nobody writes to it.

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "files/InstrumentFile.h"
#include "files/MFileStream.h"
#include "files/MWaveFile.h"

#include "support/FileBuilders.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
struct CountingPrompts : VRQDelegate
{
    void locateMissingSample(const std::string&, char*) override { ++prompts; }
    int prompts = 0;
};
} // namespace

TEST(FileStream, OpensRegularFilesOnly)
{
    TempFolder folder;
    const std::string fifo = folder.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string regular = folder.path("regular.bin");
    ASSERT_TRUE(testfiles::writeFile(regular, {1, 2, 3}));

    struct Case
    {
        std::string path;
        MFileStream::Mode mode;
        bool opens;
    };
    const Case cases[] = {
        {regular, MFileStream::Mode::read, true},
        {folder.path("written.bin"), MFileStream::Mode::write, true},
        {fifo, MFileStream::Mode::read, false},
        {fifo, MFileStream::Mode::write, false},
        {"/dev/zero", MFileStream::Mode::read, false},
        {"/dev/null", MFileStream::Mode::write, false},
        {folder.path(), MFileStream::Mode::read, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        MFileStream stream;
        EXPECT_EQ(stream.open(c.path, c.mode), c.opens);
        EXPECT_EQ(stream.isOpen(), c.opens);
    }

    MFileStream stream;
    ASSERT_TRUE(stream.open(regular));
    uint8_t bytes[4] = {};
    EXPECT_EQ(stream.read(bytes, sizeof bytes), 3u) << "a regular file reads as before";
}

TEST(FileStream, AFifoIsNeitherAnInstrumentNorASound)
{
    TempFolder folder;
    const std::string fifo = folder.path("pipe.vrq");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    MInstrument instrument;
    EXPECT_FALSE(loadInstrumentFile(instrument, fifo));
    std::string name = "unchanged";
    peekInstrumentText(fifo, name, false);
    EXPECT_EQ(name, "unchanged");
    MWaveFile wave;
    EXPECT_FALSE(wave.open(fifo, nullptr, 0));

    // A sample path naming a FIFO is a missing sample.
    const std::string wav = folder.path("a.wav");
    ASSERT_TRUE(pack::writeWav(wav, testfiles::rampAudio(64, 1)));
    const std::string path = folder.path("instrument.vrq");
    std::string error;
    ASSERT_TRUE(pack::writeInstrument(testfiles::instrumentOf({{wav}}), path, error)) << error;
    ASSERT_EQ(std::remove(wav.c_str()), 0);
    ASSERT_EQ(mkfifo(wav.c_str(), 0600), 0);
    CountingPrompts delegate;
    instrument.delegate = &delegate;
    ASSERT_TRUE(loadInstrumentFile(instrument, path));
    EXPECT_EQ(delegate.prompts, 1);
    EXPECT_TRUE(instrument.groups.at(0)->samples.empty());
}

// A text field ends at its zero byte or at its limit, and the next field starts right after it.
TEST(FileStream, ATextTakesTheBytesBeforeItsZeroAndNoMoreThanItsLimit)
{
    using namespace std::string_literals;
    struct Case
    {
        const char* what;
        std::string bytes;
        size_t limit;
        std::string first;
        std::string second;
    };
    const Case cases[] = {
        {"ends at its zero", "abc\0de\0"s, 64, "abc", "de"},
        {"empty", "\0abc\0"s, 64, "", "abc"},
        {"cut at the limit, the rest is the next field", "abc\0"s, 2, "ab", "c"},
        {"ends with the file", "abc"s, 64, "abc", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder.path("texts.bin");
        ASSERT_TRUE(testfiles::writeFile(path, std::vector<uint8_t>(c.bytes.begin(), c.bytes.end())));
        MFileStream stream;
        ASSERT_TRUE(stream.open(path));
        EXPECT_EQ(stream.readText(c.limit), c.first);
        EXPECT_EQ(stream.readText(c.limit), c.second);
    }
}
