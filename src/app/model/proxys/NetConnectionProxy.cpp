#include "model/proxys/NetConnectionProxy.h"

#include "model/proxys/PlaybackStreamController.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/RtmpServices.h"
#include "platform/rtmp/SharedObject.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>

using rtmp::amf::Value;

namespace {

const QLatin1String codeSuccess(netstatus::connectSuccess);
const QLatin1String codeClosed(netstatus::connectClosed);
const QLatin1String codeFailed(netstatus::connectFailed);
const QLatin1String codeUnpublishNotify("NetStream.Play.UnpublishNotify");
const QLatin1String unpublishedSuffix(" is now unpublished");

} // namespace

NetConnectionProxy::NetConnectionProxy(std::unique_ptr<StreamController> controller)
    : mvc::Proxy(NAME), state(UtilityClass::getInstance()), streams(std::move(controller))
{
    if (!streams)
        streams = std::make_unique<PlaybackStreamController>();
    streams->setSession(this);
    PlatformServices::networkInfo()->watchChanges(
        this, [this](NetworkInfo::Change change) { networkChanged(change); });
}

NetConnectionProxy::~NetConnectionProxy()
{
    stopChatTimer();
    stopAttendeesTimer();
    streams.reset();
    if (connection) {
        if (state->netConnection() == connection.data())
            state->setNetConnection(nullptr);
        retireConnection(connection.data(), false);
    }
}

void NetConnectionProxy::setConnection(NetConnection *current)
{
    connection = current;
    // The session state holds the same connection for the screens that use it.
    state->setNetConnection(current);
}

QString NetConnectionProxy::conferenceId() const
{
    const QString id = state->loginConfiguration().value(QStringLiteral("conference_id"));
    return id.isNull() ? QStringLiteral("") : id;
}

void NetConnectionProxy::initiateNetConnection()
{
    if (connection) {
        retireConnection(connection.data(), false);
        setConnection(nullptr);
    }

    NetConnection *created = RtmpServices::createNetConnection(this);
    if (!created) {
        phase = Phase::NotConnected;
        return;
    }
    setConnection(created);
    phase = Phase::Connecting;
    state->setConnectionPhase(reconnections > 0 ? QStringLiteral("reconnecting")
                                                : QStringLiteral("connecting"));
    connect(created, &NetConnection::netStatus, this,
            [this, created](const NetStatusEvent &event) { connectionStatus(created, event); });
    // A security error of the connection is ignored: nothing listens for one.
    QPointer<NetConnectionProxy> owner(this);
    QPointer<QObject> source(created);
    created->setClient([owner, source](const QString &method, const QList<Value> &args) {
        if (owner && owner->isCurrentSource(source.data()))
            owner->callClient(method, args);
    });

    const KeyValueRecord server = state->mediaServerConfig();
    const QString uri = QStringLiteral("rtmp://") + server.value(QStringLiteral("_ip")) +
                        QStringLiteral(":") + server.value(QStringLiteral("_port")) +
                        QStringLiteral("/conference");
    const KeyValueRecord login = state->loginConfiguration();
    const std::string meeting = conferenceId().toStdString();
    const QList<Value> args{
        Value(state->userName().toStdString()),
        Value(meeting),
        Value(state->isHost() ? "true" : "false"),
        Value(login.value(QStringLiteral("user_id")).toStdString()),
        Value(meeting),
    };
    created->connect(uri, args);
}

void NetConnectionProxy::connectionStatus(NetConnection *source, const NetStatusEvent &event)
{
    if (source != connection.data())
        return;
    if (event.code == codeSuccess)
        connectionSucceeded(event);
    else if (event.code == codeClosed || event.code == codeFailed)
        connectionClosedOrFailed();
}

void NetConnectionProxy::netStatusHandler(const NetStatusEvent &event)
{
    // The connection's own codes are taken from the current connection only (see
    // connectionStatus); of what streams report, only the end of a played stream matters.
    if (event.code != codeUnpublishNotify)
        return;
    const qsizetype end = event.description.indexOf(unpublishedSuffix);
    const QString name = end >= 0 ? event.description.left(end) : event.description;
    if (name.isEmpty())
        return;
    streams->dropPlayStream(name);
}

