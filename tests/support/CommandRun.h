#pragma once

// Runs a command line through the shell for tests that drive the project's programs, and keeps
// what it printed on standard output and standard error together.

#include <string>

struct RunResult
{
    int exitCode = -1;  // -1 when the command could not run or did not exit by itself
    std::string output; // standard output and error together
};

RunResult runCommand(const std::string& commandLine);
