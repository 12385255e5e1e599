// The instrument-file reader. It refills an instrument in place from a ".vrq" file on the loading
// thread, while the instrument is suspended, and calls the delegate on that thread.

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"

#include "FilesConfig.h"
#include "InstrumentFile.h"
#include "InstrumentFill.h"
#include "MEmbeddedSoundFile.h"
#include "MFileStream.h"
#include "MFrameStore.h"
#include "RecordChecks.h"
#include "SampleSound.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Little-endian fields of an instrument file, read in order. A count that cannot be read counts as
// 0 and a string as empty; whether a fixed record was read whole is the caller's to decide.
class FieldReader
{
public:
    explicit FieldReader(MFileStream& s) : stream(s), fileSize(s.size()) {}

    int32_t int32()
    {
        int32_t value = 0;
        return stream.read(&value, sizeof value) == sizeof value ? value : 0;
    }

    template <typename T>
    bool fixed(T& out)
    {
        return stream.read(&out, sizeof out) == sizeof out;
    }

    // The bytes before a zero byte, taking at most limit bytes; the next field begins after the
    // last byte taken.
    std::string string(size_t limit) { return stream.readText(limit); }

    int64_t remaining() const { return fileSize - stream.position(); }
    int64_t size() const { return fileSize; }

private:
    MFileStream& stream;
    const int64_t fileSize;
};

bool hasMagic(MFileStream& stream)
{
    char magic[sizeof files::instrumentMagic] = {};
    return stream.read(magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, files::instrumentMagic, sizeof magic) == 0;
}

// Reads the groups of an instrument file and their sample entries into the instrument, once its
// header has been taken over: the steps of loadInstrumentFile after the header, each reading one
// part of the file and saying how it fails.
class GroupsReader
{
public:
    using Result = FillOutcome;

    GroupsReader(MInstrument& owner, std::shared_ptr<MFileStream> stream, const std::string& path,
                 bool embedded)
        : instrument(owner), sharedSource(std::move(stream)), source(*sharedSource), in(source),
          instrumentPath(path), audioEmbedded(embedded), valueBytes(owner.record.sixteenBit != 0 ? 2 : 4),
          frameStore(std::max<int64_t>(owner.streamingMemoryLimit - storedVoiceBufferBytes(owner.record), 0))
    {
    }

    Result readGroups()
    {
        // The voices' buffers alone may already take what streaming is allowed.
        if (instrument.streamingMemoryLimit < storedVoiceBufferBytes(instrument.record))
            return Result::refused;
        const int32_t groupCount = in.int32();
        for (int32_t g = 0; g < groupCount; ++g)
        {
            MGroup& group = *instrument.addGroup(in.string(files::stringLimit));
            const Result result = readGroup(group, g, groupCount);
            frameStore.finishReads();
            finishGroup(instrument, group, frameStore.bytesHeld(), result == Result::done);
            if (result != Result::done)
                return result;
        }
        return Result::done;
    }

private:
    Result readGroup(MGroup& group, int32_t g, int32_t groupCount)
    {
        if (!in.fixed(group.record) || !groupSettingsFit(group.record))
            return Result::refused;
        const int32_t sampleCount = in.int32();
        for (int32_t s = 0; s < sampleCount; ++s)
        {
            const float fraction =
                static_cast<float>(s) / static_cast<float>(sampleCount) / static_cast<float>(groupCount) +
                static_cast<float>(g) / static_cast<float>(groupCount);
            if (const Result result = readSampleEntry(group, fraction); result != Result::done)
                return result;
        }
        return Result::done;
    }

    Result readSampleEntry(MGroup& group, float fraction)
    {
        const std::string samplePath = in.string(files::stringLimit);
        const std::string resolvedPath = resolveSamplePath(samplePath, instrumentPath, files::pathSeparator);

        // Where the sample's entry is, and where its record follows.
        int64_t entryPosition = -1;
        int64_t recordPosition = source.position();
        if (audioEmbedded)
        {
            entryPosition = recordPosition;
            if (const auto indexed = embeddedIndex.find(samplePath); indexed != embeddedIndex.end())
            {
                entryPosition = indexed->second;
            }
            else
            {
                embeddedIndex.emplace(samplePath, entryPosition);
                recordPosition = positionAfterEntry(entryPosition);
                if (recordPosition < 0)
                    return Result::refused;
            }
        }
        // A record cut short fails the load; asking the user about its sample first would be in vain.
        if (in.size() - recordPosition < static_cast<int64_t>(sizeof(SampleRecord)))
            return Result::refused;

        std::unique_ptr<MSample> sample;
        if (audioEmbedded)
        {
            // The samples of an embedded instrument keep its file open for their reads.
            sample = sampleFromEmbedded(instrument, sharedSource, entryPosition, SampleFrames::loadLater);
            source.seek(recordPosition);
        }
        else
        {
            sample = sampleFromWave(instrument, resolvedPath, SampleFrames::loadLater);
        }

        if (instrument.delegate != nullptr &&
            !instrument.delegate->loadProgress(fraction, group.name, samplePath))
            return Result::stopped;

        if (sample->loaded)
            return addWithStoredRecord(group, std::move(sample), audioEmbedded ? std::string() : resolvedPath,
                                       entryPosition, audioEmbedded ? samplePath : resolvedPath);
        sample.reset();
        return locateMissingSample(group, resolvedPath);
    }

