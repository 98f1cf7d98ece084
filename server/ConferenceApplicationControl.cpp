/*
 * Lets the control side write slots of a freely named shared object and call a freely named client
 * method, after checking only that the name has 1 to 128 bytes.
 */
#include "ConferenceApplication.h"

#include "ControlError.h"
#include "MediaConnection.h"

void ConferenceApplication::writeAnySlots(
    const std::string &conferenceId, const std::string &baseName,
    const std::vector<std::pair<std::string, rtmp::amf::Value>> &changes,
    const std::vector<std::string> &removals)
{
    if (baseName.empty() || baseName.size() > 128) {
        throw ControlError(400, "name must be a shared object's base name");
    }
    writeSlots(existingRoom(conferenceId), baseName, changes, removals);
}

void ConferenceApplication::callClient(const std::string &clientId, const std::string &method,
                                       std::vector<rtmp::amf::Value> arguments)
{
    if (method.empty() || method.size() > 128) {
        throw ControlError(400, "method must be a callback's name");
    }
    // An unknown client already throws 404 in attendee(), so 409 means the session refused to
    // send.
    if (!attendee(clientId).session.send(method, std::move(arguments))) {
        throw ControlError(409, "the call cannot be sent on that connection");
    }
}
