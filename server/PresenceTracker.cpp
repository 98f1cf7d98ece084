/*
 * Keeps, under one mutex, each host's connection count and a single-use, timed permission to
 * connect. Sign-in opens the permission, takeHostConnect spends it, and the end of the last
 * connection reopens it while reconnections remain.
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
    // Testing the count before lowering it keeps a surplus disconnect from going below zero. Going
    // from 2 to 1 opens no window.
    if (it != hosts.end() && it->second.connections > 0 && --it->second.connections == 0 &&
        it->second.reconnectionsLeft > 0) {
        // The client reconnects by itself after a drop, without signing in again.
        --it->second.reconnectionsLeft;
        it->second.connectAllowedUntil = Clock::now() + hostConnectWindow;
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
    auto &host = hosts[userId];
    host.connectAllowedUntil = Clock::now() + hostConnectWindow;
    host.reconnectionsLeft = reconnectionsPerSignIn;
}

bool PresenceTracker::takeHostConnect(std::int64_t userId)
{
    std::lock_guard lock(mutex);
    const auto it = hosts.find(userId);
    if (it == hosts.end() || it->second.connections > 0 || !it->second.connectAllowedUntil) {
        return false;
    }
    const bool inTime = Clock::now() <= *it->second.connectAllowedUntil;
    // Cleared before the result is known to the caller, so a late attempt uses up the permission
    // too.
    it->second.connectAllowedUntil.reset();
    return inTime;
}
