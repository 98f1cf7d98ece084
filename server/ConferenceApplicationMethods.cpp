// The server methods that clients call, and the calls back that they cause.
#include "ConferenceApplication.h"

#include "MediaConnection.h"
#include "WebText.h"

#include "BuildSettings.h"

#include <algorithm>
#include <optional>

using rtmp::amf::Value;

namespace {

// Counted as the client's input counts, in UTF-16 code units, so that the longest message a
// client lets its user type is kept whole here.
constexpr std::size_t maxChatText = buildsettings::chatMaxLength;
// A chat or typing entry with this recipient reaches every attendee. It is also what
// changeChatSharedObject stores when the client names no recipient.
constexpr const char *everyone = "Everyone";
// As a recipient this reaches only hosts. In the chat the sender can read the entry too, host or
// not, because mayRead tests the sender first.
constexpr const char *hostsOnly = "$ChatOnlyWithHost$";

// Record members as the client sends them: loose texts, cut between characters. Nothing for a
// text that is not UTF-8.
std::optional<std::string> textOf(const Value &record, std::string_view key,
                                  std::size_t limit = 1000)
{
    // A nullish member gives an empty text, not nullopt, so that callers can tell "nothing given"
    // from "refused": an empty chat recipient becomes everyone, a recipient that is not UTF-8
    // drops the message.
    const auto &member = record.get(key);
    if (member.isNullish()) {
        return std::string();
    }
    const auto text = member.toText();
    if (!webtext::isValidUtf8(text)) {
        return std::nullopt;
    }
    return std::string(webtext::cutAtCharacter(text, limit));
}

} // namespace

// Described once, found by name; a method that only hosts may call says so here.
const ConferenceApplication::Method ConferenceApplication::methods[] = {
    {"sendListOfAttendees", &ConferenceApplication::sendListOfAttendees, false},
    {"getEntireChat", &ConferenceApplication::getEntireChat, false},
    {"getTypingStatus", &ConferenceApplication::getTypingStatus, false},
    {"changeTypingStatus", &ConferenceApplication::changeTypingStatus, false},
    {"changeChatSharedObject", &ConferenceApplication::changeChatSharedObject, false},
    {"changeCammicSharedObject", &ConferenceApplication::changeCammicSharedObject, false},
    {"updateGuestRightsObject", &ConferenceApplication::updateGuestRightsObject, true},
    {"changeSpecificUserRights", &ConferenceApplication::changeSpecificUserRights, true},
    {"changeDocumentCenterSharedObject", &ConferenceApplication::changeDocumentCenterSharedObject,
     false},
    {"changeYouTubeSharedObject", &ConferenceApplication::changeYouTubeSharedObject, true},
};

void ConferenceApplication::peerCall(MediaConnection &connection, rtmp::PeerCall &&peerCall)
{
    // The handlers dereference roomOf(connection) without a test of their own. This return is what
    // makes that hold, so a handler must not be reached by a way that skips it.
    if (!roomOf(connection)) {
        return;
    }
    for (const auto &method : methods) {
        if (method.name != peerCall.method) {
            continue;
        }
        // The table's flag is the only host check on this path; the handlers do not repeat it. A
        // guest's call ends here before the handler runs, and silently if the caller wants no
        // reply.
        if (method.hostsOnly && !connection.isHost) {
            if (peerCall.expectsReply()) {
                connection.session.replyToCall(
                    peerCall.transactionId, false,
                    {Value::object(
                        {{"code", "NetConnection.Call.Failed"}, {"description", "hosts only"}})});
            }
            return;
        }
        // Handlers take one record, so arguments after the first are ignored. A call without
        // arguments gets an empty object, which lets a handler look up members without first
        // asking whether there is a record.
        static const Value none = Value::object();
        const Value &argument = peerCall.arguments.empty() ? none : peerCall.arguments.front();
        (this->*method.handler)(connection, argument);
        // Success means that the handler ran, not that it accepted the record: handlers return
        // nothing and drop bad input silently. What a client asked for travels in a call of its
        // own, such as receiveEntireChat, which is issued before this reply.
        if (peerCall.expectsReply()) {
            connection.session.replyToCall(peerCall.transactionId, true, {Value::null()});
        }
        return;
    }
    if (peerCall.expectsReply()) {
        connection.session.replyToCall(
            peerCall.transactionId, false,
            {Value::object({{"level", "error"},
                            {"code", "NetConnection.Call.Failed"},
                            {"description", "Method not found (" + peerCall.method + ")."}})});
    }
}

