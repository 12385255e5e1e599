#pragma once

// The one disk-streaming thread of the process. Instruments register on construction and leave
// on destruction; the first starts the thread, the last stops it. A refill request marks work to
// do, and every pass of the thread lets every registered instrument service the outstanding
// requests of its voices.
//
// While there is work the thread looks for more at short intervals, so that a request from the
// audio thread is a store to an atomic flag and nothing more. Only after a while without work does
// it sleep until woken: then the next request wakes it through the kernel, once.

#include "VRQThreadClient.h"

#include <cstdint>

namespace streaming
{
void registerClient(VRQThreadClient* client);
void unregisterClient(VRQThreadClient* client);

// Audio thread: asks for a pass. Never blocks or allocates, and calls into the kernel only when
// the thread sleeps after a time without work.
void requestService() noexcept;
// The same, waking the thread at once wherever it waits: for a caller that is about to wait for
// the pass anyway (an offline render), never for the audio thread in real time.
void requestServiceNow() noexcept;

// For tests: whether the thread runs, how many instruments are registered, and how many times
// the thread has gone to sleep until woken.
bool isRunning();
int clientCount();
uint64_t sleepCount();
} // namespace streaming
