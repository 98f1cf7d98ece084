#include "MediaServer.h"

#include "ConferenceApplication.h"
#include "ControlError.h"
#include "MediaConnection.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <future>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <span>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// A client that does not finish its handshake within the first, or its connect within the
// second, is dropped. A real client's handshake takes a few round trips.
constexpr std::uint32_t handshakeTimeoutMs = 5000;
// A client that does not finish its handshake and connect within this time is dropped.
constexpr std::uint32_t connectTimeoutMs = 15000;
// How often connections that have not finished their connect, or are ending, are looked at.
constexpr std::uint32_t unsettledSweepMs = 100;

// Gives a session its ping timeout and, as callbacks, HMAC-SHA256 from OpenSSL and random bytes
// from libsodium.
rtmp::ServerSession::Config sessionConfig(std::uint32_t pingTimeoutMs)
{
    rtmp::ServerSession::Config config;
    config.pingTimeoutMs = pingTimeoutMs;
    config.hmac = [](std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
        // A SHA-256 digest has exactly 32 bytes, so the length that HMAC reports needs no further
        // look.
        std::array<std::uint8_t, 32> out{};
        unsigned int length = 0;
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
             out.data(), &length);
        return out;
    };
    config.random = [](std::span<std::uint8_t> out) { randombytes_buf(out.data(), out.size()); };
    return config;
}

} // namespace

MediaServer::MediaServer(ConferenceApplication &application, std::size_t maxConnections)
    : application(application), maxConnections(maxConnections),
      maxHandshaking(std::min<std::size_t>(maxConnections, 1024))
{
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        throw std::runtime_error("cannot create the media server's wake-up descriptor");
    }
    pollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (pollFd < 0) {
        ::close(wakeFd);
        throw std::runtime_error("cannot create the media server's poller");
    }
    watch(wakeFd, EPOLLIN, wakeKey, EPOLL_CTL_ADD);
    application.closeConnection = [this](MediaConnection &connection, std::uint32_t graceMs) {
        markClosing(connection, graceMs == 0, nowMs() + graceMs);
    };
}

MediaServer::~MediaServer()
{
    // The thread has to be gone first, because the connections and lists are used from here on
    // without a lock.
    stop();
    for (auto &[id, connection] : connections) {
        // The application is called for each connection, so it must outlive this server. Should it
        // end others through closeConnection meanwhile, they only join closingConnections; the map
        // being walked does not change.
        application.connectionClosed(*connection);
        ::close(connection->fd);
    }
    connections.clear();
    if (listenFd >= 0) {
        ::close(listenFd);
    }
    ::close(wakeFd);
    ::close(pollFd);
}

// The key comes back with every event of the descriptor, and run() tells the wake-up descriptor,
// the listening socket and the connections apart by it.
void MediaServer::watch(int fd, std::uint32_t events, std::uint64_t key, int operation)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    ::epoll_ctl(pollFd, operation, fd, &event);
}

// Milliseconds since construction, cut to 32 bits, so the value wraps after about 49.7 days. Times
// must therefore be compared through their difference: with a deadline of 4294967290 and a present
// time of 5, the difference is 11, so the deadline has passed, though 5 is the smaller number.
std::uint32_t MediaServer::nowMs() const
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
}

// Returns the port that the socket really got, read back with getsockname. It differs from the
// endpoint's when that asks for port 0 and lets the system choose.
int MediaServer::bind(const LoopbackEndpoint &endpoint)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    // An IPv6 address in text form contains a colon and an IPv4 address never does, so this
    // decides the family.
    if (endpoint.host.find(':') != std::string::npos) {
        family = AF_INET6;
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(endpoint.port));
        ::inet_pton(AF_INET6, endpoint.host.c_str(), &v6->sin6_addr);
        length = sizeof(sockaddr_in6);
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(endpoint.port));
        ::inet_pton(AF_INET, endpoint.host.c_str(), &v4->sin_addr);
        length = sizeof(sockaddr_in);
    }
    listenFd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        throw std::runtime_error("cannot create the RTMP socket");
    }
    // Allows the port to be bound again right after a restart, while old connections still linger
    // in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listenFd, 512) != 0) {
        // The socket stays in listenFd, and the destructor closes it.
        throw std::runtime_error("cannot listen for RTMP on " + endpoint.urlHost() + ":" +
                                 std::to_string(endpoint.port) + ": " + std::strerror(errno));
    }
    watch(listenFd, EPOLLIN, listenKey, EPOLL_CTL_ADD);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&bound), &boundLength);
    return family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port)
                              : ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
}

