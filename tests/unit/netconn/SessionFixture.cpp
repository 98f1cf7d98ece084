#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Command.h"
#include "mvc/Mediator.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "util/Platform.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// One list for the process, created on first use. The recorder stays registered from test to test
// and so cannot belong to any one fixture.
QList<SessionFixture::Delivered> &deliveries()
{
    static QList<SessionFixture::Delivered> list;
    return list;
}

// Hears every report and the requests the session itself sends.
class Recorder : public mvc::Mediator
{
public:
    // setUp() looks for this same name to see whether a recorder is already registered.
    Recorder() : mvc::Mediator("netconnTestRecorder") {}

    // Only the names listed here are recorded. Checking that any other notification was delivered
    // zero times would pass without proving anything, so add a name here before testing for it.
    std::vector<std::string> listNotificationInterests() const override
    {
        return {
            NoticeBoard::LOGIN_RESULT_COMPLETED,
            NoticeBoard::LOGOUT_SUCCESS,
            NoticeBoard::LOGOUT_ENDMEETING,
            NoticeBoard::SAVE_MEDIA_SERVER_URL,
            NoticeBoard::POPULATE_ATTENDEES_LIST,
            NoticeBoard::UPDATE_ATTENDEES_HEADER_TEXT,
            NoticeBoard::UPDATE_ATTENDEES_INFO,
            NoticeBoard::NEW_USER_CONNECTED,
            NoticeBoard::NEW_USER_DISCONNECTED,
            NoticeBoard::NETSTREAM_PUBLISHED,
            NoticeBoard::NETSTREAM_RECEIVED,
            NoticeBoard::CHANGE_CAMMIC_ICON,
            NoticeBoard::REMOVE_CAM_VIEW,
            NoticeBoard::RECEIVE_ENTIRE_MESSAGES,
            NoticeBoard::NEW_MESSAGE,
            NoticeBoard::UPDATE_TYPING_STATUS,
            NoticeBoard::SET_GUEST_RIGHTS,
            NoticeBoard::CHANGE_SPECIFIC_GUEST_RIGHT,
            NoticeBoard::CHANGE_SCREEN_LAYOUT,
            NoticeBoard::PLAY_SHARE_SCREEN_STREAM,
            NoticeBoard::STOP_SHARE_SCREEN_STREAM,
            NoticeBoard::REMOVE_MEETING_ROOM_CHAT,
            NoticeBoard::NETCONNECTION_LOST,
            NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED,
            NoticeBoard::UPDATE_VIDEO_STATUS,
            ApplicationFacade::CONNECT_REMOTE_OBJECT,
            ApplicationFacade::LOGOUT_USER,
            ApplicationFacade::LOGOUT_USER_STATUS,
            ApplicationFacade::GET_UPLOADED_DOCUMENTS,
            ApplicationFacade::START_WEBCAM,
            ApplicationFacade::START_AUDIO,
            ApplicationFacade::SEND_CHAT_MESSAGE,
            ApplicationFacade::USER_STARTED_TYPING,
            ApplicationFacade::USER_STOPPED_TYPING,
            ApplicationFacade::UPDATE_GUEST_RIGHTS,
            ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS,
            ApplicationFacade::UPDATE_LAYOUT,
            ApplicationFacade::UPDATE_FILES_OBJECT,
            ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT,
            ApplicationFacade::UPDATE_PRESENT_VIDEO_SHARED_OBJECT,
            ApplicationFacade::DELETE_SELECTED_FILES,
            ApplicationFacade::DELETE_PRESENTETION,
            ApplicationFacade::ADD_ONLINE_VIDEO,
            ApplicationFacade::REMOVE_ONLINE_VIDEO,
            ApplicationFacade::SEND_INVITATIONS,
            ApplicationFacade::GET_ADDRESS_BOOK_DATA,
        };
    }

    void handleNotification(const mvc::Notification &n) override
    {
        deliveries().append({QString::fromStdString(n.getName()), n.getBody()});
    }
};

// Stands in for the web requests that session reports would start.
class NoRequest : public mvc::Command
{
public:
    // Doing nothing is enough: the recorder listens as a mediator, so the notification is still
    // recorded.
    void execute(const mvc::Notification &) override {}
};

} // namespace

