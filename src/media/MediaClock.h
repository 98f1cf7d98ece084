#pragma once

#include <chrono>
#include <cstdint>

namespace media {

// The one clock of capture, encoding and playing. It is the system's monotonic clock, so that
// two processes on one machine read the same time (the latency measurement relies on it).
class MediaClock
{
public:
    static std::int64_t nowUs()
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static std::int64_t nowMs() { return nowUs() / 1000; }

    MediaClock() = delete;
};

} // namespace media
