/*
 * Keeps every live look-and-feel in a registry under one mutex, newest last, so that withdrawing
 * the current default can hand the role to the newest one still registered, or to none once the
 * registry is empty.
 */
#include "DefaultLookAndFeel.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
std::mutex registryLock;

std::vector<juce::LookAndFeel*>& livingLooks()
{
    static std::vector<juce::LookAndFeel*> looks;
    return looks;
}
} // namespace

void makeDefaultLookAndFeel(juce::LookAndFeel& look)
{
    const std::lock_guard<std::mutex> guard(registryLock);
    livingLooks().push_back(&look);
    juce::LookAndFeel::setDefaultLookAndFeel(&look);
}

void withdrawDefaultLookAndFeel(juce::LookAndFeel& look)
{
    const std::lock_guard<std::mutex> guard(registryLock);
    auto& looks = livingLooks();
    looks.erase(std::remove(looks.begin(), looks.end(), &look), looks.end());
    // Only the current default is replaced; withdrawing any other one leaves the default as it is.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel(looks.empty() ? nullptr : looks.back());
}
