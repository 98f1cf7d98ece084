#include "PresenceTracker.h"

void PresenceTracker::hostConnected(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    ++hostConnections[userId];
}

void PresenceTracker::hostDisconnected(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    const auto it = hostConnections.find(userId);
    if (it != hostConnections.end() && --it->second <= 0) {
        hostConnections.erase(it);
    }
}

bool PresenceTracker::isHostOnline(std::int64_t userId) const
{
    std::lock_guard lock(mutex);
    return hostConnections.contains(userId);
}
