/*
 * Supplies the starting values for instrument descriptions: the constructor fills in the format
 * version, the default texts, the default record and the built-in layout. The record builders zero
 * every byte first and then set only the fields that differ. sampleRecordForSound reads a sound
 * file's length, loop and root key into a sample record.
 */
#include "InstrumentDescription.h"

#include "SndfileSound.h"

#include "engine/EngineConfig.h"
#include "files/FilesConfig.h"
#include "resources/DefaultLayout.h"

#include <cstring>
#include <memory>

namespace sfz
{
InstrumentDescription::InstrumentDescription()
    : formatVersion(files::maxFormatVersion), name(engine::defaultInstrumentName),
      vendor(engine::defaultVendorName), record(defaultInstrumentRecord()),
      layoutXml(resources::defaultLayoutXml)
{
}

InstrumentRecord defaultInstrumentRecord()
{
    InstrumentRecord r;
    // Zeroing first leaves every field not named below, and any padding, at zero.
    std::memset(&r, 0, sizeof r);
    // Both the in-effect and the stored twins are set, so a load puts the same values into effect.
    r.streamBufferFrames = r.storedStreamBufferFrames = engine::defaultStreamBufferFrames;
    r.sixteenBit = r.storedSixteenBit = 1;
    r.diskStreaming = r.storedDiskStreaming = 1;
    r.polyphony = r.storedPolyphony = engine::defaultPolyphony;
    r.interpolation = engine::defaultInterpolation;
    r.velocityCurve = velocityCurveNormal;
    r.lfoShape = lfoShapeTriangle;
    r.lfoDestination = engine::defaultLfoDestination;
    r.lfoDepthSource = engine::defaultLfoDepthSource;
    r.lfoRate = engine::defaultLfoRate;
    r.velocityFloor = engine::defaultVelocityFloor;
    return r;
}

GroupRecord defaultGroupRecord()
{
    GroupRecord r;
    std::memset(&r, 0, sizeof r);
    r.activationController = 1;
    r.keyHigh = 127;
    r.velocityHigh = 127;
    return r;
}

bool sampleRecordForSound(const std::string& wavPath, SampleRecord& out)
{
    const std::unique_ptr<MSoundFile> sound = openSampleSound(wavPath);
    // A sound that cannot be opened returns false and leaves out untouched.
    if (sound == nullptr)
        return false;
    SampleRecord r;
    std::memset(&r, 0, sizeof r);
    r.rootKey = sound->hasRootKey() ? static_cast<int8_t>(sound->getRootKey()) : 60;
    r.keyLow = 0;
    r.keyHigh = 127;
    r.velocityLow = 0;
    r.velocityHigh = 127;
    // The index of the last frame: 44100 frames give 44099, and an empty sound gives 0.
    r.end = sound->getLengthInFrames() > 0 ? sound->getLengthInFrames() - 1 : 0;
    r.release = files::defaultSampleRelease;
    if (sound->hasLoop())
    {
        r.loopMode = loopModeLoop;
        r.loopStart = sound->getLoopStart();
        r.loopEnd = sound->getLoopEnd();
    }
    else
    {
        // Without a loop the loop mode stays zero from the memset, and the loop end lies at the
        // sample's end.
        r.loopEnd = r.end;
    }
    // out is assigned only once the whole record has been built.
    out = r;
    return true;
}
} // namespace sfz
