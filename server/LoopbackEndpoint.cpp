/*
 * Accepts a host and port only when the host is a literal loopback address or "localhost", which
 * is replaced without a name lookup. parse stores an IPv6 host without brackets and urlHost puts
 * them back.
 */
#include "LoopbackEndpoint.h"

#include <arpa/inet.h>
#include <charconv>

std::optional<LoopbackEndpoint> LoopbackEndpoint::parse(std::string_view text)
{
    // The last colon, because an IPv6 host has colons of its own: "[::1]:80" splits into "[::1]"
    // and "80".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string host(text.substr(0, colon));
    const auto portText = text.substr(colon + 1);
    int port = -1;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The number must fill the rest of the text, so "80x" is refused.
    if (ec != std::errc() || end != portText.data() + portText.size() || portText.empty() ||
        port < 0 || port > 65535) {
        return std::nullopt;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        if ((ntohl(v4.s_addr) >> 24) != 127) {
            return std::nullopt;
        }
    } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (!IN6_IS_ADDR_LOOPBACK(&v6)) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return LoopbackEndpoint{host, port};
}

std::string LoopbackEndpoint::urlHost() const
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}
