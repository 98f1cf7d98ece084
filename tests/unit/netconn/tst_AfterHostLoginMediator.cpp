/*
 * Tests the mediator between the meeting screen and the application facade in both directions:
 * notifications coming in and requests going out. Each test runs on a fresh session from the
 * fixture, which records notifications in delivery order, so most checks compare recorded names,
 * counts and bodies. Incoming tests send a notification and then look at the connection, the
 * popups and the shared state. Outgoing tests call an operation on an unregistered mediator made
 * in the test and find the request in the same record. What the mediator does can depend on the
 * active view, so tests that need the meeting screen push it first.
 */
#include "SessionFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/proxys/NetConnectionProxy.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QtTest>

#include <functional>

using rtmp::amf::Value;

class tst_AfterHostLoginMediator : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around every data row as well as every test function, so
    // no row sees the notifications or connections of another.
    void init() { fixture.setUp(); }
    void cleanup() { fixture.tearDown(); }

    void registeredAtStartUpWithTheSharedScreen();
    void interestsInTheirDeclaredOrder();
    void mediaServerUrlStartsTheConnection();
    void lossPopupLogsOutFromTheMeetingScreen();
    void lossPopupElsewhereOnlyCloses();
    void otherReportsLeaveTheScreenAlone();
    void eachOperationSendsOneRequest_data();
    void eachOperationSendsOneRequest();
    void startStreamFollowsTheButtons_data();
    void startStreamFollowsTheButtons();

private:
    static AfterHostLoginMediator *registered();
    static AfterHostLoginView *showMeetingScreen();

    SessionFixture fixture;
};

// Looked up on each call instead of being kept, because init() runs start-up again for every test.
AfterHostLoginMediator *tst_AfterHostLoginMediator::registered()
{
    return ApplicationFacade::getInstance().retrieveMediator<AfterHostLoginMediator>(
        AfterHostLoginMediator::NAME);
}

// A plain QObject goes underneath, so a logout has another view to fall back to. The result is
// null if the active view is not an AfterHostLoginView.
AfterHostLoginView *tst_AfterHostLoginMediator::showMeetingScreen()
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    return qobject_cast<AfterHostLoginView *>(navigator->activeView());
}

void tst_AfterHostLoginMediator::registeredAtStartUpWithTheSharedScreen()
{
    AfterHostLoginMediator *mediator = registered();
    QVERIFY(mediator);
    QCOMPARE(mediator->getMediatorName(), std::string("afterHostLoginView"));
    // Compares pointers: the registered mediator has to work on the one shared view object, not on
    // an equal copy.
    QCOMPARE(mediator->afterHostLoginView(), AfterHostLoginView::getInstance());
}

void tst_AfterHostLoginMediator::interestsInTheirDeclaredOrder()
{
    // The vectors must match element by element, so a moved name fails just like a missing or
    // extra one. The names are literals, odd spellings included, so a changed constant shows up
    // here too.
    const std::vector<std::string> expected{
        "invitationsSendSuccess",
        "getAddressBookSuccess",
        "sendEmailGuestSuccess",
        "deleteGuestInvitationSuccess",
        "invitationsSendFailed",
        "getAddressBookFailed",
        "sendEmailGuestFailed",
        "deleteGuestInvitationFailed",
        "saveMediaServerUrl",
        "populateAttendeesList",
        "netStreamPublished",
        "netStreamReceied",
        "newUserConnected",
        "newUserDisconnected",
        "updateAttendeesInfo",
        "changeCammicIcon",
        "removeCamView",
        "receiveEntireMessages",
        "newMessage",
        "setGuestRights",
        "changeSpecificGuestRights",
        "populateUploadedFiles",
        "slidePresenterOptionsChange",
        "changeScreenLayout",
        "playShareScrenStream",
        "stopShareScrenStream",
        "removeMeetingRoomChat",
        "netconnectionDestroyed",
        "updateTypingStatus",
        "presentSlideResultComplete",
        "populatePresentSlideResult",
        "updateVideoStatus",
        "videoLinkAdded",
        "updateAttendeesHeaderText",
    };
    QVERIFY(registered()->listNotificationInterests() == expected);
}

