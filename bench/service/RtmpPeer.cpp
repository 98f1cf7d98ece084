/*
 * Joins a client session, which turns bytes into events and requests into bytes, to one TCP
 * socket. start connects, switches the socket to non-blocking and sends the first output; after
 * that a poll loop calls readAvailable and flush. Events first update the peer's own fields and
 * then reach onEvent, so a handler already finds clientId and connected set. Once down is set,
 * neither reading nor sending touches the socket.
 */
#include "RtmpPeer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

RtmpPeer::RtmpPeer(std::string label)
    : session(config()), name(std::move(label)), started(Clock::now())
{}

RtmpPeer::~RtmpPeer()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

rtmp::ClientSession::Config RtmpPeer::config()
{
    rtmp::ClientSession::Config c;
    c.hmac = [](std::span<const uint8_t> key, std::span<const uint8_t> data) {
        std::array<uint8_t, 32> out{};
        unsigned int length = 0;
        HMAC(EVP_sha256(), key.data(), int(key.size()), data.data(), data.size(), out.data(),
             &length);
        return out;
    };
    // Handshake filler only; nothing depends on it being unpredictable.
    c.random = [engine = std::mt19937(std::random_device{}())](std::span<uint8_t> out) mutable {
        for (auto &b : out) {
            b = uint8_t(engine());
        }
    };
    return c;
}

uint32_t RtmpPeer::nowMs() const
{
    // Counts from construction and wraps after 2^32 ms, about 49.7 days.
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

bool RtmpPeer::start(int port, const std::string &app,
                     std::vector<rtmp::amf::Value> connectArguments)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failure = "cannot create a socket";
        down = true;
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // The socket still blocks here, so the call ends with a final result instead of EINPROGRESS.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        failure = "cannot connect to the media server";
        down = true;
        return false;
    }
    // Without this, small writes could wait for the acknowledgement of earlier ones and add to the
    // measured latencies.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    rtmp::ClientSession::ConnectParams params;
    params.app = app;
    params.tcUrl = "rtmp://127.0.0.1:" + std::to_string(port) + "/" + app;
    params.objectEncoding = rtmp::AmfEncoding::Amf3;
    params.extraArguments = std::move(connectArguments);
    session.connect(std::move(params), nowMs());
    flush();
    return true;
}

void RtmpPeer::readAvailable()
{
    if (down) {
        return;
    }
    uint8_t buffer[64 * 1024];
    // Bounded, so that one busy connection cannot keep the others waiting.
    for (int round = 0; round < 16; ++round) {
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        // Taken before decoding, so the session's own work does not count as latency; all events
        // of this chunk share it.
        const auto when = Clock::now();
        if (got > 0) {
            bytesReceived += uint64_t(got);
            session.feed(std::span<const uint8_t>(buffer, size_t(got)), nowMs());
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        } else {
            // The session hears of the end before its events are taken, so whatever it reports
            // about the close still reaches the handler before the return below.
            session.transportClosed(nowMs());
            down = true;
        }
        for (auto &event : session.takeEvents()) {
            if (auto *accepted = std::get_if<rtmp::Connected>(&event)) {
                clientId = accepted->info.get("clientid").toText();
                connected = true;
            } else if (auto *rejected = std::get_if<rtmp::ConnectRejected>(&event)) {
                failure = "connect rejected: " + rejected->info.get("description").toText();
            } else if (auto *error = std::get_if<rtmp::SessionError>(&event)) {
                failure = error->description;
            } else if (std::holds_alternative<rtmp::SessionClosed>(event)) {
                down = true;
            }
            if (onEvent) {
                onEvent(*this, event, when);
            }
        }
        if (down) {
            return;
        }
    }
    flush();
}

bool RtmpPeer::wantsWrite() const
{
    // Either a partly sent buffer is left over or the session holds output that has not been
    // fetched yet.
    return !down && (outboxSent < outbox.size() || session.hasOutput());
}

void RtmpPeer::flush()
{
    while (!down) {
        // New output is fetched only when the old buffer is used up, which keeps the byte order.
        // If the socket takes 6,000 of 10,000 bytes, outboxSent is 6,000 and the next send starts
        // there.
        if (outboxSent >= outbox.size()) {
            outbox = session.takeOutput();
            outboxSent = 0;
            if (outbox.empty()) {
                return;
            }
        }
        const auto sent = ::send(fd, outbox.data() + outboxSent, outbox.size() - outboxSent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            outboxSent += size_t(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        } else {
            failure = "the connection broke while sending";
            down = true;
        }
    }
}

void RtmpPeer::shutDown()
{
    if (fd >= 0) {
        ::close(fd);
        // Keeps the destructor from closing the same number again, which could by then belong to
        // another socket.
        fd = -1;
    }
    down = true;
}