void NetConnectionProxy::connectionSucceeded(const NetStatusEvent &event)
{
    phase = Phase::Connected;
    state->setConnectionPhase(QStringLiteral("connected"));
    arrivalsSeen = connection ? connection->arrivals() : 0;
    silentPolls = 0;
    pollsSent = 0;
    pollsAnswered = 0;
    pollsOutAt.clear();
    lastPollRoundTripMs = -1;
    const QString clientId = MediaRecord::toText(event.info.get("clientid"));
    state->setClientID(clientId.isNull() ? QStringLiteral("") : clientId);

    callServer("sendListOfAttendees", sessionRecord());
    callServer("getEntireChat", sessionRecord());
    openMeetingSharedObjects();
    // A first change notice may already have ended the session.
    if (phase != Phase::Connected)
        return;
    startChatTimer();
    // Lines in doubt wait for the history, which shows whether the server stored them.
    awaitingChatHistory = std::any_of(pendingChatMessages.cbegin(), pendingChatMessages.cend(),
                                      [](const SentChatMessage &line) { return line.inDoubt; });
    if (!awaitingChatHistory)
        flushPendingChatMessages();
    setReconnecting(false);
}

void NetConnectionProxy::connectionClosedOrFailed()
{
    if (state->isLogoutClick()) {
        state->setIsLogoutClick(false);
        return;
    }
    // A link that ended by itself may or may not have delivered what we wrote last: the next
    // connection's history tells.
    keepUnconfirmedChatMessages();
    awaitingChatHistory = false;
    if (reconnections < MAX_RECONNECTIONS) {
        ++reconnections;
        setReconnecting(true);
        initiateNetConnection();
        return;
    }
    reconnections = 0;
    phase = Phase::Lost;
    state->setConnectionPhase(QStringLiteral("lost"));
    // Nothing will carry them any more.
    pendingChatMessages.clear();
    setReconnecting(false);
    sendNotification(NoticeBoard::NETCONNECTION_LOST);
}

void NetConnectionProxy::abandonConnection()
{
    if (!connection)
        return;
    // Its own closed status would come from a link we no longer listen to.
    retireConnection(connection.data(), false);
    setConnection(nullptr);
    connectionClosedOrFailed();
}

void NetConnectionProxy::keepUnconfirmedChatMessages()
{
    QList<SentChatMessage> doubtful = std::exchange(unconfirmedChatMessages, {});
    for (SentChatMessage &line : doubtful)
        line.inDoubt = true;
    pendingChatMessages = doubtful + pendingChatMessages;
}

void NetConnectionProxy::networkChanged(NetworkInfo::Change)
{
    if (!connection || state->isLogoutClick())
        return;
    if (phase != Phase::Connected && phase != Phase::Connecting)
        return;
    // A socket bound to an address that no active interface holds any more can never carry
    // another byte; one whose address is still there may have come through, and the silence
    // watch tells within seconds if it did not.
    if (PlatformServices::networkInfo()->isActiveAddress(connection->localAddress()))
        return;
    abandonConnection();
}

void NetConnectionProxy::setReconnecting(bool on)
{
    if (reconnecting == on)
        return;
    reconnecting = on;
    emit reconnectingChanged(on);
}

