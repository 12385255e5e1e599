#pragma once

// The built-in reverb of every instrument: eight parallel lowpass-feedback combs and four series
// allpasses per channel, the right channel's delays 23 samples longer. Its delay lines are held
// inside the object, allocated once with the instrument. Audio thread only.
//
// A reverb whose tail has died away rests: once its input has been silent for a while and every
// value it holds reads as 0 (denormals do), it stops computing until a sample that is not silent
// comes in. Resting changes no output: a silent state gives silence, and since every delay line
// holds only zeros, where their read positions stand makes no difference when it wakes.

#include <array>

class MReverb
{
public:
    MReverb();
    MReverb(const MReverb&) = delete;
    MReverb& operator=(const MReverb&) = delete;

    void setWet(float value);
    void setRoomSize(float value);
    void setDry(float value);
    void setDamping(float value);
    void setWidth(float value);
    void setMode(float value);

    void update();
    void process(float left, float right, float& wetLeft, float& wetRight) noexcept;
    bool resting() const noexcept { return isResting; }

    static constexpr int delayLineTotal = 25450;

    struct Comb
    {
        float feedback = 0.0f;
        float filterStore = 0.0f;
        float damp1 = 0.0f;
        float damp2 = 0.0f;
        float* buffer = nullptr;
        int length = 0;
        int index = 0;
    };

    struct Allpass
    {
        float feedback = 0.0f;
        float* buffer = nullptr;
        int length = 0;
        int index = 0;
    };

    float inputGain = 0.0f;
    float roomSize = 0.0f;
    float feedback = 0.0f;
    float damping = 0.0f;
    float dampingInEffect = 0.0f;
    float wet = 0.0f;
    float wet1 = 0.0f;
    float wet2 = 0.0f;
    float dry = 0.0f;
    float width = 0.0f;
    float mode = 0.0f;

    std::array<Comb, 8> combsLeft;
    std::array<Comb, 8> combsRight;
    std::array<Allpass, 4> allpassesLeft;
    std::array<Allpass, 4> allpassesRight;

private:
    bool holdsOnlySilence() const noexcept;
    void clearState() noexcept;

    std::array<float, delayLineTotal> delayLines{};
    int silentInputs = 0; // samples in a row whose input was 0
    bool isResting = false;
};
