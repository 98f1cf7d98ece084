#pragma once

#include "rtmp/amf/Value.h"

#include <cstddef>
#include <string>
#include <unordered_map>

// The slots of a shared object in the order the server listed them, with a name index so that a
// sync of many slots stays linear. data() is an object Value sharing the payload: a handler that
// keeps it sees a snapshot, because later changes copy the payload first.
class SharedObjectSlots
{
public:
    SharedObjectSlots();

    void clear();
    // The previous value, undefined when the slot is new.
    rtmp::amf::Value set(const std::string &name, const rtmp::amf::Value &value);
    // False when there was no such slot.
    bool remove(const std::string &name, rtmp::amf::Value *oldValue = nullptr);
    bool contains(const std::string &name) const;
    const rtmp::amf::Value &get(const std::string &name) const;
    std::size_t size() const { return index.size(); }

    const rtmp::amf::Value &data() const { return slotValues; }

private:
    rtmp::amf::Value slotValues;
    std::unordered_map<std::string, std::size_t> index;
};
