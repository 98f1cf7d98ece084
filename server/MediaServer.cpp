#include "MediaServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

MediaServer::MediaServer()
{
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        throw std::runtime_error("cannot create the media server's wake-up descriptor");
    }
}

MediaServer::~MediaServer()
{
    stop();
    if (listenFd >= 0) {
        ::close(listenFd);
    }
    ::close(wakeFd);
}

int MediaServer::bind(const LoopbackEndpoint &endpoint)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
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
    const int yes = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(listenFd, 64) != 0) {
        throw std::runtime_error("cannot listen for RTMP on " + endpoint.urlHost() + ":" +
                                 std::to_string(endpoint.port) + ": " + std::strerror(errno));
    }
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

void MediaServer::stop()
{
    if (!thread.joinable()) {
        return;
    }
    post([this] { stopping = true; });
    thread.join();
}

void MediaServer::post(std::function<void()> task)
{
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
}

void MediaServer::runPosted()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeFd, &count, sizeof count);
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(queueMutex);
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
        // Until the engine's server session is wired in, a connection is refused at once, so
        // that a client reports a failed connect instead of waiting.
        ::close(fd);
    }
}

void MediaServer::run()
{
    while (!stopping) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 1000);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (fds[1].revents & POLLIN) {
            runPosted();
        }
        if (fds[0].revents & POLLIN) {
            acceptConnections();
        }
    }
}
