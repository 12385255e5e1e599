/*
 * A lazily created singleton holds raw pointers to the live meters. Its timer runs only while that
 * list is non-empty, and each tick calls fall on every meter in it.
 */
#include "RLevelMeterDriver.h"

#include "FaceConfig.h"
#include "RLevelMeter.h"

#include <algorithm>

RLevelMeterDriver* RLevelMeterDriver::instance = nullptr;

RLevelMeterDriver::~RLevelMeterDriver()
{
    stopTimer();
    // Clearing the pointer makes a later getInstanceWithoutCreating return null rather than a
    // deleted driver.
    if (instance == this)
        instance = nullptr;
}

RLevelMeterDriver& RLevelMeterDriver::getInstance()
{
    if (instance == nullptr)
        instance = new RLevelMeterDriver();
    return *instance;
}

RLevelMeterDriver* RLevelMeterDriver::getInstanceWithoutCreating()
{
    return instance;
}

void RLevelMeterDriver::addMeter(RLevelMeter* meter)
{
    if (meters.empty())
        startTimer(face::meterTickMs);
    meters.push_back(meter);
}

void RLevelMeterDriver::removeMeter(RLevelMeter* meter)
{
    meters.erase(std::remove(meters.begin(), meters.end(), meter), meters.end());
    if (meters.empty())
        stopTimer();
}

void RLevelMeterDriver::timerCallback()
{
    for (RLevelMeter* meter : meters)
        meter->fall();
}
