#pragma once

#include <optional>
#include <string>
#include <string_view>

// A listening address of the service. Only loopback addresses are accepted: the service is a test
// double with unauthenticated control and must never be reachable from another machine.
struct LoopbackEndpoint
{
    std::string host;
    int port = 0;

    // "127.0.0.1:8080", "[::1]:0", "localhost:0" (taken as 127.0.0.1); nothing for anything else.
    static std::optional<LoopbackEndpoint> parse(std::string_view text);
    // The form a URL takes for this host ("[::1]" for IPv6).
    std::string urlHost() const;
};
