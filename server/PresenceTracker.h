#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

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

    // The web side verified the host's password: one host connect may follow.
    void hostSignedIn(std::int64_t userId);
    // Takes the host connect that a verified sign-in, or the end of the host's last connection,
    // allows: once each, within the window, and only while the host has no live connection.
    // The connect carries nothing that proves who sends it, so what one sign-in allows must
    // not outlast its use.
    bool takeHostConnect(std::int64_t userId);

    // The client reconnects by itself at most this many times per sign-in after its
    // connection ended.
    static constexpr int reconnectionsPerSignIn = 3;

private:
    struct Host
    {
        int connections = 0;
        // A host connect is allowed until this time, when set; the first one taken closes it.
        std::optional<Clock::time_point> connectAllowedUntil;
        int reconnectionsLeft = 0;
    };
    mutable std::mutex mutex;
    std::map<std::int64_t, Host> hosts;
};