void tst_AfterHostLoginMediator::mediaServerUrlStartsTheConnection()
{
    // No meeting screen is needed for it.
    SessionFixture::send(NoticeBoard::SAVE_MEDIA_SERVER_URL);
    // Notifications are delivered before send() returns, so the request and the new connection can
    // be checked without running the event loop.
    QCOMPARE(fixture.count(ApplicationFacade::CONNECT_REMOTE_OBJECT), 1);
    QVERIFY(fixture.connection());
    QCOMPARE(fixture.connection()->connectCalls.size(), 1);
}

void tst_AfterHostLoginMediator::lossPopupLogsOutFromTheMeetingScreen()
{
    // The screen has to be active before the loss, because the popup's close button acts
    // differently on other screens.
    AfterHostLoginView *screen = showMeetingScreen();
    QVERIFY(screen);
    fixture.connectAs(QStringLiteral("c1"));
    // Three rounds of a drop and a failure must end in a single loss report. connection() is asked
    // again for every step, since a retry can have put a new connection in place of the last one.
    for (int i = 0; i < 3; ++i) {
        fixture.connection()->drop();
        fixture.connection()->fail();
    }
    QCOMPARE(fixture.count(NoticeBoard::NETCONNECTION_LOST), 1);
    QList<MyPopupComponent *> open = SessionFixture::popups();
    QCOMPARE(open.size(), 1);
    QVERIFY(screen->backgroundBlackVisible());
    // Drops the reports of the loss itself, so the counts below cover only what the button press
    // causes.
    fixture.clearDelivered();

    open[0]->buttonClosePressed();

    // Closing the popup here runs the whole logout: one request, one success report, and the
    // meeting screen is left.
    QCOMPARE(fixture.count(ApplicationFacade::LOGOUT_USER), 1);
    QCOMPARE(fixture.count(NoticeBoard::LOGOUT_SUCCESS), 1);
    QVERIFY(!qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView()));
    // The lost connection reports nothing more, so the wanted disconnect is already complete:
    // the next sign-in's first failure is retried as usual.
    SessionFixture::processEvents();
    // Were the flag still set, the failure provoked below could pass for part of the logout and
    // not be retried.
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
    // The cast matters: a bare nullptr would be stored in the std::any as std::nullptr_t, and a
    // cast of the body to QObject * would not find it.
    SessionFixture::send(ApplicationFacade::START_UP, static_cast<QObject *>(nullptr));
    SessionFixture::send(ApplicationFacade::CONNECT_REMOTE_OBJECT);
    fixture.connection()->fail();
    // One, not four: the failures before the logout are not carried over into the new session.
    QCOMPARE(fixture.proxy()->reconnectCount(), 1);
}

void tst_AfterHostLoginMediator::lossPopupElsewhereOnlyCloses()
{
    ScreenNavigator::instance()->pushView([] { return new QObject; });
    // The loss is sent directly instead of being played through on a connection, because the popup
    // follows from the notification alone.
    SessionFixture::send(NoticeBoard::NETCONNECTION_LOST);
    QList<MyPopupComponent *> open = SessionFixture::popups();
    QCOMPARE(open.size(), 1);
    fixture.clearDelivered();
    open[0]->buttonClosePressed();
    // The same button press as on the meeting screen, but no logout request follows and no wanted
    // disconnect is marked.
    QCOMPARE(fixture.count(ApplicationFacade::LOGOUT_USER), 0);
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());
}

void tst_AfterHostLoginMediator::otherReportsLeaveTheScreenAlone()
{
    // Reports that need the meeting screen are dropped while another screen is shown.
    ScreenNavigator::instance()->pushView([] { return new QObject; });
    UtilityClass *state = UtilityClass::getInstance();
    // Held by value, so changes to the shared table during the loop cannot alter it.
    const UtilityClass::GuestRightsMap rightsBefore = state->guestRightsArray();
    // The names come from the mediator itself, so an interest added later is covered unless it is
    // listed here. Skipped names can act without the meeting screen: the media server URL starts a
    // connection and a lost connection opens a popup.
    for (const std::string &name : registered()->listNotificationInterests()) {
        if (name == NoticeBoard::SAVE_MEDIA_SERVER_URL || name == NoticeBoard::NETCONNECTION_LOST ||
            name == NoticeBoard::INVITATIONS_SEND_SUCCESS ||
            name == NoticeBoard::SEND_EMAIL_GUEST_SUCCESS ||
            name == NoticeBoard::INVITATIONS_SEND_FAILED ||
            name == NoticeBoard::SEND_EMAIL_GUEST_FAILED ||
            name == NoticeBoard::GET_ADDRESSBOOK_FAILED ||
            name == NoticeBoard::DELETE_GUEST_INVITATION_FAILED)
            continue;
        // The record carries an ID, so a handler that did run would have a user to act on.
        SessionFixture::send(name.c_str(), Value::object({{"ID", Value("7")}}));
    }
    QVERIFY(SessionFixture::popups().isEmpty());
    QVERIFY(!fixture.connection());
    QCOMPARE(state->guestRightsArray(), rightsBefore);
    QCOMPARE(fixture.count(QString::fromLatin1(ApplicationFacade::START_WEBCAM)), 0);
}

