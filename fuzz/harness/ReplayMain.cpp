// Replays inputs through one fuzz target without the fuzzing engine, so that the regression
// fixtures and the corpus run in every build, also where no compiler with a fuzzing engine is:
//
//   vornel_fuzz_replay_<target> FILE_OR_FOLDER...
//
// Every file named, and every file in every folder named (in name order), goes through the target
// once. The program ends with 0 when every input has been through; an input that crashes ends it
// there, with the input's path on the standard error.

#include "FuzzTarget.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace
{
namespace fs = std::filesystem;

char currentInput[4096];

void writeCurrentInput()
{
    const char prefix[] = "crashed on input: ";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    written = write(STDERR_FILENO, currentInput, std::strlen(currentInput));
    written = write(STDERR_FILENO, "\n", 1);
}

// The sanitizers report and end the process themselves; without them a fatal signal does.
#if defined(__SANITIZE_ADDRESS__)
void nameTheInputWhenItCrashes()
{
    __sanitizer_set_death_callback(writeCurrentInput);
}
#else
void onFatalSignal(int signalNumber)
{
    writeCurrentInput();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void nameTheInputWhenItCrashes()
{
    for (int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signalNumber, onFatalSignal);
}
#endif

std::vector<fs::path> inputsIn(const fs::path& path)
{
    std::vector<fs::path> inputs;
    std::error_code error;
    if (fs::is_directory(path, error))
    {
        for (const auto& entry : fs::directory_iterator(path, error))
            if (entry.is_regular_file(error))
                inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    }
    else if (fs::is_regular_file(path, error))
    {
        inputs.push_back(path);
    }
    return inputs;
}

bool replay(const fs::path& input)
{
    std::ifstream in(input, std::ios::binary);
    if (!in)
        return false;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::snprintf(currentInput, sizeof currentInput, "%s", input.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    nameTheInputWhenItCrashes();
    for (int i = 1; i < argc; ++i)
        for (const fs::path& input : inputsIn(argv[i]))
            if (!replay(input))
            {
                std::fprintf(stderr, "cannot read %s\n", input.c_str());
                return 1;
            }
    return 0;
}
