#pragma once

#include <rtmp/amf/Value.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct MediaConnection;

// One remote shared object of a meeting as the media server keeps it: slots in the order they
// were first set, a version that grows with every change, and the connections that use it.
class MeetingSharedObject
{
public:
    using Slot = std::pair<std::string, rtmp::amf::Value>;

    MeetingSharedObject(std::string name, bool persistent)
        : name(std::move(name)), persistent(persistent)
    {}

    const std::string name;
    const bool persistent;
    std::uint32_t version = 0;
    std::vector<Slot> slots;
    std::set<MediaConnection *> subscribers;

    const rtmp::amf::Value *find(const std::string &key) const;
    // Every write is a change with a version of its own, even of the value the slot holds:
    // a repeated write means something to the clients (the host showing a pod again, a deck's
    // slide set once more while it loads).
    void set(const std::string &key, rtmp::amf::Value value);
    bool remove(const std::string &key);
};