// Each row holds an operation, the request it must cause and the expected text body. An empty
// bodyText means that the body is not compared, not that the request has none.
void tst_AfterHostLoginMediator::eachOperationSendsOneRequest_data()
{
    using Operation = std::function<void(AfterHostLoginMediator &)>;
    // The alias is repeated in the test function, because QFETCH must name the same type as the
    // column.
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("bodyText");

    const Value message = Value::object({{"newMessage", Value("hi")}});
    // The lambda runs later, in the test function, so it captures the message by value; a
    // reference would dangle by then.
    QTest::newRow("sendChatMessage")
        << Operation([message](AfterHostLoginMediator &m) { m.sendChatMessage(message); })
        << ApplicationFacade::SEND_CHAT_MESSAGE << "";
    QTest::newRow("userStartedTyping")
        << Operation([](AfterHostLoginMediator &m) { m.userStartedTyping("c2"); })
        << ApplicationFacade::USER_STARTED_TYPING << "c2";
    QTest::newRow("userStoppedTyping")
        << Operation([](AfterHostLoginMediator &m) { m.userStoppedTyping("Everyone"); })
        << ApplicationFacade::USER_STOPPED_TYPING << "Everyone";
    QTest::newRow("logOut") << Operation([](AfterHostLoginMediator &m) { m.logOut(); })
                            << ApplicationFacade::LOGOUT_USER << "";
    QTest::newRow("updateGuestRights")
        << Operation([](AfterHostLoginMediator &m) { m.updateGuestRights(); })
        << ApplicationFacade::UPDATE_GUEST_RIGHTS << "";
    // An empty argument is enough in rows like this one, where only the request is compared.
    QTest::newRow("updateSingleGuestRights")
        << Operation([](AfterHostLoginMediator &m) { m.updateSingleGuestRights({}); })
        << ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS << "";
    QTest::newRow("updateScreenLayout")
        << Operation([](AfterHostLoginMediator &m) { m.updateScreenLayout("liveVideo"); })
        << ApplicationFacade::UPDATE_LAYOUT << "liveVideo";
    QTest::newRow("deleteFiles") << Operation(
                                        [](AfterHostLoginMediator &m) { m.deleteFiles({"a.pdf"}); })
                                 << ApplicationFacade::DELETE_SELECTED_FILES << "";
    QTest::newRow("fileUploadedFiles")
        << Operation([](AfterHostLoginMediator &m) { m.fileUploadedFiles(); })
        << ApplicationFacade::UPDATE_FILES_OBJECT << "";
    QTest::newRow("deletePresentation")
        << Operation([](AfterHostLoginMediator &m) { m.deletePresentation("p3"); })
        << ApplicationFacade::DELETE_PRESENTETION << "p3";
    QTest::newRow("updatePresentSlideObject")
        << Operation([](AfterHostLoginMediator &m) { m.updatePresentSlideObject(Value::array()); })
        << ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT << "";
    QTest::newRow("updatePresentVideoObject")
        << Operation([](AfterHostLoginMediator &m) { m.updatePresentVideoObject(Value::object()); })
        << ApplicationFacade::UPDATE_PRESENT_VIDEO_SHARED_OBJECT << "";
    QTest::newRow("addOnlineVideoLink")
        << Operation([](AfterHostLoginMediator &m) { m.addOnlineVideoLink({}); })
        << ApplicationFacade::ADD_ONLINE_VIDEO << "";
    QTest::newRow("removeSelectedVideo")
        << Operation([](AfterHostLoginMediator &m) { m.removeSelectedVideo("https://v/1"); })
        << ApplicationFacade::REMOVE_ONLINE_VIDEO << "https://v/1";
    QTest::newRow("sendInvitations")
        << Operation([](AfterHostLoginMediator &m) { m.sendInvitations({}); })
        << ApplicationFacade::SEND_INVITATIONS << "";
    QTest::newRow("getAddressBook")
        << Operation([](AfterHostLoginMediator &m) { m.getAddressBook(); })
        << ApplicationFacade::GET_ADDRESS_BOOK_DATA << "";
}

