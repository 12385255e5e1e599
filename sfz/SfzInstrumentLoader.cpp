/*
 * Checks an imported description against what an instrument file can hold, then fills an
 * instrument from it: the header first, then each group's samples, with their frames loaded under
 * the instrument's streaming memory limit. buildInstrument runs every check before it clears the
 * instrument, so a refused description leaves the instrument as it was. GroupsBuilder reports
 * progress through the delegate, which can stop the load, and it reports each sample it leaves
 * out. loadSfzInstrument joins the import and the build.
 */
#include "SfzInstrumentLoader.h"

#include "SfzImporter.h"
#include "SndfileSound.h"

#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MSample.h"
#include "files/FilesConfig.h"
#include "files/InstrumentFill.h"
#include "files/MFrameStore.h"
#include "files/MSoundFile.h"
#include "files/RecordChecks.h"
#include "files/SampleSound.h"

#include <algorithm>
#include <memory>

namespace sfz
{
namespace
{
// A text an instrument file holds whole: no zero byte inside, and room for its terminator.
bool fitsString(const std::string& text, size_t limit)
{
    // The size must stay below the limit, not reach it: with a limit of 64, a text of 63
    // characters fits and one of 64 does not.
    return text.size() < limit && text.find('\0') == std::string::npos;
}

using Outcome = FillOutcome;

// Adds the description's samples to the instrument's groups, sharing the frames of samples that
// play the same sound from the same place, as the instrument-file reader does.
class GroupsBuilder
{
public:
    // The frame store gets what streaming may use after the voices' buffers, floored at 0 so that
    // it is never handed a negative budget.
    GroupsBuilder(MInstrument& owner, const InstrumentDescription& d)
        : instrument(owner), description(d),
          frameStore(std::max<int64_t>(owner.streamingMemoryLimit - storedVoiceBufferBytes(owner.record), 0))
    {
    }

    Outcome build()
    {
        const auto groupCount = static_cast<float>(description.groups.size());
        for (size_t g = 0; g < description.groups.size(); ++g)
        {
            const GroupEntry& entry = description.groups[g];
            MGroup& group = *instrument.addGroup(entry.name);
            group.record = entry.record;
            Outcome outcome = Outcome::done;
            // The loop ends at the first sample whose outcome is not done.
            for (size_t s = 0; s < entry.samples.size() && outcome == Outcome::done; ++s)
            {
                // Each group takes an equal share of the progress, split among its samples. With 4
                // groups, sample 2 of 5 in group 1 gives 2/5/4 + 1/4 = 0.35.
                const float fraction =
                    static_cast<float>(s) / static_cast<float>(entry.samples.size()) / groupCount +
                    static_cast<float>(g) / groupCount;
                outcome = addSample(group, entry.samples[s], fraction);
            }
            // Pending reads are finished before the group is closed. finishGroup is told whether
            // every sample was handled, and a stop or refusal then ends the build with no further
            // groups added.
            frameStore.finishReads();
            finishGroup(instrument, group, frameStore.bytesHeld(), outcome == Outcome::done);
            if (outcome != Outcome::done)
                return outcome;
        }
        return Outcome::done;
    }

private:
    Outcome addSample(MGroup& group, const SampleEntry& entry, float fraction)
    {
        std::unique_ptr<MSoundFile> sound = openSampleSound(entry.wavPath);
        std::unique_ptr<MSample> sample;
        if (sound != nullptr)
            sample = sampleFromSound(instrument, std::move(sound), SampleFrames::loadLater);

        // Progress is reported before the sample is checked, so a stop takes effect even on a
        // sample that would then be left out.
        if (instrument.delegate != nullptr &&
            !instrument.delegate->loadProgress(fraction, group.name, entry.wavPath))
            return Outcome::stopped;

        // A sound that cannot be opened or loaded only leaves this sample out. The load goes on.
        if (sample == nullptr || !sample->loaded)
        {
            leftOut(entry.wavPath);
            return Outcome::done;
        }
        // The sample's record comes from the description, and its positions are clamped after the
        // record is set.
        sample->record = entry.record;
        sample->clampPositions();
        switch (frameStore.loadFrames(*sample, entry.wavPath, -1))
        {
        // Going over the memory limit refuses the whole instrument, while unreadable frames only
        // leave this sample out.
        case MFrameStore::Outcome::overMemoryLimit:
            return Outcome::refused;
        case MFrameStore::Outcome::unreadable:
            leftOut(entry.wavPath);
            break;
        case MFrameStore::Outcome::loaded:
            group.appendSample(std::move(sample));
            break;
        }
        return Outcome::done;
    }

    void leftOut(const std::string& path)
    {
        if (instrument.delegate != nullptr)
            instrument.delegate->sampleLeftOut(path);
    }

    MInstrument& instrument;
    const InstrumentDescription& description;
    MFrameStore frameStore;
};
} // namespace

bool descriptionPlayable(const InstrumentDescription& description, std::string& error)
{
    // Each text's error shows at most its first 40 characters.
    for (const std::string* text : {&description.name, &description.vendor, &description.extraText})
        if (!fitsString(*text, files::stringLimit))
        {
            error = "text too long or holding a zero byte: " + text->substr(0, 40);
            return false;
        }
    if (!fitsString(description.layoutXml, files::layoutXmlLimit))
    {
        error = "layout too long or holding a zero byte";
        return false;
    }
    if (!instrumentSettingsFit(description.record))
    {
        error = "the instrument's settings are beyond what the player plays";
        return false;
    }
    for (const GroupEntry& group : description.groups)
    {
        if (!fitsString(group.name, files::stringLimit))
        {
            error = "group name too long: " + group.name.substr(0, 40);
            return false;
        }
        if (!groupSettingsFit(group.record))
        {
            error = "the settings of group " + group.name + " are beyond what the player plays";
            return false;
        }
        for (const SampleEntry& sample : group.samples)
            if (!sampleSettingsFit(sample.record))
            {
                error = "the settings of a sample of " + sample.wavPath + " are beyond what the player plays";
                return false;
            }
    }
    return true;
}

bool buildInstrument(MInstrument& instrument, const InstrumentDescription& description, std::string& error)
{
    // Every check runs before instrument.clear(), so a failure here leaves the instrument
    // untouched.
    if (!descriptionPlayable(description, error))
        return false;
    // The voices' buffers alone may already take what streaming is allowed.
    if (instrument.streamingMemoryLimit < storedVoiceBufferBytes(description.record))
    {
        error = "the instrument's voices need more memory than is allowed";
        return false;
    }

    instrument.clear();
    instrument.resetControllers();
    InstrumentHeader header{description.name,      description.vendor,    description.extraText,
                            description.layoutXml, description.faceImage, description.record};
    const auto addGroups = [&] { return GroupsBuilder(instrument, description).build(); };
    switch (fillInstrument(instrument, std::move(header), addGroups))
    {
    case Outcome::refused:
        error = "the instrument's samples need more memory than is allowed";
        return false;
    // A stop from the delegate returns false with an empty error, which tells it apart from a
    // failure.
    case Outcome::stopped:
        error.clear();
        return false;
    case Outcome::done:
        break;
    }
    return true;
}

bool loadSfzInstrument(MInstrument& instrument, const std::string& sfzPath, std::vector<std::string>& notes,
                       std::string& error)
{
    InstrumentDescription description;
    // Embedded, as far as the import is concerned: every sample then reads its sound where the
    // file lies, whatever its format, with no note about where an instrument file would keep it.
    if (!importSfz(sfzPath, true, description, notes, error))
        return false;
    return buildInstrument(instrument, description, error);
}
} // namespace sfz
