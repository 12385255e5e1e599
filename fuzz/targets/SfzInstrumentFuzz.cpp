// Fuzz target "sfz": an SFZ instrument of one or more files (harness/SfzFiles.h says how the
// input holds them), read as the plug-in reads it: its name taken as the library scan takes it,
// then built in memory into an instrument that a previous input has filled, and played when it
// loads. Its regions may play the WAV files "a.wav" (mono 16-bit), "b.wav" (stereo 24-bit with a
// root key and a loop) and "c.wav" (mono 8-bit), or files of the input.

#include "harness/EnginePlay.h"
#include "harness/FuzzTarget.h"
#include "harness/SfzFiles.h"

#include "engine/MInstrument.h"
#include "engine/VRQDelegate.h"
#include "sfz/SfzImporter.h"
#include "sfz/SfzInstrumentLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
struct Loader
{
    Loader() { instrument.delegate = &declining; }

    VRQDelegate declining;
    MInstrument instrument;
    SfzFiles files;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    if (!loader.files.write({reinterpret_cast<const char*>(data), size}))
        return 0;
    const std::string path = loader.files.topPath();

    std::string name;
    sfz::readSfzName(path, name);

    std::vector<std::string> notes;
    std::string error;
    MInstrument& instrument = loader.instrument;
    instrument.setSuspended(true);
    const bool loaded = sfz::loadSfzInstrument(instrument, path, notes, error);
    instrument.setSuspended(false);
    if (loaded)
        playBriefly(instrument);
    return 0;
}
