#pragma once

// Many RtmpPeer connections served by one poll() loop in the calling thread.

#include "RtmpPeer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class PeerGroup
{
public:
    RtmpPeer &add(std::unique_ptr<RtmpPeer> peer);
    // Waits up to timeoutMs for any socket, then reads and writes whatever is ready.
    void pollOnce(int timeoutMs);
    // Polls until done() holds (true) or the time is up (false).
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);
    // Polls for the given time, whatever arrives.
    void drain(std::chrono::milliseconds time);
    // Whether every peer has been accepted; names the first failure in failure.
    bool allConnected() const;
    std::string firstFailure() const;
    void closeAll();

    std::vector<std::unique_ptr<RtmpPeer>> peers;
};
