/*
 * Finds the web side's connections among the process's own descriptors and shuts down those whose
 * request comes too slowly. One thread alternates scan, which matches sockets in /proc/self/fd to
 * entries by peer address and port, and enforce, which compares each entry with its time limits.
 * The HTTP threads report the stages of a request through headRead, handlerStarted and
 * handlerFinished into the same map, under the same mutex. The watch calls shutdown and not close,
 * because the descriptor belongs to the HTTP library. It relies on Linux for /proc and the socket
 * queries.
 */
#include "WebConnectionWatch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// How often the descriptors are looked at; more often while connections wait for a thread.
constexpr std::chrono::milliseconds scanInterval{250};
constexpr std::chrono::milliseconds busyScanInterval{50};
// A connection younger than this is not made to give way: it is more likely the one that
// waits than one that holds a thread.
constexpr std::chrono::seconds leastAgeToGiveWay{1};

// The peer of a TCP socket in the form httplib gives it (numeric address, port).
bool peerOf(int fd, std::string &address, int &port)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0) {
        return false;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&peer);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&peer);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

// Failures and other address families give -1, which equals no port being watched, so scan passes
// over such sockets.
int localPort(int fd)
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        return -1;
    }
    if (local.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in *>(&local)->sin_port);
    }
    if (local.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_port);
    }
    return -1;
}

// The kernel counts from the start of the connection, so a body's progress is the difference
// between two readings. Under TLS the count is of encrypted bytes.
std::uint64_t bytesReceived(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return 0;
    }
    return info.tcpi_bytes_received;
}

// Counts what was written to the socket and the peer has not acknowledged yet. A failed query
// reads as nothing pending.
bool answerPending(int fd)
{
    int unsent = 0;
    return ::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0;
}

// Bytes that arrived and that no thread has read: a connection that waits for its thread.
bool unread(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, SIOCINQ, &waiting) == 0 && waiting > 0;
}

} // namespace

WebConnectionWatch::WebConnectionWatch(std::function<std::size_t()> waiting)
    : waiting(std::move(waiting))
{}

WebConnectionWatch::~WebConnectionWatch()
{
    // The thread uses the members of this object, and destroying a std::thread that is still
    // joinable ends the process.
    stop();
}

// The address must have the same text form from httplib and from peerOf, or a report and its
// descriptor would land in two entries. A space separates the parts because IPv6 addresses contain
// colons.
std::string WebConnectionWatch::peerKey(const std::string &address, int port)
{
    return address + " " + std::to_string(port);
}

void WebConnectionWatch::start(int port)
{
    watchedPort = port;
    thread = std::thread([this] { run(); });
}

void WebConnectionWatch::stop()
{
    {
        // Setting the flag under the mutex keeps it from falling between the watcher's test and
        // its sleep, where the notification would be lost. The lock is released before the join,
        // since run needs it to wake and leave.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    // Makes a call before start, or a second call, do nothing here.
    if (thread.joinable()) {
        thread.join();
    }
}

void WebConnectionWatch::headRead(const std::string &address, int port, std::uint64_t contentLength)
{
    std::lock_guard lock(mutex);
    // Creates the entry if the request was faster than the next scan. Its fd is -1 then, and scan
    // fills that in and keeps the time set here.
    auto &connection = connections[peerKey(address, port)];
    connection.headDone = true;
    connection.inHandler = false;
    connection.since = Clock::now();
    connection.contentLength = contentLength;
    // Without a descriptor the count cannot be read yet; scan takes it as soon as it has found the
    // socket.
    connection.bytesAtHeadKnown = connection.fd >= 0;
    connection.bytesAtHead = connection.fd >= 0 ? bytesReceived(connection.fd) : 0;
}

void WebConnectionWatch::handlerStarted(const std::string &address, int port)
{
    std::lock_guard lock(mutex);
    // Exempts the connection from enforce while the service itself is working.
    connections[peerKey(address, port)].inHandler = true;
}

void WebConnectionWatch::handlerFinished(const std::string &address, int port)
{
    std::lock_guard lock(mutex);
    auto &connection = connections[peerKey(address, port)];
    connection.inHandler = false;
    // From here the connection owes the head of its next request, with a fresh headTime.
    connection.headDone = false;
    connection.since = Clock::now();
}

void WebConnectionWatch::run()
{
    // The mutex is held through scan and enforce and released just during the wait, so reports
    // from the HTTP threads block for the length of a pass.
    std::unique_lock lock(mutex);
    while (!stopping) {
        const auto now = Clock::now();
        scan(now);
        enforce(now);
        const bool busy = waiting() > 0;
        wake.wait_for(lock, busy ? busyScanInterval : scanInterval, [this] { return stopping; });
    }
}

void WebConnectionWatch::scan(Clock::time_point now)
{
    // Marks the entries as unseen; those not found again are dropped at the end. If the folder
    // cannot be opened, the early return comes before that step and the entries stay.
    for (auto &[key, connection] : connections) {
        connection.seen = false;
    }
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return;
    }
    const int own = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor of this directory listing.
        if (end == entry->d_name || *end != '\0' || number == own) {
            continue;
        }
        const int fd = static_cast<int>(number);
        struct stat status
        {};
        if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
            localPort(fd) != watchedPort) {
            continue;
        }
        std::string address;
        int port = 0;
        // The listening socket has no peer.
        if (!peerOf(fd, address, port)) {
            continue;
        }
        auto [it, fresh] = connections.try_emplace(peerKey(address, port));
        auto &connection = it->second;
        // The age of a connection counts from the scan that first saw it, unless a report made the
        // entry earlier.
        if (fresh) {
            connection.since = now;
        }
        connection.fd = fd;
        connection.seen = true;
        if (connection.headDone && !connection.bytesAtHeadKnown) {
            connection.bytesAtHead = bytesReceived(fd);
            connection.bytesAtHeadKnown = true;
        }
    }
    ::closedir(dir);
    // A later connection from the same address and port must not inherit the times of a closed
    // one.
    std::erase_if(connections, [](const auto &entry) { return !entry.second.seen; });
}

