/*
 * Finds slots by a linear scan over their names, which keeps them in the order they were first
 * set.
 */
#include "MeetingSharedObject.h"

#include <algorithm>

const rtmp::amf::Value *MeetingSharedObject::find(const std::string &key) const
{
    const auto it = std::find_if(slots.begin(), slots.end(),
                                 [&](const Slot &slot) { return slot.first == key; });
    // Points into the slots vector, so adding or removing a slot later can leave it dangling.
    return it == slots.end() ? nullptr : &it->second;
}

void MeetingSharedObject::set(const std::string &key, rtmp::amf::Value value)
{
    const auto it = std::find_if(slots.begin(), slots.end(),
                                 [&](const Slot &slot) { return slot.first == key; });
    if (it == slots.end()) {
        slots.emplace_back(key, std::move(value));
    } else {
        it->second = std::move(value);
    }
    ++version;
}

bool MeetingSharedObject::remove(const std::string &key)
{
    const auto it = std::find_if(slots.begin(), slots.end(),
                                 [&](const Slot &slot) { return slot.first == key; });
    if (it == slots.end()) {
        return false;
    }
    slots.erase(it);
    // Reached only when a slot was erased; removing an absent key leaves the version unchanged.
    ++version;
    return true;
}