void SessionFixture::setUp(bool host)
{
    rtmp = std::make_unique<RecordingRtmpFactory>();
    browser = std::make_shared<RecordingBrowser>();
    device = std::make_shared<RecordingDevice>();
    store = std::make_shared<RecordingLocalStore>();
    network = std::make_shared<RecordingNetworkInfo>();
    timers = std::make_shared<RecordingTimers>();
    // The fixture keeps its own shared pointers, so a test can inspect the same objects the
    // application is using.
    PlatformServices::setBrowser(browser);
    PlatformServices::setDevice(device);
    PlatformServices::setLocalStore(store);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setTimers(timers);
    Platform::reset();

    ScreenNavigator::instance()->clear();
    ScreenNavigator::instance()->setViewSize(QSizeF(360, 640));
    PopupHost::instance()->closeAll();
    // Finishes deleting the previous views before the state they may be watching is reset.
    processEvents();

    ServicesUrl::reset();
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(host);
    state->setUserName(QStringLiteral("Ann Host"));
    // The conference ID set here must be the one sharedObject() appends, or lookups would use the
    // wrong name.
    state->setLoginConfiguration(KeyValueRecord::parse(
        QStringLiteral("status=1&user_id=7&conference_id=") + QLatin1String(CONFERENCE_ID)));
    state->setMediaServerConfig(KeyValueRecord::parse(QStringLiteral("_ip=127.0.0.1&_port=1935")));
    state->setClientID(QStringLiteral(""));
    state->setIsLogoutClick(false);
    state->setPublishVideo(false);
    state->setPublishAudio(false);
    state->setIsPrivateModeOn(false);
    state->setPrivateModeShowNrOfGuests(true);
    state->setStreamsArray({});
    state->setStreamName(QStringLiteral(""));
    state->setGuestRights({});
    state->setCammicSO(nullptr);
    state->addAttendeeIDs({});

    ApplicationFacade &facade = ApplicationFacade::getInstance();
    // The facade outlives each fixture and keeps the first mediator of a given name, so a second
    // recorder would be built for nothing.
    if (!facade.hasMediator("netconnTestRecorder"))
        facade.registerMediator(std::make_shared<Recorder>());
    facade.registerCommand<NoRequest>(ApplicationFacade::GET_UPLOADED_DOCUMENTS);
    // The cast makes the body hold a null QObject pointer. A bare nullptr would be stored as
    // nullptr_t, and std::any matches types exactly.
    facade.sendNotification(ApplicationFacade::START_UP, static_cast<QObject *>(nullptr));
    processEvents();
    // Tests should not see the notifications caused by starting up.
    deliveries().clear();
}

// Views and popups go before the session they use. Events are then processed so that pending
// deletions finish, and the list is cleared after that because closing may itself send
// notifications. The connection factory is released last.
void SessionFixture::tearDown()
{
    ScreenNavigator::instance()->clear();
    PopupHost::instance()->closeAll();
    // Replacing the session closes what the test left open.
    ApplicationFacade::getInstance().removeProxy(NetConnectionProxy::NAME);
    processEvents();
    deliveries().clear();
    rtmp.reset();
}

// Null while no session proxy is registered, as after tearDown().
NetConnectionProxy *SessionFixture::proxy() const
{
    return ApplicationFacade::getInstance().retrieveProxy<NetConnectionProxy>(
        NetConnectionProxy::NAME);
}

// Shared objects are named per conference: "chat" would be looked up as "chat-" followed by
// CONFERENCE_ID. Valid only between setUp() and tearDown(), while the factory exists.
RecordingSharedObject *SessionFixture::sharedObject(const QString &baseName) const
{
    return rtmp->sharedObject(baseName + QLatin1Char('-') + QLatin1String(CONFERENCE_ID));
}

// Relies on the request being handled inside send(), so that a connection exists by the time it is
// told to succeed.
void SessionFixture::connectAs(const QString &clientId)
{
    send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    connection()->succeed(clientId);
}

void SessionFixture::send(const char *name, std::any body)
{
    ApplicationFacade::getInstance().sendNotification(name, std::move(body));
}

QStringList SessionFixture::names() const
{
    QStringList result;
    for (const Delivered &d : deliveries())
        result.append(d.name);
    return result;
}

// Keeps the order of delivery, oldest first, which lastRecord() relies on to pick the latest.
QList<SessionFixture::Delivered> SessionFixture::delivered(const QString &name) const
{
    QList<Delivered> result;
    for (const Delivered &d : deliveries()) {
        if (d.name == name)
            result.append(d);
    }
    return result;
}

void SessionFixture::clearDelivered()
{
    deliveries().clear();
}

// Converts the body of the latest delivery with this name, or gives a default value when there was
// none, so check the type before indexing.
rtmp::amf::Value SessionFixture::lastRecord(const QString &name) const
{
    const QList<Delivered> all = delivered(name);
    if (all.isEmpty())
        return {};
    return AmfVariant::fromBody(all.last().body);
}

// Popups of other kinds are skipped, so an empty list does not mean that nothing is open.
QList<MyPopupComponent *> SessionFixture::popups()
{
    QList<MyPopupComponent *> result;
    for (QObject *popup : PopupHost::instance()->popups()) {
        if (auto *message = qobject_cast<MyPopupComponent *>(popup))
            result.append(message);
    }
    return result;
}

// processEvents() alone may leave deleteLater() requests waiting when no event loop is running, so
// they are sent explicitly. Handling one round can post further events, hence the repeats; work
// needing more than three rounds stays queued.
void SessionFixture::processEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
