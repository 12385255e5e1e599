#pragma once

// A level meter drawn from a picture at full level: a bar that rises from the bottom, or in fade
// mode the whole picture with an opacity that follows the level. New levels raise it at once;
// RLevelMeterDriver lets every meter fall. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class RLevelMeter : public juce::Component
{
public:
    explicit RLevelMeter(const juce::Image& picture);
    ~RLevelMeter() override;

    // Raises the meter to db when that is above the level it shows.
    void pushLevel(float db);
    // One fall step of the shared timer: down by one dB until one step below the minimum.
    void fall();

    float getLevelDb() const { return levelDb; }
    float getMinimumDb() const { return minimumDb; }
    bool isFadeMode() const { return fadeMode; }
    void setFadeMode(bool shouldFade);
    const juce::Image& getImage() const { return image; }

    // The share of the picture left dark: 0 at full level, 1 at the minimum and below.
    float emptyFraction() const;

    void paint(juce::Graphics& g) override;

private:
    juce::Image image;
    bool fadeMode = false;
    float minimumDb;
    float levelDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RLevelMeter)
};
