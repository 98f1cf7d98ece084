#pragma once

#include "model/proxys/StreamController.h"
#include "mvc/Proxy.h"
#include "platform/NetworkInfo.h"
#include "platform/Timers.h"
#include "platform/rtmp/NetStatusEvent.h"

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class NetConnection;
class NetStream;
class SharedObject;
class UtilityClass;

// The client's media-server session: the one RTMP connection of a meeting, its reconnection,
// the meeting's shared objects, the server calls and the callbacks that the server makes on
// this object. Every sign-in gets a fresh instance (start-up registers a new one).
//
// Reports go out as notifications. Bodies that carry a record of the media server hold an
// rtmp::amf::Value: the attendee list, a joined or left user, the chat history, a chat message,
// the typing status, guest rights, the layout record, the slide list, the online-video record
// and the cam/mic icon record (name, mic, cam). "netStreamReceied" and "playShareScrenStream"
// carry a StreamRecord, "removeCamView" the stream name as QString.
//
// The camera, microphone and stream operations are delegated to a StreamController.
class NetConnectionProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "NetConnectionProxy";
    static constexpr int CHAT_TIMER_INTERVAL_MS = 1500;
    static constexpr int ATTENDEES_TIMER_INTERVAL_MS = 5 * 1000;
    static constexpr int MAX_RECONNECTIONS = 3;
    // Typing polls in a row during which nothing at all came from the server, after which the
    // link counts as closed: between 6 and 7.5 s after the last arrival.
    static constexpr int SILENT_POLLS = 4;
    // From a newcomer's arrival to the key frames made for it.
    static constexpr int MIN_NEWCOMER_SETTLE_MS = 100;
    static constexpr int MAX_NEWCOMER_SETTLE_MS = 1000;

    // Shown through tr(), so each stands in the translation files under this class.
    static constexpr const char *END_TITLE = QT_TR_NOOP("Meeting Has Ended");
    static constexpr const char *END_DEFAULT_MESSAGE =
        QT_TR_NOOP("Your meeting has ended, or the meeting Host is not available, please try "
                   "again in a few moments or try contacting the meeting room Host.");
    static constexpr const char *END_BUTTON = QT_TR_NOOP("OK");

    // Without a controller the session uses a PlaybackStreamController.
    explicit NetConnectionProxy(std::unique_ptr<StreamController> streams = {});
    ~NetConnectionProxy() override;

    // Connection lifecycle.
    void initiateNetConnection();
    void disconnectUser();
    // endMessage: none (std::nullopt) when the meeting's record had no message.
    void endTheMeeting(const std::optional<QString> &endMessage);
    // Statuses of the connection and of the streams the session made.
    void netStatusHandler(const NetStatusEvent &event);

    // Direct writes of shared objects.
    void updateLayout(const QString &layoutName);
    void updateSlideSharedObject(const rtmp::amf::Value &list);

    // Server calls.
    void sendChatMessage(const rtmp::amf::Value &chatMessage);
    void updateGuestRights(const rtmp::amf::Value &guestRights);
    void updateSingleGuestRights(const rtmp::amf::Value &guestRights);
    void updateFilesObject();
    void updatePresentVideoSharedObject(const rtmp::amf::Value &record);
    void updateUserTypingStatus(bool started, const QString &recipientId);
    // Announces the user's CammicStatus ("microphone camera", ...) for the own client ID.
    void changeCammicSharedObject(const QString &cammicStatus);

    // Camera and microphone, by the session state's publishVideo and publishAudio.
    void startVideo(const QString &cameraName);
    void startAudio();

    // Callbacks of the server, reached through the connection and every shared object.
    // Returns false for a name the client does not know (which then has no effect).
    bool callClient(const QString &method, const QList<rtmp::amf::Value> &args);
    void parseListOfAllUsers(const rtmp::amf::Value &attendeeList);
    void newUserConnected(const rtmp::amf::Value &user);
    void newUserDisconnected(const rtmp::amf::Value &user);
    void updateAttendeesInfo(const rtmp::amf::Value &record);
    void receiveEntireChat(const rtmp::amf::Value &chatHistory);
    void newMessage(const rtmp::amf::Value &chatMessage);
    void clearAllMessages();
    void receiveTypingStatus(const rtmp::amf::Value &typingStatus);
    void updateSpecificUserRights(const rtmp::amf::Value &guestRights);
    void kick();
    void ban();

    // Shared-object change handlers; each reads the object's whole current data.
    void onSyncronizationPrivateMode(const rtmp::amf::Value &data);
    void onSyncronizationStreams(const rtmp::amf::Value &data);
    void onSyncronizationCammic(const rtmp::amf::Value &data);
    void onSyncronizationHideAttendees(const rtmp::amf::Value &data);
    void meetingAttendeesSynch(const rtmp::amf::Value &data);
    void onSyncronizationDocumentCenter(const rtmp::amf::Value &data);
    void onSyncronizationSlidePresenter(const rtmp::amf::Value &data);
    void onSyncronizationLayout(const rtmp::amf::Value &data);
    void onSynchronizationOnOffMeeting(const rtmp::amf::Value &data);
    void onSyncronizationShareDesktop(const rtmp::amf::Value &data);
    void onSyncronizationYouTube(const rtmp::amf::Value &data);
    void onSyncronizationGuestRights(const rtmp::amf::Value &data);

    // What the session holds, for the screens, the stream controller and tests.
    NetConnection *netConnection() const;
    int reconnectCount() const { return reconnections; }
    // From a closed, failed, silent or abandoned connection that is being replaced until the
    // replacement succeeds, the loss is reported or the session ends; for a "Reconnecting" bar.
    bool isReconnecting() const { return reconnecting; }
    bool isChatTimerRunning() const;
    bool isAttendeesTimerPending() const;
    // The stream names of the last change of "streamsSO"; none before the first.
    const std::optional<QStringList> &streamsArray() const { return streamNames; }
    // Chat messages waiting for a connection: sent while it was down, or written on a link that
    // ended before the server showed it had read them (those are first looked for in the chat
    // history of the next connection, and only the ones it does not hold are sent again).
    int pendingChatMessageCount() const { return int(pendingChatMessages.size()); }
    // Chat messages written on the current link that no later answer has confirmed yet.
    int unconfirmedChatMessageCount() const { return int(unconfirmedChatMessages.size()); }
    StreamController *streamController() const { return streams.get(); }
    // The round trip of the typing poll: the last answer's, or longer while the oldest poll
    // still waits for its answer; -1 before any answer on this link.
    int pollRoundTripMs() const;
    // The open shared object of that base name ("cammicSO", ...), or null.
    SharedObject *sharedObject(const QString &baseName) const;
    // How streams made by the session hand their data calls (onMetaData) to the session.
    std::function<void(const QString &, const QList<rtmp::amf::Value> &)> streamClient();

    // The meeting's key, from the login answer.
    QString conferenceId() const;

