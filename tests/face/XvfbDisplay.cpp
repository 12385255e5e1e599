#include "XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

XvfbDisplay::~XvfbDisplay()
{
    if (server > 0)
    {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

bool XvfbDisplay::ensureDisplay()
{
    const char* current = std::getenv("DISPLAY");
    if (current != nullptr && *current != 0)
        return true;
    // Test programs running side by side take turns to pick a number and start their server: two
    // servers started on one number together leave the one that keeps it without its socket,
    // since the other removes it as it gives up.
    const int turn = open("/tmp/vornel-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (turn >= 0)
        while (flock(turn, LOCK_EX) != 0 && errno == EINTR)
        {
        }
    bool started = false;
    // JUCE falls back to display 0 when DISPLAY is unset, so programs running beside this one
    // would connect to a server on 0 and lose it when this one stops: use a high number.
    for (int number = firstDisplayNumber; number < firstDisplayNumber + displayNumbersToTry && !started;
         ++number)
    {
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(lock.c_str(), F_OK) == 0)
            continue;
        if (start(number))
        {
            setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
            started = true;
        }
    }
    if (turn >= 0)
        close(turn);
    return started;
}

bool XvfbDisplay::start(int number)
{
    int ready[2];
    if (pipe(ready) != 0)
        return false;
    const std::string display = ":" + std::to_string(number);
    const std::string fd = std::to_string(ready[1]);
    const char* arguments[] = {"Xvfb", display.c_str(), "-displayfd", fd.c_str(),     "-nolisten",
                               "tcp",  "-screen",       "0",          "1280x1024x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    // The server's own messages stay out of the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(arguments), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (spawned != 0)
    {
        server = -1;
        close(ready[0]);
        return false;
    }

    // The server writes its display number and a line break once it accepts connections; end of
    // file means it gave up (another server took the number first). The whole line is read before
    // the pipe is closed: the server takes a failed write of the line break as fatal, and a pipe
    // closed after the number's first digit left the tests without a screen now and then.
    const bool announced = readLine(ready[0]);
    close(ready[0]);
    if (announced)
        return true;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    server = -1;
    return false;
}

bool XvfbDisplay::readLine(int fd)
{
    bool gotDigits = false;
    for (;;)
    {
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return false;
        if (c == '\n')
            return gotDigits;
        gotDigits = true;
    }
}
