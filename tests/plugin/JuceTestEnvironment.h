#pragma once

// Test programs that use JUCE start its message system once, on the main thread, for all tests.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

class JuceTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