void MediaServer::start()
{
    thread = std::thread([this] { run(); });
}

// The flag is set by a posted task, so the media thread itself writes it and it needs no lock, and
// the post also wakes a sleeping poller. Calling this twice, or without start(), does nothing. It
// must not be called on the media thread, which cannot join itself.
void MediaServer::stop()
{
    if (!thread.joinable()) {
        return;
    }
    post([this] { stopping = true; });
    thread.join();
}

// Queues the task before writing to the eventfd, so that the wake-up finds it there. Tasks run in
// the order they were queued.
void MediaServer::post(std::function<void()> task)
{
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(task));
    }
    // An eventfd adds up what is written to it: three posts before the loop wakes give one
    // wake-up, and runPosted() then takes all three.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
}

// The caller gives up after 10 seconds, but the task stays queued and may still run later, so it
// must not refer to the caller's local variables. Called on the media thread this can only time
// out, since the waiting thread is the one that would run the task.
nlohmann::json MediaServer::call(std::function<nlohmann::json(std::uint32_t)> task)
{
    // A promise can only be moved while std::function needs something it can copy, hence the
    // shared pointer. It also keeps the promise alive for a task that runs after the caller has
    // left.
    auto promise = std::make_shared<std::promise<nlohmann::json>>();
    auto future = promise->get_future();
    post([this, task = std::move(task), promise] {
        try {
            promise->set_value(task(nowMs()));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        throw ControlError(503, "the media server does not answer");
    }
    return future.get();
}

void MediaServer::runPosted()
{
    // Reading sets the counter back to zero; otherwise the poller would report it every turn. It
    // comes before the swap: a task posted in between is taken now and costs one spare wake-up,
    // whereas the other order could clear the wake-up of a task still in the queue.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof count);
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(queueMutex);
        // The tasks run without the lock, so a task may itself post; that one waits for the next
        // turn.
        tasks.swap(queue);
    }
    for (auto &task : tasks) {
        task();
    }
}

void MediaServer::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (connections.size() >= maxConnections) {
            ::close(fd);
            continue;
        }
        // Sockets that never finish the handshake must not keep newcomers out: the oldest of
        // them gives way, and sessions past the handshake keep their places.
        while (handshaking >= maxHandshaking && !handshakeOrder.empty()) {
            dropOldestHandshaking();
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        const auto id = nextConnectionId++;
        auto connection = std::make_unique<MediaConnection>(fd, id, sessionConfig(pingTimeoutMs));
        auto *added = connection.get();
        added->session.setOutputListener([this, added] {
            if (!added->listedToSend) {
                added->listedToSend = true;
                toSend.push_back(added);
            }
        });
        // Until the connect is accepted, the deadline guards against clients that never speak;
        // the sweeps that look for it come often while such a connection exists.
        const auto now = nowMs();
        added->acceptedMs = now;
        added->lastReceivedMs = now;
        added->closeDeadlineMs = now + handshakeTimeoutMs;
        ++handshaking;
        handshakeOrder.push_back(id);
        if (static_cast<std::int32_t>(now + unsettledSweepMs - nextSweepMs) < 0) {
            nextSweepMs = now + unsettledSweepMs;
        }
        watch(fd, EPOLLIN, id, EPOLL_CTL_ADD);
        connections.emplace(id, std::move(connection));
    }
}

void MediaServer::deliverEvents(MediaConnection &connection)
{
    // One buffer serves every read; a nested delivery would simply take a fresh one.
    auto events = std::move(spareEvents);
    connection.session.takeEvents(events);
    for (auto &event : events) {
        if (std::holds_alternative<rtmp::HandshakeCompleted>(event) && connection.handshaking) {
            handshakeSettled(connection);
            connection.closeDeadlineMs = connection.acceptedMs + connectTimeoutMs;
        }
        if (std::holds_alternative<rtmp::SessionClosed>(event)) {
            // What the session queued last (an error status) still goes out.
            markClosing(connection, connection.abrupt, nowMs() + 2000);
            continue;
        }
        application.handle(connection, std::move(event), nowMs());
    }
    events.clear();
    spareEvents = std::move(events);
}

void MediaServer::handshakeSettled(MediaConnection &connection)
{
    if (connection.handshaking) {
        connection.handshaking = false;
        --handshaking;
    }
    // The order is cleaned from its front, where the oldest are.
    while (!handshakeOrder.empty()) {
        const auto found = connections.find(handshakeOrder.front());
        if (found != connections.end() && found->second->handshaking) {
            break;
        }
        handshakeOrder.pop_front();
    }
}