signals:
    void reconnectingChanged(bool reconnecting);

private:
    // Ids (attendees or streams) before and after a change: a new one gets key frames at once.
    void welcomeNewcomers(const QStringList &before, const QStringList &after);
    void welcomeNewcomer();
    enum class Phase { NotConnected, Connecting, Connected, Lost, Left };

    // Connection lifecycle (NetConnectionProxy.cpp).
    void setConnection(NetConnection *current);
    void connectionStatus(NetConnection *source, const NetStatusEvent &event);
    void connectionSucceeded(const NetStatusEvent &event);
    void connectionClosedOrFailed();
    void startChatTimer();
    void stopChatTimer();
    void chatTimerTick();
    void closeSession();
    // The current connection is given up (silent, or cut off by a change of network) and the
    // session goes on as if it had reported its end.
    void abandonConnection();
    void networkChanged(NetworkInfo::Change change);
    void setReconnecting(bool on);
    void typingStatusAnswered();
    void retireConnection(NetConnection *old, bool keepListening);
    void flushPendingChatMessages();
    // Lines of the link that ended go back to the front of the waiting ones, in doubt.
    void keepUnconfirmedChatMessages();
    // Drops the waiting lines in doubt that the history shows stored.
    void settleChatMessages(const rtmp::amf::Value &chatHistory);

    // Shared objects (NetConnectionProxySharedObjects.cpp).
    using SyncHandler = void (NetConnectionProxy::*)(const rtmp::amf::Value &);
    struct SharedObjectSpec
    {
        const char *baseName;
        bool persistent;
        QPointer<SharedObject> NetConnectionProxy::*field;
        SyncHandler handler;
    };
    static const QList<SharedObjectSpec> &meetingSharedObjects();
    SharedObject *openSharedObject(const char *baseName, bool persistent, SyncHandler handler);
    void releaseSharedObject(QPointer<SharedObject> &object);
    // Whether calls from that object still reach the callbacks: the current connection and the
    // shared objects of this session only.
    bool isCurrentSource(const QObject *source) const;
    void openMeetingSharedObjects();
    void releaseMeetingSharedObjects();
    void openMeetingAttendees();
    void openGuestRights();
    void attendeesTimerFired();
    void stopAttendeesTimer();

    // Calls (NetConnectionProxyCalls.cpp).
    bool callServer(const char *method, const rtmp::amf::Value &record);
    struct SentChatMessage;
    // Writes the line on the current link; false when there is none up.
    bool writeChatMessage(SentChatMessage line);
    static bool isToEveryone(const rtmp::amf::Value &chatMessage);
    rtmp::amf::Value sessionRecord() const;
    void removeFromMeeting(const char *pagePath);

    UtilityClass *state = nullptr;
    std::unique_ptr<StreamController> streams;

    QPointer<NetConnection> connection;
    Phase phase = Phase::NotConnected;
    int reconnections = 0;
    Timers::Id chatTimer = 0;
    Timers::Id attendeesTimer = 0;
    std::optional<QStringList> streamNames;
    struct SentChatMessage
    {
        rtmp::amf::Value message;
        quint64 pollsBefore = 0; // typing polls sent on the link before the message
        // Lines to everyone that the meeting's chat certainly held when this client wrote the
        // line: where the line stands at the earliest in a later history.
        qint64 publicBefore = 0;
        bool inDoubt = false; // written on a link that ended before it was confirmed
    };
    QList<SentChatMessage> pendingChatMessages;
    QList<SentChatMessage> unconfirmedChatMessages;
    // Lines to everyone that the meeting's chat certainly holds: the last history, what was
    // delivered since, and the lines of this client confirmed since.
    qint64 publicChatLines = 0;
    // Set from a connect until its history has arrived while lines in doubt wait for it.
    bool awaitingChatHistory = false;
    // The silence watch of the current link.
    quint64 arrivalsSeen = 0;
    int silentPolls = 0;
    quint64 pollsSent = 0;
    quint64 pollsAnswered = 0;
    // When each unanswered poll went out (on the steady clock), and the last
    // answer's round trip.
    QList<qint64> pollsOutAt;
    int lastPollRoundTripMs = -1;
    bool reconnecting = false;

    QPointer<SharedObject> privateModeSO;
    QPointer<SharedObject> streamsSO;
    QPointer<SharedObject> cammicSO;
    QPointer<SharedObject> hideAttendeesSO;
    QPointer<SharedObject> documentCenterSo;
    QPointer<SharedObject> slidePresenterSo;
    QPointer<SharedObject> layoutSo;
    QPointer<SharedObject> onOffSo;
    QPointer<SharedObject> shareDesktopSo;
    QPointer<SharedObject> youTubeSo;
    QPointer<SharedObject> guestRightSo;
    QPointer<SharedObject> meetingAttendeesSO;
};
