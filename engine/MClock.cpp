/*
 * Provides the default monotonic millisecond clock: one shared instance that reads the standard
 * steady clock.
 */
#include "MClock.h"

#include <chrono>

namespace
{
class SystemClock final : public MClock
{
public:
    double nowMs() const override
    {
        using namespace std::chrono;
        // The steady clock's epoch is unspecified, so only differences between two readings carry
        // meaning.
        return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

const MClock& MClock::system()
{
    static const SystemClock clock;
    return clock;
}
