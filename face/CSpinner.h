#pragma once

// The busy indicator: a faint ring of twelve petals in which, every 75 ms, the next petal lights
// up and fades out over half a second. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class CSpinner : public juce::Component, public juce::Timer
{
public:
    CSpinner();

    void paint(juce::Graphics& g) override;
    void visibilityChanged() override;
    void timerCallback() override;

    // Geometry of the petal at the bottom, as the last paint computed it.
    float getPetalWidth() const { return petalWidth; }
    float getPetalLength() const { return petalLength; }
    float getPetalX() const { return petalX; }
    float getPetalY() const { return petalY; }
    juce::Point<float> getPivot() const;
    const std::vector<float>& getPetalAngles() const { return petalAngles; }
    int getCurrentPetal() const { return currentPetal; }

private:
    // One lit petal. It lives only for a moment: its destructor hands it to JUCE's animator,
    // which fades a snapshot of it out.
    class ProgressPetal : public juce::Component
    {
    public:
        ProgressPetal(const juce::AffineTransform& transform, const juce::Path& path);
        ~ProgressPetal() override;

        void paint(juce::Graphics& g) override;

    private:
        juce::AffineTransform transform;
        juce::Path path;
    };

    void updatePetalGeometry();
    juce::AffineTransform rotationForPetal(int index) const;

    float petalWidth = 0.0f;
    float petalLength = 0.0f;
    float petalX = 0.0f;
    float petalY = 0.0f;
    juce::Path petalPath;
    std::vector<float> petalAngles;
    int currentPetal = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CSpinner)
};
