#include "model/proxys/NetConnectionProxy.h"

#include <algorithm>

#include "ApplicationFacade.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/NetConnection.h"

#include <QHash>
#include <QRandomGenerator>
#include <QUrl>

using rtmp::amf::Value;

namespace {

using Callback = void (*)(NetConnectionProxy &, const Value &);

// The operations the server may call on the session, by name. Records that must have slots are
// checked here, so that a call with anything else has no effect.
const QHash<QString, Callback> &callbacks()
{
    static const QHash<QString, Callback> table{
        {QStringLiteral("parseListOfAllUsers"),
         [](NetConnectionProxy &s, const Value &v) { s.parseListOfAllUsers(v); }},
        {QStringLiteral("newUserConnected"),
         [](NetConnectionProxy &s, const Value &v) { s.newUserConnected(v); }},
        {QStringLiteral("newUserDisconnected"),
         [](NetConnectionProxy &s, const Value &v) { s.newUserDisconnected(v); }},
        {QStringLiteral("updateAttendeesInfo"),
         [](NetConnectionProxy &s, const Value &v) { s.updateAttendeesInfo(v); }},
        {QStringLiteral("receiveEntireChat"),
         [](NetConnectionProxy &s, const Value &v) { s.receiveEntireChat(v); }},
        {QStringLiteral("newMessage"),
         [](NetConnectionProxy &s, const Value &v) { s.newMessage(v); }},
        {QStringLiteral("clearAllMessages"),
         [](NetConnectionProxy &s, const Value &) { s.clearAllMessages(); }},
        {QStringLiteral("receiveTypingStatus"),
         [](NetConnectionProxy &s, const Value &v) { s.receiveTypingStatus(v); }},
        {QStringLiteral("updateSpecificUserRights"),
         [](NetConnectionProxy &s, const Value &v) { s.updateSpecificUserRights(v); }},
        {QStringLiteral("kick"), [](NetConnectionProxy &s, const Value &) { s.kick(); }},
        {QStringLiteral("ban"), [](NetConnectionProxy &s, const Value &) { s.ban(); }},
        // Absorbs the metadata of streams whose client is the session.
        {QStringLiteral("onMetaData"), [](NetConnectionProxy &, const Value &) {}},
    };
    return table;
}

} // namespace

bool NetConnectionProxy::callClient(const QString &method, const QList<Value> &args)
{
    const auto it = callbacks().constFind(method);
    if (it == callbacks().constEnd())
        return false;
    // The callback may end the session, and the session may be replaced meanwhile; the facade
    // keeps a replaced proxy alive until the event loop turns again.
    (*it)(*this, args.isEmpty() ? Value() : args.first());
    return true;
}

bool NetConnectionProxy::callServer(const char *method, const Value &record)
{
    // A call while the connection is not up is dropped without a message.
    if (!connection || !connection->isConnected())
        return false;
    connection->call(QString::fromLatin1(method), {record});
    return true;
}

Value NetConnectionProxy::sessionRecord() const
{
    return Value::object({{"sessionID", Value(conferenceId().toStdString())}});
}

bool NetConnectionProxy::isToEveryone(const Value &chatMessage)
{
    return MediaRecord::toText(chatMessage.get("to")) == QLatin1String("Everyone");
}

void NetConnectionProxy::sendChatMessage(const Value &chatMessage)
{
    // A line waits behind those still waiting, so that the chat keeps the order of typing.
    if (!awaitingChatHistory && pendingChatMessages.isEmpty() && writeChatMessage({chatMessage}))
        return;
    // While a reconnection is under way the message waits for it; once the loss is reported,
    // or the session has ended, there is nothing left to send it on.
    if (phase == Phase::Connecting || phase == Phase::Connected)
        pendingChatMessages.append({chatMessage});
}

bool NetConnectionProxy::writeChatMessage(SentChatMessage line)
{
    if (!callServer("changeChatSharedObject", line.message))
        return false;
    line.pollsBefore = pollsSent;
    line.publicBefore = publicChatLines;
    line.inDoubt = false;
    unconfirmedChatMessages.append(std::move(line));
    return true;
}

