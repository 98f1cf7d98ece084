/*
 * Keeps named values in listed order, with the pairs in an object Value and an index from name to
 * position, which set() and remove() change together because a stale position would reach the
 * wrong slot.
 */
#include "SharedObjectSlots.h"

SharedObjectSlots::SharedObjectSlots() : slotValues(rtmp::amf::Value::object()) {}

void SharedObjectSlots::clear()
{
    slotValues = rtmp::amf::Value::object();
    index.clear();
}

rtmp::amf::Value SharedObjectSlots::set(const std::string &name, const rtmp::amf::Value &value)
{
    auto &members = slotValues.mutableObject().members;
    const auto it = index.find(name);
    if (it == index.end()) {
        // Taken before the append, the size is the position the new slot will get.
        index.emplace(name, members.size());
        members.emplace_back(name, value);
        return rtmp::amf::Value();
    }
    rtmp::amf::Value old = std::move(members[it->second].second);
    members[it->second].second = value;
    return old;
}

bool SharedObjectSlots::remove(const std::string &name, rtmp::amf::Value *oldValue)
{
    const auto it = index.find(name);
    if (it == index.end())
        return false;
    auto &members = slotValues.mutableObject().members;
    const std::size_t position = it->second;
    if (oldValue)
        *oldValue = members[position].second;
    members.erase(members.begin() + std::ptrdiff_t(position));
    index.erase(it);
    // Positions after the erased slot move down by one: with a, b, c at 0, 1, 2, removing b leaves
    // c at 1.
    for (auto &entry : index) {
        if (entry.second > position)
            --entry.second;
    }
    return true;
}

bool SharedObjectSlots::contains(const std::string &name) const
{
    return index.count(name) != 0;
}

const rtmp::amf::Value &SharedObjectSlots::get(const std::string &name) const
{
    // Static, so the reference returned for an unknown name stays valid.
    static const rtmp::amf::Value none;
    const auto it = index.find(name);
    return it == index.end() ? none : slotValues.asObject().members[it->second].second;
}
