#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

// Who is connected to the media server right now, as far as the web side needs to know: a host
// with a live connection is "already logged in". It also remembers when each host last proved
// who they are, since the media server's connect carries no secret of its own.
class PresenceTracker
{
public:
    using Clock = std::chrono::steady_clock;
    // Long enough for a sign-in's remaining requests and for the client's reconnection after a
    // dropped connection, short enough that a host's IDs alone are of little use later.
    static constexpr std::chrono::seconds hostConnectWindow{60};

    void hostConnected(std::int64_t userId);
    void hostDisconnected(std::int64_t userId);
    bool isHostOnline(std::int64_t userId) const;

    // The web side verified the host's password.
    void hostSignedIn(std::int64_t userId);
    // A host connect is taken within the window after a verified sign-in or after the host's
    // last connection ended, and only while the host has no live connection.
    bool mayConnectAsHost(std::int64_t userId) const;

private:
    struct Host
    {
        int connections = 0;
        Clock::time_point lastProof{};
    };
    mutable std::mutex mutex;
    std::map<std::int64_t, Host> hosts;
};
