/*
 * Serves its peers from the calling thread. Every round builds a new poll list from the peers
 * still up, then lets the ready ones read, which runs their event handlers, and send. runUntil
 * repeats such rounds until a condition holds, usually one those handlers change; drain is the
 * same loop with a condition that stays false.
 */
#include "PeerGroup.h"

#include <poll.h>

RtmpPeer &PeerGroup::add(std::unique_ptr<RtmpPeer> peer)
{
    peers.push_back(std::move(peer));
    return *peers.back();
}

void PeerGroup::pollOnce(int timeoutMs)
{
    std::vector<pollfd> fds;
    // Runs parallel to fds: peers that are down are skipped, so an index into fds need not match
    // one into peers.
    std::vector<RtmpPeer *> polled;
    fds.reserve(peers.size());
    polled.reserve(peers.size());
    for (auto &peer : peers) {
        if (peer->isDown()) {
            continue;
        }
        short events = peer->readPaused ? 0 : POLLIN;
        if (peer->wantsWrite()) {
            events |= POLLOUT;
        }
        fds.push_back({peer->socketFd(), events, 0});
        polled.push_back(peer.get());
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) {
        return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        // A hang-up also goes to readAvailable, where recv reports the end and the peer is marked
        // down.
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !polled[i]->readPaused) {
            polled[i]->readAvailable();
        }
        if (fds[i].revents & POLLOUT) {
            polled[i]->flush();
        }
    }
}

bool PeerGroup::runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = RtmpPeer::Clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - RtmpPeer::Clock::now());
        if (left.count() <= 0) {
            return done();
        }
        // The cap bounds how long one wait can delay the next look at done(): with 2,000 ms left
        // it is 50, with 12 left it is 12.
        pollOnce(int(std::min<long long>(left.count(), 50)));
    }
    return true;
}

void PeerGroup::drain(std::chrono::milliseconds time)
{
    runUntil([] { return false; }, time);
}

bool PeerGroup::allConnected() const
{
    for (const auto &peer : peers) {
        if (!peer->connected) {
            return false;
        }
    }
    return true;
}

std::string PeerGroup::firstFailure() const
{
    for (const auto &peer : peers) {
        if (!peer->failure.empty()) {
            return peer->label() + ": " + peer->failure;
        }
        if (peer->isDown()) {
            return peer->label() + ": connection closed";
        }
    }
    return {};
}

void PeerGroup::closeAll()
{
    for (auto &peer : peers) {
        peer->shutDown();
    }
    peers.clear();
}
