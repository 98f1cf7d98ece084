// The meeting's remote shared objects: use, release, requested changes and removals, messages,
// and the writes that the service makes itself.
#include "ConferenceApplication.h"

#include "MediaConnection.h"
#include "MeetingStore.h"
#include "WebText.h"

#include <rtmp/amf/Reader.h>
#include <rtmp/amf/Writer.h>

#include <algorithm>
#include <iostream>

using rtmp::SharedObjectEvent;
using rtmp::SharedObjectEventType;
using rtmp::amf::Value;

namespace {

struct CatalogueEntry
{
    std::string_view baseName;
    // Decides whether the object is loaded from and saved to the store, and is also announced to
    // clients. meetingAttendeesSO is announced as persistent although liveOnly keeps it out of the
    // store.
    bool persistent;
};

// The objects a meeting has; each is named by its base name, "-" and the conference ID.
constexpr CatalogueEntry catalogue[] = {
    {"privateModeSO", true},   {"streamsSO", false},       {"cammicSO", false},
    {"hideAttendeesSO", true}, {"documentCenterSO", true}, {"slidePresenterSO", true},
    {"layoutSO", true},        {"onOffSO", true},          {"shareDesktopSO", false},
    {"youTubeSO", true},       {"guestRightsSO", true},    {"meetingAttendeesSO", true},
    {"youTubeTimerSO", true},
};

// Kept by the service from who is connected, so never read back from the store.
bool liveOnly(std::string_view baseName)
{
    return baseName == "meetingAttendeesSO";
}

// Limits a client's direct changes: at 2000 slots a new name is refused, while an existing slot
// may still change. The name limit below is in bytes.
constexpr std::size_t maxSlots = 2000;
constexpr std::size_t maxSlotName = 256;

} // namespace

// The result has three states: no value for an unknown name, otherwise the persistent flag. A
// plain test of the optional asks only whether the name is known, so "streamsSO" passes it
// although its flag is false.
std::optional<bool> ConferenceApplication::catalogued(std::string_view baseName)
{
    for (const auto &entry : catalogue) {
        if (entry.baseName == baseName) {
            return entry.persistent;
        }
    }
    return std::nullopt;
}

// Asked only for changes and removals that a client requests on the object itself. writeSlots does
// not ask, so a server method that uses it must rely on its own checks.
bool ConferenceApplication::clientMayWrite(const MediaConnection &connection,
                                           const std::string &baseName) const
{
    // The host drives the layout and the slides directly; everything else changes through the
    // server methods or the service itself.
    return connection.isHost && (baseName == "layoutSO" || baseName == "slidePresenterSO" ||
                                 baseName == "youTubeSO" || baseName == "youTubeTimerSO");
}

// Creates the object at its first use in the room and fills it from the store then; later calls
// return the one in memory. It creates whatever name it is given, so names from clients must pass
// the catalogue first.
MeetingSharedObject &ConferenceApplication::sharedObject(MeetingRoom &room,
                                                         const std::string &baseName)
{
    auto &slot = room.sharedObjects[baseName];
    if (slot) {
        return *slot;
    }
    const bool persistent = catalogued(baseName).value_or(false);
    slot = std::make_unique<MeetingSharedObject>(baseName + "-" + room.conferenceId, persistent);
    if (persistent && !liveOnly(baseName)) {
        if (const auto stored = store.sharedObject(slot->name)) {
            for (const auto &[key, bytes] : stored->slots) {
                // A slot that cannot be decoded is left out, and the rest of the object still
                // loads.
                auto value = rtmp::amf::Reader::decodeAmf3(bytes);
                if (value) {
                    slot->slots.emplace_back(key, std::move(value.value()));
                }
            }
            // The version goes on from the stored one instead of starting again with the new
            // object.
            slot->version = stored->version;
        }
    }
    return *slot;
}

void ConferenceApplication::persist(const MeetingRoom &, const MeetingSharedObject &object)
{
    // Cutting at the first "-" finds the base name even if the conference ID has dashes of its
    // own, as in "layoutSO-a-b". This needs catalogue names without a dash.
    if (!object.persistent || liveOnly(object.name.substr(0, object.name.find('-')))) {
        return;
    }
    MeetingStore::StoredSharedObject stored;
    stored.version = object.version;
    // The whole object is saved each time, not just the changed slot. A value that cannot be
    // encoded is missing from the store but stays in memory.
    for (const auto &[key, value] : object.slots) {
        auto bytes = rtmp::amf::Writer::encodeAmf3(value);
        if (bytes) {
            stored.slots.emplace_back(key, std::move(bytes.value()));
        }
    }
    // A failed save is logged and goes no further: the change holds in memory and still reaches
    // the subscribers, and the next save of this object writes all its slots again.
    try {
        store.saveSharedObject(object.name, stored);
    } catch (const std::exception &error) {
        std::cerr << "meeting-service: cannot store " << object.name << ": " << error.what()
                  << std::endl;
    }
}

void ConferenceApplication::sendToSubscriber(MediaConnection &connection,
                                             const MeetingSharedObject &object,
                                             std::vector<SharedObjectEvent> events)
{
    rtmp::SharedObjectMessage message;
    message.name = object.name;
    message.version = object.version;
    message.persistent = object.persistent;
    message.events = std::move(events);
    connection.session.sendSharedObject(message);
}

