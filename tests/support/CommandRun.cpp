/*
 * Runs a command line through popen with standard error merged in, gathering the output in
 * 512-byte pieces until the pipe ends.
 */
#include "CommandRun.h"

#include <cstdio>
#include <sys/wait.h>

RunResult runCommand(const std::string& commandLine)
{
    const std::string command = commandLine + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        result.output += buffer;
    const int status = pclose(pipe);
    // A command ended by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
