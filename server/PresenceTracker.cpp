/*
 * Connection counts and proof times per host share one mutex; a sign-in or the end of the last
 * connection stamps the time that later decides whether a connect is taken.
 */
#include "PresenceTracker.h"

void PresenceTracker::hostConnected(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    ++hosts[userId].connections;
}

void PresenceTracker::hostDisconnected(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    const auto it = hosts.find(userId);
    // The count is tested before it is lowered, so a stray disconnect neither takes it below zero
    // nor renews the proof.
    if (it != hosts.end() && it->second.connections > 0 && --it->second.connections == 0) {
        // The client reconnects by itself after a drop, without signing in again.
        it->second.lastProof = Clock::now();
    }
}

bool PresenceTracker::isHostOnline(std::int64_t userId) const
{
    std::lock_guard lock(mutex);
    const auto it = hosts.find(userId);
    return it != hosts.end() && it->second.connections > 0;
}

void PresenceTracker::hostSignedIn(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    hosts[userId].lastProof = Clock::now();
}

bool PresenceTracker::mayConnectAsHost(std::int64_t userId) const
{
    std::lock_guard lock(mutex);
    const auto it = hosts.find(userId);
    // A default time means no proof yet; the steady clock's epoch may be recent, so the age check
    // alone could pass.
    if (it == hosts.end() || it->second.connections > 0 ||
        it->second.lastProof == Clock::time_point{}) {
        return false;
    }
    return Clock::now() - it->second.lastProof <= hostConnectWindow;
}