// Walks the value recursively and stops at the first bad text. Handlers use it before a record
// with nested values goes on to other clients, so member names and class names count as much as
// the strings themselves.
bool ConferenceApplication::textIsUtf8(const Value &value)
{
    const auto membersAreUtf8 = [](const std::vector<Value::Member> &members) {
        return std::all_of(members.begin(), members.end(), [](const Value::Member &member) {
            return webtext::isValidUtf8(member.first) && textIsUtf8(member.second);
        });
    };
    const auto allUtf8 = [](const std::vector<Value> &values) {
        return std::all_of(values.begin(), values.end(), textIsUtf8);
    };
    if (value.isString() || value.isXml() || value.isXmlDocument()) {
        return webtext::isValidUtf8(value.asString());
    }
    // An array has a dense part and named members, and either can hold text.
    if (value.isArray()) {
        return allUtf8(value.asArray().dense) && membersAreUtf8(value.asArray().assoc);
    }
    if (value.isObject()) {
        const auto &object = value.asObject();
        return webtext::isValidUtf8(object.className) && membersAreUtf8(object.members);
    }
    if (value.isVector() && value.type() == Value::Type::ObjectVector) {
        return webtext::isValidUtf8(value.asObjectVector().typeName) &&
               allUtf8(value.asObjectVector().items);
    }
    // Dictionary keys are full values here, not plain strings, so they go through the same
    // recursion as the entries' values.
    if (value.isDictionary()) {
        const auto &entries = value.asDictionary().entries;
        return std::all_of(entries.begin(), entries.end(), [](const auto &entry) {
            return textIsUtf8(entry.first) && textIsUtf8(entry.second);
        });
    }
    return true;
}

// Builds one flat record with numbered members, counted from 0. Two attendees give TOTAL 2, then
// ID-0, NAME-0, OPERATOR-0 and ID-1, NAME-1, OPERATOR-1.
Value ConferenceApplication::attendeeListRecord(const MeetingRoom &room) const
{
    Value list = Value::object();
    list.set("TOTAL", Value(static_cast<int>(room.attendees.size())));
    int index = 0;
    for (const auto *attendee : room.attendees) {
        const auto k = std::to_string(index++);
        list.set("ID-" + k, Value(attendee->clientId));
        list.set("NAME-" + k, Value(attendee->displayName));
        // The flag goes out as the text "true" or "false", not as a boolean.
        list.set("OPERATOR-" + k, Value(attendee->isHost ? "true" : "false"));
    }
    return list;
}

void ConferenceApplication::sendListOfAttendees(MediaConnection &connection, const Value &)
{
    call(connection, "parseListOfAllUsers", attendeeListRecord(*roomOf(connection)));
}

// The one rule for reading chat, used for the history and for live delivery alike, so that both
// show a reader the same messages. A message from A to B is readable by A and B, but not by a host
// C.
bool ConferenceApplication::mayRead(const MeetingRoom::ChatEntry &entry,
                                    const MediaConnection &reader)
{
    if (entry.to == everyone || entry.to == reader.clientId ||
        entry.fromClientId == reader.clientId) {
        return true;
    }
    return entry.to == hostsOnly && reader.isHost;
}

void ConferenceApplication::getEntireChat(MediaConnection &connection, const Value &)
{
    Value history = Value::object();
    int number = 0;
    for (const auto &entry : roomOf(connection)->chat) {
        if (!mayRead(entry, connection)) {
            continue;
        }
        // Only readable entries are numbered, from 1 and without gaps: of five entries with two
        // hidden, the reader gets 1 to 3 and cannot tell that others exist.
        const auto k = std::to_string(++number);
        history.set("to - " + k, Value(entry.to));
        history.set("user - " + k, Value(entry.user));
        history.set("chatMessage - " + k, Value(entry.text));
    }
    // With nothing to read the record stays empty, without a count of 0.
    if (number > 0) {
        history.set("numberOfMessages", Value(number));
    }
    call(connection, "receiveEntireChat", history);
}

void ConferenceApplication::getTypingStatus(MediaConnection &connection, const Value &)
{
    int total = 0;
    std::string name;
    for (const auto &[typist, typing] : roomOf(connection)->typing) {
        if (typist == &connection) {
            continue;
        }
        // The same audience as mayRead, without its sender clause, since the asker's own entry has
        // been skipped above.
        const bool toReader = typing.to == everyone || typing.to == connection.clientId ||
                              (typing.to == hostsOnly && connection.isHost);
        if (toReader) {
            ++total;
            name = typing.userName;
        }
    }
    // The name is sent only when it is unambiguous. With two typists the loop has kept just the
    // last one's name, so the client gets a total of 2 and an empty name.
    call(connection, "receiveTypingStatus",
         Value::object(
             {{"totalTyping", Value(total)}, {"userName", Value(total == 1 ? name : "")}}));
}

