#pragma once

// What the process-wide streaming thread serves: every live instrument registers as one.
class VRQThreadClient
{
public:
    virtual ~VRQThreadClient() = default;
    virtual void serviceStreams() = 0;
};