// Changes memory first, then the store, then tells the subscribers. All changes of one call go out
// in one message, which carries the version the object has after the last of them.
void ConferenceApplication::writeSlots(MeetingRoom &room, const std::string &baseName,
                                       const std::vector<std::pair<std::string, Value>> &changes,
                                       const std::vector<std::string> &removals)
{
    auto &object = sharedObject(room, baseName);
    std::vector<SharedObjectEvent> events;
    for (const auto &[key, value] : changes) {
        object.set(key, value);
        events.push_back(SharedObjectEvent::change(key, value));
    }
    for (const auto &key : removals) {
        // Removing a slot that is not there makes no event, and a call that leaves no events
        // neither saves nor sends.
        if (object.remove(key)) {
            events.push_back(SharedObjectEvent::remove(key));
        }
    }
    if (events.empty()) {
        return;
    }
    persist(room, object);
    // Every subscriber gets these as plain changes, including the client whose server call caused
    // them.
    for (auto *subscriber : object.subscribers) {
        sendToSubscriber(*subscriber, object, events);
    }
}

void ConferenceApplication::sharedObjectMessage(MediaConnection &connection,
                                                rtmp::SharedObjectMessage &&message)
{
    auto *room = roomOf(connection);
    if (!room) {
        return;
    }
    // Only this meeting's objects of the catalogue: a name of another meeting finds nothing.
    const std::string suffix = "-" + room->conferenceId;
    // A name that is only the suffix has no base name and is refused too. In conference 42,
    // "layoutSO-42" passes and leaves "layoutSO".
    if (message.name.size() <= suffix.size() || !message.name.ends_with(suffix)) {
        return;
    }
    const auto baseName = message.name.substr(0, message.name.size() - suffix.size());
    // This must come before sharedObject, which would otherwise create an object for any name
    // sent.
    if (!catalogued(baseName)) {
        return;
    }
    auto &object = sharedObject(*room, baseName);

    // Events are handled in order, so one message can use an object and then change it. Refusing
    // an event leaves only the switch; those after it are still handled.
    for (auto &event : message.events) {
        switch (event.type) {
        case SharedObjectEventType::Use: {
            // An object already in use passes even at the limit, so that a repeated use gets the
            // full state again.
            if (connection.sharedObjects.size() >= 64 &&
                !connection.sharedObjects.count(object.name)) {
                break;
            }
            connection.sharedObjects.insert(object.name);
            object.subscribers.insert(&connection);
            // The clear comes before the slots, so that nothing from an earlier copy survives
            // beside the current values.
            std::vector<SharedObjectEvent> events = {SharedObjectEvent::useSuccess(),
                                                     SharedObjectEvent::clear()};
            for (const auto &[key, value] : object.slots) {
                events.push_back(SharedObjectEvent::change(key, value));
            }
            sendToSubscriber(connection, object, std::move(events));
            break;
        }
        case SharedObjectEventType::Release:
            // The connection's list of names and the object's list of subscribers mirror each
            // other, so both change together here and in the use above. The object itself stays in
            // the room with its slots.
            connection.sharedObjects.erase(object.name);
            object.subscribers.erase(&connection);
            break;
        case SharedObjectEventType::RequestChange: {
            if (!object.subscribers.count(&connection)) {
                break;
            }
            const bool allowed = clientMayWrite(connection, baseName) &&
                                 event.key.size() <= maxSlotName && !event.key.empty() &&
                                 webtext::isValidUtf8(event.key) && textIsUtf8(event.value) &&
                                 (object.find(event.key) || object.slots.size() < maxSlots);
            if (!allowed) {
                // Refused: the writer's copy goes back to what the service holds.
                const auto *current = object.find(event.key);
                // A slot that the service does not hold is answered with a removal, so that a
                // refused new slot disappears from the writer's copy as well.
                sendToSubscriber(connection, object,
                                 {current ? SharedObjectEvent::change(event.key, *current)
                                          : SharedObjectEvent::remove(event.key)});
                break;
            }
            object.set(event.key, event.value);
            persist(*room, object);
            // The writer hears of its own change as a success, everyone else as a change.
            for (auto *subscriber : object.subscribers) {
                if (subscriber == &connection) {
                    sendToSubscriber(*subscriber, object, {SharedObjectEvent::success(event.key)});
                } else {
                    sendToSubscriber(*subscriber, object,
                                     {SharedObjectEvent::change(event.key, event.value)});
                }
            }
            break;
        }
        case SharedObjectEventType::RequestRemove: {
            if (!object.subscribers.count(&connection)) {
                break;
            }
            if (!clientMayWrite(connection, baseName)) {
                // A refused removal is undone by sending the held value back. If there is no such
                // slot, the writer's copy is already right and needs no answer.
                if (const auto *current = object.find(event.key)) {
                    sendToSubscriber(connection, object,
                                     {SharedObjectEvent::change(event.key, *current)});
                }
                break;
            }
            // The writer gets the same removal event as the others, with no separate success. An
            // absent slot causes no save and no message.
            if (object.remove(event.key)) {
                persist(*room, object);
                for (auto *subscriber : object.subscribers) {
                    sendToSubscriber(*subscriber, object, {SharedObjectEvent::remove(event.key)});
                }
            }
            break;
        }
        case SharedObjectEventType::SendMessage:
            // Any host that uses the object may send, even on one that clientMayWrite keeps
            // closed, because a message changes no slot and is not stored. The sender receives it
            // too.
            if (object.subscribers.count(&connection) && connection.isHost &&
                webtext::isValidUtf8(event.key) &&
                std::all_of(event.arguments.begin(), event.arguments.end(), textIsUtf8)) {
                for (auto *subscriber : object.subscribers) {
                    sendToSubscriber(*subscriber, object,
                                     {SharedObjectEvent::sendMessage(event.key, event.arguments)});
                }
            }
            break;
        default:
            // Change, success, status, clear and the others travel from server to client only.
            break;
        }
    }
}