void WebConnectionWatch::enforce(Clock::time_point now)
{
    // Keys are collected first and handled after the loop, because erasing entries inside it would
    // invalidate its iterator.
    std::vector<std::string> ending;
    std::vector<std::pair<Clock::time_point, std::string>> mayGiveWay;
    for (auto &[key, connection] : connections) {
        if (connection.inHandler || connection.fd < 0) {
            continue;
        }
        if (!connection.headDone) {
            // An answer still on its way counts as the previous request's time.
            if (answerPending(connection.fd)) {
                connection.since = now;
                continue;
            }
            if (now - connection.since > headTime) {
                ending.push_back(key);
            } else if (now - connection.since >= leastAgeToGiveWay && !unread(connection.fd)) {
                mayGiveWay.emplace_back(connection.since, key);
            }
            continue;
        }
        const auto got = bytesReceived(connection.fd) - connection.bytesAtHead;
        // A request without a body has length 0 and passes here at once.
        if (got >= connection.contentLength) {
            // The body is in: its handler, if the request has one, holds the connection from
            // now; if it has none, the next request's head is owed from now.
            connection.headDone = false;
            connection.since = now;
            continue;
        }
        const auto elapsed = now - connection.since;
        if (elapsed > headTime) {
            const auto beyond =
                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed - headTime).count();
            // At 12 s the body is 2000 ms past the grace time of 10 s and owes 2000 * 16384 / 1000
            // = 32768 bytes.
            const auto required =
                static_cast<std::uint64_t>(beyond) * leastBodyBytesPerSecond / 1000;
            // The minimum caps the demand at the announced length: a body of 8192 bytes must be
            // complete 500 ms after the grace time.
            if (got < std::min(required, connection.contentLength)) {
                ending.push_back(key);
                continue;
            }
        }
        if (elapsed >= leastAgeToGiveWay && !unread(connection.fd)) {
            mayGiveWay.emplace_back(connection.since, key);
        }
    }
    // While connections wait for a thread, the oldest of those that hold one and still owe
    // their request give way.
    const auto waitingNow = waiting();
    if (waitingNow > 0 && !mayGiveWay.empty()) {
        // Pairs sort by time first, so the longest-standing connections lead. With three waiting
        // and two candidates, both candidates go.
        std::sort(mayGiveWay.begin(), mayGiveWay.end());
        for (std::size_t i = 0; i < std::min(waitingNow, mayGiveWay.size()); ++i) {
            ending.push_back(mayGiveWay[i].second);
        }
    }
    for (const auto &key : ending) {
        const auto found = connections.find(key);
        if (found == connections.end()) {
            continue;
        }
        // The descriptor may have been closed and taken again since the scan.
        std::string address;
        int port = 0;
        if (peerOf(found->second.fd, address, port) && peerKey(address, port) == key &&
            localPort(found->second.fd) == watchedPort) {
            ::shutdown(found->second.fd, SHUT_RDWR);
        }
        // A descriptor still open at the next scan can come back as a new entry with a new start
        // time.
        connections.erase(found);
    }
}