namespace {

qint64 pollClockMs()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

void NetConnectionProxy::typingStatusAnswered()
{
    // Answers come in the order of the polls, and the server reads our messages in the order
    // we wrote them: a message written before an answered poll has been read.
    ++pollsAnswered;
    if (!pollsOutAt.isEmpty())
        lastPollRoundTripMs = int(pollClockMs() - pollsOutAt.takeFirst());
    while (!unconfirmedChatMessages.isEmpty() &&
           unconfirmedChatMessages.first().pollsBefore < pollsAnswered) {
        // Now certainly in the record, before every line written after it.
        if (isToEveryone(unconfirmedChatMessages.first().message))
            ++publicChatLines;
        unconfirmedChatMessages.removeFirst();
    }
}

void NetConnectionProxy::retireConnection(NetConnection *old, bool keepListening)
{
    QObject::disconnect(old, nullptr, this, nullptr);
    if (keepListening) {
        // The closed status of a connection closed on purpose still has to clear isLogoutClick,
        // even when this session object has been replaced by then; it starts nothing else.
        old->setParent(QCoreApplication::instance());
        QPointer<NetConnection> guard(old);
        connect(old, &NetConnection::netStatus, old, [guard](const NetStatusEvent &event) {
            if (event.code != codeClosed && event.code != codeFailed)
                return;
            UtilityClass *session = UtilityClass::getInstance();
            if (session->isLogoutClick())
                session->setIsLogoutClick(false);
            if (guard) {
                QObject::disconnect(guard.data(), nullptr, nullptr, nullptr);
                guard->deleteLater();
            }
        });
        old->close();
        return;
    }
    old->close();
    old->deleteLater();
}

void NetConnectionProxy::startChatTimer()
{
    stopChatTimer();
    chatTimer = PlatformServices::timers()->repeating(CHAT_TIMER_INTERVAL_MS, this,
                                                      [this] { chatTimerTick(); });
}

void NetConnectionProxy::stopChatTimer()
{
    if (chatTimer) {
        PlatformServices::timers()->stop(chatTimer);
        chatTimer = 0;
    }
}

bool NetConnectionProxy::isChatTimerRunning() const
{
    return chatTimer && PlatformServices::timers()->isActive(chatTimer);
}

void NetConnectionProxy::chatTimerTick()
{
    if (phase == Phase::Connected && connection && !state->isLogoutClick()) {
        // A poll is out on every tick, so a link on which nothing at all arrives for several
        // ticks has stopped carrying; a slow server that answers late still sends something.
        const quint64 seen = connection->arrivals();
        if (seen != arrivalsSeen) {
            arrivalsSeen = seen;
            silentPolls = 0;
        } else if (++silentPolls >= SILENT_POLLS) {
            abandonConnection();
            return;
        }
    }
    if (callServer("getTypingStatus", sessionRecord())) {
        ++pollsSent;
        // Bounded: a link that answers nothing is given up after a few polls.
        if (pollsOutAt.size() < 64)
            pollsOutAt.append(pollClockMs());
    }
}

int NetConnectionProxy::pollRoundTripMs() const
{
    if (pollsOutAt.isEmpty() || lastPollRoundTripMs < 0)
        return lastPollRoundTripMs;
    return std::max(lastPollRoundTripMs, int(pollClockMs() - pollsOutAt.first()));
}

void NetConnectionProxy::closeSession()
{
    stopChatTimer();
    stopAttendeesTimer();
    pendingChatMessages.clear();
    unconfirmedChatMessages.clear();
    awaitingChatHistory = false;
    releaseMeetingSharedObjects();
    // A connection that has already reported its end (the loss), or none at all, reports
    // nothing more; the wanted disconnect is then complete at once.
    const bool statusFollows =
        connection && (phase == Phase::Connecting || phase == Phase::Connected);
    if (connection) {
        retireConnection(connection.data(), statusFollows);
        setConnection(nullptr);
    }
    if (!statusFollows && state->isLogoutClick())
        state->setIsLogoutClick(false);
    phase = Phase::Left;
    state->setConnectionPhase(QStringLiteral(""));
    setReconnecting(false);
}

void NetConnectionProxy::disconnectUser()
{
    streams->destroyNetStream();
    closeSession();
    sendNotification(NoticeBoard::LOGOUT_SUCCESS);
}

void NetConnectionProxy::endTheMeeting(const std::optional<QString> &endMessage)
{
    streams->destroyNetStream();
    closeSession();
    const bool hasText = endMessage && !endMessage->trimmed().isEmpty();
    state->showMessage(tr(END_TITLE), hasText ? *endMessage : tr(END_DEFAULT_MESSAGE),
                       tr(END_BUTTON), true);
    sendNotification(NoticeBoard::LOGOUT_ENDMEETING);
}

void NetConnectionProxy::flushPendingChatMessages()
{
    QList<SentChatMessage> waiting = std::exchange(pendingChatMessages, {});
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        if (!writeChatMessage(waiting[i])) {
            pendingChatMessages = waiting.mid(i);
            return;
        }
    }
}

std::function<void(const QString &, const QList<Value> &)> NetConnectionProxy::streamClient()
{
    QPointer<NetConnectionProxy> owner(this);
    return [owner](const QString &handler, const QList<Value> &args) {
        if (owner)
            owner->callClient(handler, args);
    };
}

NetConnection *NetConnectionProxy::netConnection() const
{
    return connection.data();
}
