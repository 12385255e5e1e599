#pragma once

// The one disk-streaming thread of the process. Instruments register on construction and leave
// on destruction; the first starts the thread, the last stops it. Each refill request wakes the
// thread once (a counting semaphore), and every wake-up lets every registered instrument service
// the outstanding requests of its voices.

#include "VRQThreadClient.h"

namespace streaming
{
void registerClient(VRQThreadClient* client);
void unregisterClient(VRQThreadClient* client);

// Audio thread: wakes the thread for one pass. Never blocks or allocates.
void requestService() noexcept;

// For tests: whether the thread runs, and how many instruments are registered.
bool isRunning();
int clientCount();
} // namespace streaming