void MediaServer::dropOldestHandshaking()
{
    const auto id = handshakeOrder.front();
    handshakeOrder.pop_front();
    const auto found = connections.find(id);
    if (found != connections.end() && found->second->handshaking) {
        // Gone at once, not at the end of the turn: one turn may accept a whole backlog.
        handshakeSettled(*found->second);
        closeNow(*found->second);
    }
}

void MediaServer::markClosing(MediaConnection &connection, bool abrupt, std::uint32_t deadlineMs)
{
    handshakeSettled(connection);
    connection.closing = true;
    connection.abrupt = abrupt;
    connection.closeDeadlineMs = deadlineMs;
    if (!connection.listedClosing) {
        connection.listedClosing = true;
        closingConnections.push_back(&connection);
    }
}

void MediaServer::receive(MediaConnection &connection)
{
    std::uint8_t buffer[64 * 1024];
    // A bounded number of reads per turn keeps one busy publisher from starving the others.
    for (int round = 0; round < 16 && !connection.session.isClosed(); ++round) {
        const auto got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
            connection.lastReceivedMs = nowMs();
            connection.session.feed(std::span(buffer, static_cast<std::size_t>(got)), nowMs());
            deliverEvents(connection);
            // The handshake's answer is not chunk output, so the session does not announce it.
            if (!connection.listedToSend && connection.session.hasOutput()) {
                connection.listedToSend = true;
                toSend.push_back(&connection);
            }
            // A short read emptied the socket; the poller, level-triggered, says when more
            // comes, so asking again now would only be refused.
            if (static_cast<std::size_t>(got) < sizeof buffer) {
                return;
            }
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        connection.session.transportClosed(nowMs());
        deliverEvents(connection);
        markClosing(connection, true, nowMs());
        return;
    }
}

void MediaServer::transmit(MediaConnection &connection)
{
    if (connection.abrupt) {
        return;
    }
    // Chunk headers and the shared bodies they frame go out in one gathered write.
    constexpr std::size_t maxPieces = 64;
    std::array<std::span<const std::uint8_t>, maxPieces> pieces;
    std::array<iovec, maxPieces> vectors;
    for (;;) {
        // Peeking leaves the bytes in the session, and only what the kernel accepted is consumed
        // afterwards. If 5000 bytes are offered and 3000 taken, the next write starts at the
        // 3001st.
        const auto count = connection.session.peekOutput(pieces);
        if (count == 0) {
            connection.writeBlocked = false;
            break;
        }
        std::size_t offered = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // iovec has no const form; sendmsg only reads from the buffers.
            vectors[i] = {const_cast<std::uint8_t *>(pieces[i].data()), pieces[i].size()};
            offered += pieces[i].size();
        }
        msghdr message{};
        message.msg_iov = vectors.data();
        message.msg_iovlen = count;
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const auto sent = ::sendmsg(connection.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            connection.session.consumeOutput(static_cast<std::size_t>(sent));
            if (static_cast<std::size_t>(sent) < offered) {
                // The socket's buffer is full; more would only be refused.
                connection.writeBlocked = true;
                break;
            }
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // An interrupted call says nothing about the socket and is repeated at once; the other
            // two errors mean that its buffer is full.
            connection.writeBlocked = errno != EINTR;
            if (!connection.writeBlocked) {
                continue;
            }
            break;
        }
        markClosing(connection, true, nowMs());
        return;
    }
    // Writability is asked for only while something waits, or every turn would wake for it.
    if (connection.writeBlocked != connection.watchingWrite) {
        connection.watchingWrite = connection.writeBlocked;
        watch(connection.fd, connection.writeBlocked ? EPOLLIN | EPOLLOUT : EPOLLIN, connection.id,
              EPOLL_CTL_MOD);
    }
}

void MediaServer::transmitListed()
{
    // Sending may not add to the list (only the application's handling does), but index it
    // anyway rather than hold iterators across the calls.
    for (std::size_t i = 0; i < toSend.size(); ++i) {
        auto &connection = *toSend[i];
        connection.listedToSend = false;
        // A blocked connection is skipped and leaves the list here; run() lists it again when the
        // poller reports it writable.
        if (!connection.writeBlocked && connection.session.hasOutput()) {
            transmit(connection);
        }
    }
    toSend.clear();
}