    // Where the file goes on after a new embedded entry at entryPosition, stepped over with the
    // instrument's value size; -1 when its header cannot be read, its values are of the other
    // width (stepping over them with this one would land inside the audio), or it does not lie
    // inside the file.
    int64_t positionAfterEntry(int64_t entryPosition)
    {
        EmbeddedSoundHeader header{};
        if (!in.fixed(header))
            return -1;
        const bool readableWidth = header.bytesPerSample == 2 || header.bytesPerSample == 4;
        if (readableWidth && header.bytesPerSample != valueBytes)
            return -1;
        return embeddedEntryEnd(entryPosition, header.channels, header.frames, valueBytes, in.size());
    }

    // Offers a sample whose sound did not open to the delegate, while few enough prompts have
    // failed, and adds the sound it answers with; otherwise the sample's record is read past.
    Result locateMissingSample(MGroup& group, const std::string& resolvedPath)
    {
        if (instrument.delegate != nullptr && failedPrompts < files::maxFailedPrompts)
        {
            std::array<char, files::missingSampleAnswerBytes> answer{};
            instrument.delegate->locateMissingSample(resolvedPath, answer.data());
            // An answer without its terminator in the buffer is no answer.
            const bool terminated = std::memchr(answer.data(), 0, answer.size()) != nullptr;
            const std::string answeredPath = terminated ? std::string(answer.data()) : std::string();
            if (!answeredPath.empty())
            {
                auto located = sampleFromWave(instrument, answeredPath, SampleFrames::loadLater);
                if (located->loaded)
                    return addWithStoredRecord(group, std::move(located), answeredPath, -1, answeredPath);
            }
            ++failedPrompts;
        }
        SampleRecord skipped{};
        if (!in.fixed(skipped))
            return Result::refused;
        tellLeftOut(resolvedPath);
        return Result::done;
    }

    void tellLeftOut(const std::string& samplePath)
    {
        if (instrument.delegate != nullptr)
            instrument.delegate->sampleLeftOut(samplePath);
    }

    // Reads a sample's stored record over it, fits its positions to its sound, gives it its frames
    // and adds it. A sample whose frames cannot be had is left out (reported under samplePath).
    Result addWithStoredRecord(MGroup& group, std::unique_ptr<MSample> sample, const std::string& soundKey,
                               int64_t entryPosition, const std::string& samplePath)
    {
        if (!in.fixed(sample->record) || !sampleSettingsFit(sample->record))
            return Result::refused;
        sample->clampPositions();
        // Embedded frames are read at their place in the file, which leaves the shared stream where
        // the next entry starts.
        const MFrameStore::Outcome outcome = frameStore.loadFrames(*sample, soundKey, entryPosition);
        if (outcome == MFrameStore::Outcome::overMemoryLimit)
            return Result::refused;
        if (outcome == MFrameStore::Outcome::loaded)
            group.appendSample(std::move(sample));
        else
            tellLeftOut(samplePath);
        return Result::done;
    }

    MInstrument& instrument;
    const std::shared_ptr<MFileStream> sharedSource;
    MFileStream& source;
    FieldReader in;
    const std::string& instrumentPath;
    const bool audioEmbedded;
    const int64_t valueBytes;
    // Sample path to the file position of its embedded entry, for this load.
    std::map<std::string, int64_t> embeddedIndex;
    int failedPrompts = 0; // for the whole load, across all groups
    MFrameStore frameStore;
};
} // namespace

bool loadInstrumentFile(MInstrument& instrument, const std::string& path)
{
    auto stream = std::make_shared<MFileStream>();
    if (!stream->open(path))
        return false;

    instrument.clear();
    instrument.resetControllers();

    MFileStream& source = *stream;
    FieldReader in(source);
    if (!hasMagic(source))
        return false;
    const int32_t formatVersion = in.int32();
    if (formatVersion > files::maxFormatVersion)
        return false;

    // The header is read aside and taken over only once it has passed its checks: a file refused
    // here leaves the texts and settings as they were, as a refused version does.
    uint8_t audioEmbeddedByte = 1; // a file that ends before it counts as embedded
    source.read(&audioEmbeddedByte, 1);
    const bool audioEmbedded = audioEmbeddedByte != 0;
    InstrumentHeader header;
    header.name = in.string(files::stringLimit);
    header.vendor = in.string(files::stringLimit);
    if (!in.fixed(header.stored) || !instrumentSettingsFit(header.stored))
        return false;
    header.extraText = in.string(files::stringLimit);
    const int32_t imageSize = in.int32();
    if (imageSize < 0 || imageSize > in.remaining())
        return false;
    header.faceImage.resize(static_cast<size_t>(imageSize));
    if (imageSize > 0 &&
        source.read(header.faceImage.data(), header.faceImage.size()) != header.faceImage.size())
        return false;
    header.layoutXml = in.string(files::layoutXmlLimit);

    // A list the player does not use. Strings past the end of the file are all empty: stop there.
    const int32_t listCount = in.int32();
    for (int32_t i = 0; i < listCount && in.remaining() > 0; ++i)
        in.string(files::stringLimit);

    const auto readGroups = [&]
    { return GroupsReader(instrument, std::move(stream), path, audioEmbedded).readGroups(); };
    return fillInstrument(instrument, std::move(header), readGroups) == FillOutcome::done;
}

void peekInstrumentText(const std::string& path, std::string& out, bool wantVendor)
{
    MFileStream stream;
    if (!stream.open(path))
        return;
    FieldReader in(stream);
    if (!hasMagic(stream) || in.int32() > files::maxFormatVersion)
        return;
    stream.skip(1); // audioEmbedded
    std::string name = in.string(files::stringLimit);
    std::string vendor = in.string(files::stringLimit);
    out = wantVendor ? vendor : name;
}
