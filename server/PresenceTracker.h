#pragma once

#include <cstdint>
#include <map>
#include <mutex>

// Who is connected to the media server right now, as far as the web side needs to know: a host
// with a live connection is "already logged in".
class PresenceTracker
{
public:
    void hostConnected(std::int64_t userId);
    void hostDisconnected(std::int64_t userId);
    bool isHostOnline(std::int64_t userId) const;

private:
    mutable std::mutex mutex;
    std::map<std::int64_t, int> hostConnections;
};