void MediaServer::closeFinished()
{
    if (closingConnections.empty()) {
        return;
    }
    const auto now = nowMs();
    std::vector<MediaConnection *> ended;
    std::erase_if(closingConnections, [&](MediaConnection *connection) {
        const bool drained = !connection->session.hasOutput();
        const bool overdue = static_cast<std::int32_t>(now - connection->closeDeadlineMs) >= 0;
        if (connection->abrupt || drained || overdue) {
            ended.push_back(connection);
            return true;
        }
        return false;
    });
    for (auto *connection : ended) {
        closeNow(*connection);
    }
}

void MediaServer::closeNow(MediaConnection &connection)
{
    application.connectionClosed(connection);
    ::close(connection.fd);
    std::erase(toSend, &connection);
    // The application may have ended others while it let this one go.
    std::erase(closingConnections, &connection);
    connections.erase(connection.id);
}

std::uint32_t MediaServer::sweep(std::uint32_t now)
{
    const std::uint32_t interval =
        pingTimeoutMs == 0 ? 1000 : std::max<std::uint32_t>(pingTimeoutMs / 2, 50);
    std::uint32_t wait = interval;
    for (auto &[id, connection] : connections) {
        if (connection->closing || connection->session.isClosed()) {
            continue;
        }
        if (!connection->joined) {
            if (static_cast<std::int32_t>(now - connection->closeDeadlineMs) >= 0) {
                // Never finished its handshake or its connect.
                markClosing(*connection, true, now);
            } else {
                wait = std::min(wait, unsettledSweepMs);
            }
            continue;
        }
        if (pingTimeoutMs == 0) {
            continue;
        }
        // A device that vanished answers nothing, and TCP alone would keep its connection,
        // and with it the host's "already logged in", for many minutes. A peer whose bytes
        // keep coming has not vanished, though its answer may be late: a publisher's answer
        // waits behind all the media it has queued, which a busy service reads more slowly
        // than it comes. Only a peer silent for the whole timeout is judged by its answer.
        if (now - connection->lastReceivedMs >= pingTimeoutMs) {
            connection->session.tick(now);
        }
        if (connection->session.isClosed()) {
            deliverEvents(*connection);
            markClosing(*connection, true, now);
            continue;
        }
        const std::uint32_t since = now - connection->lastPingMs;
        if (since >= interval) {
            connection->session.ping(now);
            connection->lastPingMs = now;
        } else {
            wait = std::min(wait, interval - since);
        }
    }
    return now + wait;
}

void MediaServer::run()
{
    std::vector<epoll_event> ready(256);
    int timeout = 0;
    while (!stopping) {
        // The wait can be zero or negative when something is overdue, and a negative timeout would
        // make epoll_wait sleep without limit, so it is raised to 1 ms.
        const int count = ::epoll_wait(pollFd, ready.data(), static_cast<int>(ready.size()),
                                       std::max(timeout, 1));
        if (count < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < count; ++i) {
            const auto key = ready[static_cast<std::size_t>(i)].data.u64;
            const auto events = ready[static_cast<std::size_t>(i)].events;
            if (key == wakeKey) {
                runPosted();
                continue;
            }
            if (key == listenKey) {
                acceptConnections();
                continue;
            }
            // Looked up by id, not by pointer: ids are not reused, so an event for a connection
            // that is gone finds nothing.
            const auto found = connections.find(key);
            if (found == connections.end()) {
                continue;
            }
            auto &connection = *found->second;
            // Clearing the flag lets transmitListed() try again; transmit() stops asking for
            // writability once the output is gone.
            if (events & EPOLLOUT) {
                connection.writeBlocked = false;
                if (!connection.listedToSend) {
                    connection.listedToSend = true;
                    toSend.push_back(&connection);
                }
            }
            // The poller reports hang-ups and errors unasked. receive() handles them too, since
            // its recv then returns 0 or fails and the connection is ended.
            if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                receive(connection);
            }
        }
        auto now = nowMs();
        int wait = application.tick(now);
        if (static_cast<std::int32_t>(now - nextSweepMs) >= 0) {
            nextSweepMs = sweep(now);
        }
        // Anything an event produced, on any connection, goes out now; a connection whose
        // socket is full waits for its turn from the poller.
        transmitListed();
        closeFinished();
        // What the application sent while connections ended.
        transmitListed();
        now = nowMs();
        wait = std::min<int>(wait, static_cast<std::int32_t>(nextSweepMs - now));
        // The sweep passes over ending connections, so the loop itself turns at least every 100 ms
        // to notice that one has drained or is overdue.
        if (!closingConnections.empty()) {
            wait = std::min<int>(wait, static_cast<int>(unsettledSweepMs));
        }
        timeout = wait;
    }
}
