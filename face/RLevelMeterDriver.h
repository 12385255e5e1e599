#pragma once

// The one timer that lets every level meter of the process fall, 1 dB per 50 ms tick. Created with
// the first meter and deleted by JUCE at shutdown; it runs only while meters exist. Message thread only.

#include <juce_events/juce_events.h>

#include <vector>

class RLevelMeter;

class RLevelMeterDriver : public juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~RLevelMeterDriver() override;

    static RLevelMeterDriver& getInstance();
    static RLevelMeterDriver* getInstanceWithoutCreating();

    void addMeter(RLevelMeter* meter);
    void removeMeter(RLevelMeter* meter);
    size_t getNumMeters() const { return meters.size(); }

    void timerCallback() override;

private:
    RLevelMeterDriver() = default;

    std::vector<RLevelMeter*> meters;
    static RLevelMeterDriver* instance;

    JUCE_DECLARE_NON_COPYABLE(RLevelMeterDriver)
};
