/*
 * Keeps one level in dB that pushLevel only raises and fall lowers by a step per tick of the
 * shared driver, repainting on each change; paint turns the level into the dark share of the
 * picture. Construction registers the meter with the driver and destruction unregisters it.
 */
#include "RLevelMeter.h"

#include "FaceConfig.h"
#include "RLevelMeterDriver.h"

#include <cmath>

RLevelMeter::RLevelMeter(const juce::Image& picture)
    : image(picture), minimumDb(face::meterMinimumDb), levelDb(face::meterMinimumDb)
{
    setSize(image.getWidth(), image.getHeight());
    // A new meter shows full level and falls from there.
    pushLevel(0.0f);
    setOpaque(false);
    RLevelMeterDriver::getInstance().addMeter(this);
}

RLevelMeter::~RLevelMeter()
{
    // Does not create the driver, so a meter that outlives its deletion at shutdown does not bring
    // it back.
    if (RLevelMeterDriver* driver = RLevelMeterDriver::getInstanceWithoutCreating())
        driver->removeMeter(this);
}

void RLevelMeter::pushLevel(float db)
{
    if (db > levelDb)
    {
        levelDb = db;
        repaint();
    }
}

void RLevelMeter::fall()
{
    if (levelDb >= minimumDb)
    {
        levelDb -= face::meterFallDbPerTick;
        repaint();
    }
}

void RLevelMeter::setFadeMode(bool shouldFade)
{
    fadeMode = shouldFade;
    repaint();
}

float RLevelMeter::emptyFraction() const
{
    return std::fmin(std::fabs(levelDb / minimumDb), 1.0f);
}

void RLevelMeter::paint(juce::Graphics& g)
{
    g.setOpacity(1.0f);
    const float f = emptyFraction();
    if (fadeMode)
    {
        g.setOpacity(1.0f - f);
        g.drawImageAt(image, 0, 0);
        return;
    }
    const int w = image.getWidth();
    const int h = image.getHeight();
    // With a minimum of -60 dB and a level of -15 dB, f is 0.25, so a 200-pixel picture shows its
    // lower 150 rows.
    const int top = static_cast<int>(static_cast<float>(h) * f);
    if (top < h)
        g.drawImage(image, 0, top, w, h - top, 0, top, w, h - top);
}
