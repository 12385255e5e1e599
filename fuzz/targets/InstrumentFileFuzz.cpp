// Fuzz target "instrument": a whole instrument file, with its embedded audio and face data, read
// as the plug-in reads it: its name and vendor peeked as the library scan does, then loaded in
// place into an instrument that a previous input has filled, and played when it loads. Sample
// paths that are not embedded may name the scratch folder's WAV files ("a.wav", "b.wav",
// "sub/c.wav"); a missing sample is offered to a delegate that declines.

#include "harness/EnginePlay.h"
#include "harness/FuzzTarget.h"
#include "harness/ScratchFolder.h"

#include "engine/MInstrument.h"
#include "files/InstrumentFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
struct Reader
{
    Reader() { instrument.delegate = &declining; }

    VRQDelegate declining;
    MInstrument instrument;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Reader reader;
    const ScratchFolder& scratch = ScratchFolder::get();
    if (!scratch.write("input.vrq", {data, size}))
        return 0;
    const std::string path = scratch.path("input.vrq");

    std::string text;
    peekInstrumentText(path, text, false);
    peekInstrumentText(path, text, true);
    loadAndPlay(reader.instrument, path);
    return 0;
}
