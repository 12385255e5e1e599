/*
 * Turns the arguments into RenderOptions, stopping with a message at the first bad one. Options
 * that take a value may appear anywhere and are range-checked. All other arguments are positional
 * and taken in order: instrument, MIDI file, output.
 */
#include "RenderOptions.h"

#include <charconv>
#include <vector>

namespace
{
// The whole text must be a number: "512x" fails the end check, and " 512" or "+512" are refused
// because from_chars skips no spaces and takes no plus sign.
template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}
} // namespace

std::optional<RenderOptions> parseRenderOptions(int argc, const char* const* argv, std::string& error)
{
    RenderOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The value is simply the next argument, so "--rate --block" tries "--block" as the rate
        // and fails the number check.
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" || arg == "--block" || arg == "--channels")
        {
            if (!hasValue)
            {
                error = arg + " needs a value";
                return std::nullopt;
            }
            const std::string value = argv[++i];
            if (arg == "--rate")
            {
                // Exponents are accepted for the rate, so "1e5" reads as 100000 and passes.
                if (!parseNumber(value, options.sampleRate) || options.sampleRate < 8000.0 ||
                    options.sampleRate > 384000.0)
                {
                    error = "the rate must be a number from 8000 to 384000";
                    return std::nullopt;
                }
            }
            else if (arg == "--block")
            {
                if (!parseNumber(value, options.blockSize) || options.blockSize < 1 ||
                    options.blockSize > 65536)
                {
                    error = "the block size must be a whole number from 1 to 65536";
                    return std::nullopt;
                }
            }
            else if (!parseNumber(value, options.channels) ||
                     (options.channels != 2 && options.channels != 32))
            {
                error = "the channel count must be 2 or 32";
                return std::nullopt;
            }
        }
        else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
        {
            positional.push_back(arg);
        }
    }
    // Exactly three positionals are needed; an extra one is an error too.
    if (positional.size() != 3)
    {
        error = "expected an instrument, a MIDI file and an output file";
        return std::nullopt;
    }
    options.instrumentPath = positional[0];
    options.midiPath = positional[1];
    options.outputPath = positional[2];
    return options;
}