void tst_AfterHostLoginMediator::eachOperationSendsOneRequest()
{
    using Operation = std::function<void(AfterHostLoginMediator &)>;
    QFETCH(Operation, operation);
    QFETCH(QString, request);
    QFETCH(QString, bodyText);
    // Keep the web proxies quiet: only what was asked for is recorded.
    for (const char *web :
         {ApplicationFacade::DELETE_SELECTED_FILES, ApplicationFacade::DELETE_PRESENTETION,
          ApplicationFacade::ADD_ONLINE_VIDEO, ApplicationFacade::REMOVE_ONLINE_VIDEO,
          ApplicationFacade::SEND_INVITATIONS, ApplicationFacade::GET_ADDRESS_BOOK_DATA})
        ApplicationFacade::getInstance().registerCommand(web, [] {
            // An empty command answers for these names: the requests are still delivered and
            // recorded, but start no web work.
            struct Quiet : mvc::Command
            {
                void execute(const mvc::Notification &) override {}
            };
            // Converting to the base type gives the lambda the return type of a command factory.
            return std::unique_ptr<mvc::Command>(std::make_unique<Quiet>());
        });

    // The screen's own, unregistered instance.
    AfterHostLoginMediator own;
    operation(own);

    // The request is delivered last, after whatever its command reported on the way.
    QCOMPARE(fixture.count(request), 1);
    // Entries are written as deliveries complete, so for logOut the nested LOGOUT_SUCCESS comes
    // before LOGOUT_USER.
    QCOMPARE(fixture.names().last(), request);
    const auto body = fixture.delivered(request).first().body;
    // any_cast throws on any other type, so this also requires the body to be exactly a QString.
    if (!bodyText.isEmpty())
        QCOMPARE(std::any_cast<QString>(body), bodyText);
    // getAddressBook() takes no argument, so the mediator has to add the conference ID itself.
    if (request == QLatin1String(ApplicationFacade::GET_ADDRESS_BOOK_DATA))
        QCOMPARE(std::any_cast<QVariantMap>(body).value("conference_id").toString(),
                 QStringLiteral("12"));
}

void tst_AfterHostLoginMediator::startStreamFollowsTheButtons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("selected");
    QTest::newRow("camera on") << "cam" << true;
    QTest::newRow("camera off") << "cam" << false;
    QTest::newRow("microphone on") << "mic" << true;
    QTest::newRow("microphone off") << "mic" << false;
}

void tst_AfterHostLoginMediator::startStreamFollowsTheButtons()
{
    QFETCH(QString, kind);
    QFETCH(bool, selected);
    AfterHostLoginView *screen = showMeetingScreen();
    const bool camera = kind == QLatin1String("cam");
    (camera ? screen->btnWebcam() : screen->btnHandfree())->setSelected(selected);
    // Both flags start as the opposite of the button, so the check passes only if startStream()
    // writes the right one. For "camera on", publishVideo() has to go from false to true.
    UtilityClass *state = UtilityClass::getInstance();
    state->setPublishVideo(!selected);
    state->setPublishAudio(!selected);

    AfterHostLoginMediator own(screen);
    own.startStream(kind, QStringLiteral("Back"));

    if (camera) {
        QCOMPARE(state->publishVideo(), selected);
        // The whole list is compared, so nothing else was sent. The same request goes out for on
        // and off; the flag tells which was meant.
        QCOMPARE(fixture.names(), QStringList{ApplicationFacade::START_WEBCAM});
        QCOMPARE(
            std::any_cast<QString>(fixture.delivered(ApplicationFacade::START_WEBCAM).first().body),
            QStringLiteral("Back"));
    } else {
        QCOMPARE(state->publishAudio(), selected);
        // The device name is passed for the microphone too, but the body is compared only for the
        // camera.
        QCOMPARE(fixture.names(), QStringList{ApplicationFacade::START_AUDIO});
    }
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_AfterHostLoginMediator)
#include "tst_AfterHostLoginMediator.moc"
