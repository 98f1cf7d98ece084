#pragma once

#include "rtmp/Limits.h"
#include "rtmp/Messages.h"
#include "rtmp/RawMessage.h"
#include "rtmp/amf/Value.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rtmp {

// Reads a shared-object message body (type 19, or type 16 with its leading byte) without
// building a tree for what shared objects mostly hold: slots whose values are scalars or short
// strings. Those are kept as views into the bytes; anything compound or rare is decoded with
// amf::Reader as decodeSharedObject() does and kept as a Value, so a message is refused or
// accepted exactly as there, with the same Limits.
//
// The reader is meant to be kept and reused: its storage survives from one parse to the next,
// so that a steady stream of such messages costs no allocation. Views and events stay valid
// until the next parse() and only while the parsed bytes live.
class SharedObjectReader
{
public:
    class Event
    {
    public:
        SharedObjectEventType type() const { return eventType; }
        // Slot name of change, request change, success, remove and request remove; handler name
        // of send message; code of status.
        std::string_view key() const { return keyText; }
        // Level of status.
        std::string_view level() const
        {
            return eventType == SharedObjectEventType::Status ? text : std::string_view();
        }

        // The value of change and request change: Undefined for a change without value and for
        // the other events.
        amf::Value::Type valueType() const { return tree ? tree->type() : kind; }
        // Text of a String (and Xml, XmlDocument) value, else empty.
        std::string_view textValue() const;
        // Number, or Integer widened; else 0.
        double number() const;
        // Integer, else 0.
        std::int32_t integer() const;
        // Boolean, else false.
        bool boolean() const;
        // The value as a tree: built for values read inline, the kept Value otherwise (a copy
        // that shares its payload).
        amf::Value value() const;
        // Whether the value was kept as a tree at parse time.
        bool holdsTree() const { return tree != nullptr; }

        // Arguments of send message.
        std::span<const amf::Value> arguments() const { return {args, argumentCount}; }

        // The event in the tree form of decodeSharedObject().
        SharedObjectEvent toEvent() const;

    private:
        friend class SharedObjectReader;

        SharedObjectEventType eventType = SharedObjectEventType::Use;
        amf::Value::Type kind = amf::Value::Type::Undefined;
        bool flag = false;
        std::uint32_t treeIndex = 0xFFFFFFFFu; // into the reader's trees, none by default
        std::string_view keyText;
        // Text of an inline string value, or the level of status.
        std::string_view text;
        double numeric = 0; // Number, or Integer widened
        const amf::Value *tree = nullptr;
        const amf::Value *args = nullptr;
        std::size_t argumentCount = 0;
    };

    explicit SharedObjectReader(const Limits &limits = {});
    SharedObjectReader(const SharedObjectReader &) = delete;
    SharedObjectReader &operator=(const SharedObjectReader &) = delete;
    // The events move along with the storage they point into; the reader left behind is empty.
    SharedObjectReader(SharedObjectReader &&other) noexcept;
    SharedObjectReader &operator=(SharedObjectReader &&other) noexcept;

    // Reads one body; false (with error() saying what is wrong) for anything that
    // decodeSharedObject() refuses. After a failure the events are empty.
    bool parse(const RawMessage &message);
    bool parse(std::uint8_t messageType, std::span<const std::uint8_t> body);

    bool ok() const { return error.empty(); }
    // Empty after a successful parse.
    const std::string &errorText() const { return error; }

    std::string_view name() const { return objectName; }
    std::uint32_t version() const { return objectVersion; }
    bool persistent() const { return objectPersistent; }
    AmfEncoding encoding() const { return amf3 ? AmfEncoding::Amf3 : AmfEncoding::Amf0; }
    // One event per slot: a change that carries several slots gives one event each, in order.
    std::span<const Event> events() const { return {eventList.data(), eventCount}; }

    // The whole message in the tree form of decodeSharedObject().
    SharedObjectMessage toMessage() const;

private:
    static constexpr std::uint32_t NoTree = 0xFFFFFFFFu;
    // Longest key and text of a slot read in one step: the AMF3 length header is one byte.
    static constexpr std::size_t ShortText = 63;

    bool failWith(std::string text);
    bool readHeader(const std::uint8_t *&pos, const std::uint8_t *end);
    // Fast forms of the events; false means "not only what they handle" (or bad), and the event
    // is then read again by readWithReader(), whose verdict stands.
    bool changeInline(SharedObjectEventType type, const std::uint8_t *pos, const std::uint8_t *end);
    bool keyInline(SharedObjectEventType type, const std::uint8_t *pos, const std::uint8_t *end);
    bool statusInline(const std::uint8_t *pos, const std::uint8_t *end);
    bool readWithReader(SharedObjectEventType type, std::span<const std::uint8_t> data);
    void resolveTrees();
    // The next event, cleared; events are kept from parse to parse and only ever added.
    Event &nextEvent()
    {
        if (eventCount == eventList.size())
            growEvents();
        Event &event = eventList[eventCount++];
        event = Event();
        return event;
    }
    void growEvents();

    Limits limits;
    // The Limits allow every slot of the short form.
    bool shortSlots = false;
    bool amf3 = false;
    std::string_view objectName;
    std::uint32_t objectVersion = 0;
    bool objectPersistent = false;
    std::vector<Event> eventList;
    std::size_t eventCount = 0;
    std::vector<amf::Value> trees;
    std::string error;
};

} // namespace rtmp