void ConferenceApplication::changeTypingStatus(MediaConnection &connection, const Value &argument)
{
    auto &room = *roomOf(connection);
    // Who types is the connection's own user, whatever the record claims.
    const auto to = textOf(argument, "to", 64);
    // Only the exact text "yes" with a valid recipient marks the user as typing. Anything else, a
    // missing member included, clears the mark. There is one entry per connection, so a new
    // recipient replaces the old one.
    if (textOf(argument, "typing") == "yes" && to) {
        room.typing[&connection] = {*to, connection.displayName};
    } else {
        room.typing.erase(&connection);
    }
}

void ConferenceApplication::changeChatSharedObject(MediaConnection &connection,
                                                   const Value &argument)
{
    auto &room = *roomOf(connection);
    const auto to = textOf(argument, "to", 64);
    // A longer text is refused rather than cut: a cut message is not what its sender wrote.
    const auto text = textOf(argument, "newMessage", 4 * maxChatText + 1);
    // The byte limit above only bounds the work; this test decides. A UTF-16 unit takes at most
    // three UTF-8 bytes, so an allowed text is never cut. If the maximum were 100, the limit would
    // be 401 bytes, and a text cut there would still have over 130 units and be refused.
    if (!to || !text || text->empty() || webtext::utf16Length(*text) > maxChatText) {
        return;
    }
    MeetingRoom::ChatEntry entry;
    entry.fromClientId = connection.clientId;
    entry.to = to->empty() ? std::string(everyone) : *to;
    entry.user = connection.displayName;
    entry.text = *text;
    room.chat.push_back(entry);
    // Entries come one at a time, so dropping the single oldest one is enough to keep the bound.
    if (room.chat.size() > MeetingRoom::maxChatEntries) {
        room.chat.erase(room.chat.begin());
    }
    const Value delivered = Value::object({{"from", entry.fromClientId},
                                           {"to", entry.to},
                                           {"user", entry.user},
                                           {"chatMessage", entry.text}});
    for (auto *reader : room.attendees) {
        // The sender gets no copy of its own message; it sees it again only through getEntireChat.
        if (reader != &connection && mayRead(entry, *reader)) {
            call(*reader, "newMessage", delivered);
        }
    }
}

void ConferenceApplication::changeCammicSharedObject(MediaConnection &connection,
                                                     const Value &argument)
{
    // One slot per user, and a user sets only its own.
    const auto status = argument.get("cammic_" + connection.clientId);
    if (!status.isString() || status.asString().size() > 64 ||
        !webtext::isValidUtf8(status.asString())) {
        return;
    }
    // The client's "cammic_" prefix is not part of the slot name: user 7 sends "cammic_7" and the
    // slot is "7".
    writeSlots(*roomOf(connection), "cammicSO", {{connection.clientId, status}});
}

void ConferenceApplication::updateGuestRightsObject(MediaConnection &connection,
                                                    const Value &argument)
{
    if (!argument.isObject() || !textIsUtf8(argument)) {
        return;
    }
    std::vector<std::pair<std::string, Value>> changes;
    for (const auto &[key, value] : argument.asObject().members) {
        // "ID" is not a right and gets no slot. Members after the first 64 changes are dropped,
        // while the earlier ones still apply.
        if (key != "ID" && changes.size() < 64) {
            changes.emplace_back(key, Value(value.toText()));
        }
    }
    writeSlots(*roomOf(connection), "guestRightsSO", changes);
}

void ConferenceApplication::changeSpecificUserRights(MediaConnection &connection,
                                                     const Value &argument)
{
    // The whole record is passed on as it came, so all its text is checked, not just the ID.
    if (!textIsUtf8(argument)) {
        return;
    }
    auto *target = roomOf(connection)->attendee(textOf(argument, "ID", 64).value_or(""));
    // The record goes to this one attendee and is stored nowhere. An ID that matches nobody ends
    // the call without effect.
    if (target) {
        call(*target, "updateSpecificUserRights", argument);
    }
}

void ConferenceApplication::changeDocumentCenterSharedObject(MediaConnection &connection,
                                                             const Value &argument)
{
    const auto &marker = argument.get("documentCenterValue");
    // The slot is given a numeric value in either case: a number keeps its own type, anything else
    // is converted first.
    writeSlots(*roomOf(connection), "documentCenterSO",
               {{"documentCenterValue", marker.isNumeric() ? marker : Value(marker.toNumber())}});
}

void ConferenceApplication::changeYouTubeSharedObject(MediaConnection &connection,
                                                      const Value &argument)
{
    if (!argument.isObject() || !textIsUtf8(argument)) {
        return;
    }
    std::vector<std::pair<std::string, Value>> changes;
    for (const auto &[key, value] : argument.asObject().members) {
        if (changes.size() < 64) {
            // Unlike the guest rights, the values keep the types that the host sent, and an "ID"
            // member would be written like any other.
            changes.emplace_back(key, value);
        }
    }
    writeSlots(*roomOf(connection), "youTubeSO", changes);
}
