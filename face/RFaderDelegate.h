#pragma once

// Told of every change a user makes to an RFader. The editor implements it. Message thread only.

class RFader;

class RFaderDelegate
{
public:
    // notDragging is false while the handle is being dragged and true for clicks, double clicks
    // and the wheel.
    virtual void faderValueChanged(RFader* fader, bool notDragging) = 0;

protected:
    ~RFaderDelegate() = default;
};
