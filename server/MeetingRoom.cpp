/*
 * Finds a meeting's attendee by client ID, in joining order, or gives null.
 */
#include "MeetingRoom.h"

#include "MediaConnection.h"

MediaConnection *MeetingRoom::attendee(const std::string &clientId) const
{
    for (auto *connection : attendees) {
        if (connection->clientId == clientId) {
            return connection;
        }
    }
    return nullptr;
}
