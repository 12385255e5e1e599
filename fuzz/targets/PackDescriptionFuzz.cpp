// Fuzz target "pack": a vornel-pack description, parsed with the scratch folder as its folder (its
// samples may name "a.wav", "b.wav" and "sub/c.wav" there); a description that parses is written
// as an instrument file, which is then loaded and played.

#include "harness/EnginePlay.h"
#include "harness/FuzzInput.h"
#include "harness/FuzzTarget.h"
#include "harness/ScratchFolder.h"

#include "engine/MInstrument.h"
#include "tools/pack/Description.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MInstrument instrument;
    const ScratchFolder& scratch = ScratchFolder::get();

    pack::InstrumentDescription description;
    std::string error;
    if (!pack::parseDescription(FuzzInput::text({data, size}), scratch.path(), description, error))
        return 0;
    const std::string written = scratch.path("packed.vrq");
    if (!pack::writeInstrument(description, written, error))
        return 0;
    loadAndPlay(instrument, written);
    return 0;
}