void NetConnectionProxy::settleChatMessages(const Value &chatHistory)
{
    // The lines to everyone, in the record's order: the only ones that read the same under any
    // client ID (a line to one attendee or to the hosts is readable by its writer only under the
    // client ID it was written with).
    const MediaRecord history(chatHistory);
    std::vector<std::pair<QString, QString>> publicLines;
    const qint64 number =
        qMin<qint64>(history.wholeNumber("numberOfMessages"), qint64(history.slotCount()));
    for (qint64 k = 1; k <= number; ++k) {
        const std::string n = std::to_string(k);
        if (history.text("to - " + n) == QLatin1String("Everyone"))
            publicLines.emplace_back(history.text("user - " + n),
                                     history.text("chatMessage - " + n));
    }
    publicChatLines = qint64(publicLines.size());

    // A line in doubt is stored when the record holds a line of the same sender and text at or
    // after the place where it was written, and after the line matched for the one before it:
    // so a line typed twice is matched twice only when it is there twice.
    const QString sender = state->userName();
    std::size_t from = 0;
    QList<SentChatMessage> unsettled;
    for (SentChatMessage &line : pendingChatMessages) {
        if (!line.inDoubt || !isToEveryone(line.message)) {
            unsettled.append(std::move(line));
            continue;
        }
        const QString text = MediaRecord::toText(line.message.get("newMessage"));
        std::size_t at =
            std::max<std::size_t>(from, std::size_t(qMax<qint64>(0, line.publicBefore)));
        while (at < publicLines.size() &&
               (publicLines[at].first != sender || publicLines[at].second != text))
            ++at;
        if (at < publicLines.size()) {
            from = at + 1;
            continue;
        }
        unsettled.append(std::move(line));
    }
    pendingChatMessages = std::move(unsettled);
}

void NetConnectionProxy::updateGuestRights(const Value &guestRights)
{
    callServer("updateGuestRightsObject", guestRights);
}

void NetConnectionProxy::updateSingleGuestRights(const Value &guestRights)
{
    callServer("changeSpecificUserRights", guestRights);
}

void NetConnectionProxy::updateFilesObject()
{
    // A fresh value every time, so that every client's document-centre object reports a change.
    const double marker = QRandomGenerator::global()->generateDouble();
    callServer("changeDocumentCenterSharedObject",
               Value::object({{"documentCenterValue", Value(marker)}}));
}

void NetConnectionProxy::updatePresentVideoSharedObject(const Value &record)
{
    callServer("changeYouTubeSharedObject", record);
}

void NetConnectionProxy::updateUserTypingStatus(bool started, const QString &recipientId)
{
    callServer("changeTypingStatus", Value::object({
                                         {"typing", Value(started ? "yes" : "no")},
                                         {"to", Value(recipientId.toStdString())},
                                         {"userID", Value(state->clientID().toStdString())},
                                         {"userName", Value(state->userName().toStdString())},
                                         {"conferenceID", Value(conferenceId().toStdString())},
                                     }));
}

void NetConnectionProxy::changeCammicSharedObject(const QString &cammicStatus)
{
    const std::string slot = "cammic_" + state->clientID().toStdString();
    callServer("changeCammicSharedObject",
               Value::object({{slot, Value(cammicStatus.toStdString())}}));
}

void NetConnectionProxy::startVideo(const QString &cameraName)
{
    streams->startVideo(cameraName);
}

void NetConnectionProxy::startAudio()
{
    streams->startAudio();
}

void NetConnectionProxy::parseListOfAllUsers(const Value &attendeeList)
{
    if (!MediaRecord::isRecord(attendeeList))
        return;
    openGuestRights();
    const QStringList before = state->attendeeIDs();
    state->addAttendeeIDs(AmfVariant::toVariantMap(attendeeList));
    welcomeNewcomers(before, state->attendeeIDs());
    Value list = attendeeList;
    list.set("forceRedrawOfIcons", true);
    sendNotification(NoticeBoard::POPULATE_ATTENDEES_LIST, list);
}

void NetConnectionProxy::welcomeNewcomers(const QStringList &before, const QStringList &after)
{
    // The first list is the meeting as we found it: nobody in it is new to the others.
    if (before.isEmpty())
        return;
    const QSet<QString> known(before.cbegin(), before.cend());
    for (const QString &id : after) {
        if (!id.isEmpty() && !known.contains(id)) {
            welcomeNewcomer();
            return;
        }
    }
}

