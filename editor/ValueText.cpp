/*
 * Formats the value bubble's text. knobValueText maps the position through the same scaling
 * functions the instrument uses and then hands the result to one unit formatter. Controller
 * targets are tested before the switch, and each formatter does its rounding before it picks a
 * sign, so a value that rounds to zero never shows a minus.
 */
#include "ValueText.h"

#include "EditorConfig.h"
#include "TargetScaling.h"

#include <cmath>

namespace
{
// A plus sign for values above 0, so that offsets read as offsets; none for 0.
juce::String withSign(const juce::String& number, double value)
{
    return value > 0.0 ? "+" + number : number;
}

juce::String decibels(double db, bool signedValue)
{
    // Rounded first, so that -0.04 dB reads as 0.0 and not as -0.0.
    const double shown = std::round(db * 10.0) / 10.0;
    // A negative zero left by the rounding compares equal to 0.0, so it is replaced by a positive
    // zero before it is printed.
    const juce::String number(shown == 0.0 ? 0.0 : shown, 1);
    return (signedValue ? withSign(number, shown) : number) + " dB";
}

juce::String wholeDecibels(int db)
{
    return juce::String(db) + " dB";
}

juce::String time(double ms, bool signedValue)
{
    const double magnitude = std::abs(ms);
    juce::String number;
    // The rounded magnitude picks the unit, so 999.6 ms reads as "1.00 s" and not "1000 ms".
    if (std::round(magnitude) < 1000.0)
        number = juce::String(juce::roundToInt(magnitude)) + " ms";
    else
        number = juce::String(magnitude / 1000.0, 2) + " s";
    // The sign comes from the rounded value, so -0.3 ms shows "0 ms" with no minus.
    const long rounded = std::lround(ms);
    if (rounded < 0)
        return "-" + number;
    return signedValue && rounded > 0 ? "+" + number : number;
}

juce::String hertz(double hz)
{
    // At 9.995 or above, two decimals would print "10.00", so one decimal is used from there on.
    return juce::String(hz, hz < 9.995 ? 2 : 1) + " Hz";
}

juce::String percent(double proportion)
{
    return juce::String(juce::roundToInt(proportion * 100.0)) + "%";
}

juce::String panText(double pan)
{
    // Pans smaller than 0.005 either way round to 0 and read as "C".
    const int amount = juce::roundToInt(std::abs(pan) * 100.0);
    if (amount == 0)
        return "C";
    return (pan < 0.0 ? "L " : "R ") + juce::String(amount);
}

juce::String semitonesAndCents(double semitones)
{
    // The value is rounded to whole cents once and then split: 2.37 semitones gives 237 cents,
    // which reads "+2 st 37 ct", and 0.25 gives "+25 ct".
    const long cents = std::lround(semitones * 100.0);
    if (cents == 0)
        return "0 st";
    const juce::String sign = cents < 0 ? "-" : "+";
    const long whole = std::labs(cents) / 100;
    const long rest = std::labs(cents) % 100;
    if (whole == 0)
        return sign + juce::String(rest) + " ct";
    juce::String text = sign + juce::String(whole) + " st";
    if (rest != 0)
        text << " " << juce::String(rest) << " ct";
    return text;
}
} // namespace

namespace editor
{
juce::String knobValueText(int target, double v, int bendRange)
{
    // Controller targets form a range: the CC number is the offset from firstControllerTarget, and
    // the value is v × 127, truncated and kept within 0 to 127.
    if (target >= firstControllerTarget && target <= lastControllerTarget)
        return "CC " + juce::String(target - firstControllerTarget) + ": " +
               juce::String(scaling::controllerValue(v));

    switch (target)
    {
    case knob::volume:
        return decibels(scaling::volumeDb(v), true);
    case knob::velocityFloor:
        return wholeDecibels(scaling::velocityFloorDb(v));
    case knob::velocityOffset:
        return wholeDecibels(scaling::velocityOffsetDb(v));
    case knob::pitchBend:
        // v = 0.75 with a bend range of 2 gives 0.5 × 2 = 1 semitone, which reads "+1 st".
        return semitonesAndCents(static_cast<double>(scaling::pitchBendAmount(v)) * bendRange);
    case knob::pan:
    case knob::groupPan:
        return panText(scaling::pan(v));
    case knob::lfoRate:
        return hertz(scaling::lfoRateHz(v));
    case knob::lfoDepth:
    case knob::reverbLevel:
        return percent(scaling::proportion(v));
    case knob::glideTime:
        return time(scaling::glideMs(v), false);
    case knob::groupVolume:
        return decibels(scaling::groupVolumeDb(v), true);
    case knob::attackOffset:
    case knob::decayOffset:
    case knob::releaseOffset:
        return time(scaling::envelopeOffsetMs(v), true);
    case knob::sustainOffset:
        return decibels(scaling::sustainOffsetDb(v), true);
    case knob::releaseTriggerFade:
        return time(scaling::releaseTriggerFadeMs(v), false);
    default:
        return {};
    }
}
} // namespace editor