void NetConnectionProxy::welcomeNewcomer()
{
    // The newcomer learns of the meeting a few round trips after we learn of it (its shared
    // objects, then its streams); the server starts its players at a key frame.
    const int roundTrip = std::max(0, pollRoundTripMs());
    streams->sendKeyFrames(
        std::clamp(3 * roundTrip, MIN_NEWCOMER_SETTLE_MS, MAX_NEWCOMER_SETTLE_MS));
}

void NetConnectionProxy::newUserConnected(const Value &user)
{
    if (!MediaRecord::isRecord(user))
        return;
    const QString id = MediaRecord(user).text("ID");
    if (!id.isEmpty() && !state->attendeeIDs().contains(id))
        welcomeNewcomer();
    sendNotification(NoticeBoard::NEW_USER_CONNECTED, user);
}

void NetConnectionProxy::newUserDisconnected(const Value &user)
{
    if (MediaRecord::isRecord(user))
        sendNotification(NoticeBoard::NEW_USER_DISCONNECTED, user);
}

void NetConnectionProxy::updateAttendeesInfo(const Value &record)
{
    sendNotification(NoticeBoard::UPDATE_ATTENDEES_INFO, record);
}

void NetConnectionProxy::receiveEntireChat(const Value &chatHistory)
{
    if (awaitingChatHistory) {
        // What the history does not hold goes again, before anything typed since; a history
        // that is no record holds nothing.
        awaitingChatHistory = false;
        settleChatMessages(MediaRecord::isRecord(chatHistory) ? chatHistory : Value::object());
        flushPendingChatMessages();
    } else if (MediaRecord::isRecord(chatHistory)) {
        settleChatMessages(chatHistory);
    }
    if (MediaRecord::isRecord(chatHistory))
        sendNotification(NoticeBoard::RECEIVE_ENTIRE_MESSAGES, chatHistory);
}

void NetConnectionProxy::newMessage(const Value &chatMessage)
{
    if (!MediaRecord::isRecord(chatMessage))
        return;
    if (isToEveryone(chatMessage))
        ++publicChatLines;
    sendNotification(NoticeBoard::NEW_MESSAGE, chatMessage);
}

void NetConnectionProxy::clearAllMessages()
{
    // The record starts again: a line still in doubt stands anywhere in what follows.
    publicChatLines = 0;
    for (SentChatMessage &line : pendingChatMessages)
        line.publicBefore = 0;
    for (SentChatMessage &line : unconfirmedChatMessages)
        line.publicBefore = 0;
    sendNotification(NoticeBoard::REMOVE_MEETING_ROOM_CHAT);
}

void NetConnectionProxy::receiveTypingStatus(const Value &typingStatus)
{
    typingStatusAnswered();
    if (MediaRecord::isRecord(typingStatus))
        sendNotification(NoticeBoard::UPDATE_TYPING_STATUS, typingStatus);
}

void NetConnectionProxy::updateSpecificUserRights(const Value &guestRights)
{
    if (MediaRecord::isRecord(guestRights))
        sendNotification(NoticeBoard::CHANGE_SPECIFIC_GUEST_RIGHT, guestRights);
}

void NetConnectionProxy::kick()
{
    removeFromMeeting(ServicesUrl::DISMISS_URL);
}

void NetConnectionProxy::ban()
{
    removeFromMeeting(ServicesUrl::BAN_URL);
}

void NetConnectionProxy::removeFromMeeting(const char *pagePath)
{
    state->setIsLogoutClick(true);
    // Delivered at once: the session is closed, "logoutSuccess" has opened the logout page and
    // the played streams are released before the screen changes.
    sendNotification(ApplicationFacade::LOGOUT_USER);
    sendNotification(ApplicationFacade::LOGOUT_USER_STATUS);
    ScreenNavigator *navigator = ScreenNavigator::instance();
    if (QObject *screen = navigator->activeView(); screen && screen->inherits("AfterHostLoginView"))
        navigator->popView();
    PlatformServices::browser()->openUrl(QUrl(ServicesUrl::url(pagePath)));
}
