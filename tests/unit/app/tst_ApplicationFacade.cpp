/*
 * Checks the application's notification wiring: which names run a command, which are plain
 * reports, and what a second start does to the registered objects. The name tables feed both
 * tests, which work on the one facade that getInstance() returns, so state left by one test is
 * still there for the next. The request table is checked before the application is started, so the
 * commands must be registered by the time getInstance() returns. The restart test then compares
 * proxies and mediators by address across two starts.
 */
#include "ApplicationFacade.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/mediators/LoginMediator.h"
#include "model/proxys/DocumentCenterProxy.h"
#include "model/proxys/GetServerUrlProxy.h"
#include "model/proxys/LoginProxy.h"
#include "model/proxys/PresentSlideProxy.h"
#include "model/proxys/PresentVideoProxy.h"
#include "model/proxys/SendInvitationAndAddressBookProxy.h"
#include "model/vocs/NoticeBoard.h"

#include <QPointer>
#include <QSet>
#include <QTest>

#include <map>
#include <string>

namespace {

// Sixteen names that must each have a command. With the 13 in sessionRequests they make the 29
// that requestTable() counts, so a new request needs an entry in one of these tables and a higher
// total.
const char *const webRequests[] = {
    ApplicationFacade::START_UP,
    ApplicationFacade::TRY_USER_LOGIN,
    ApplicationFacade::SET_LOGIN_FLAG,
    ApplicationFacade::LOGOUT_USER_STATUS,
    ApplicationFacade::GET_SERVER_PATH,
    ApplicationFacade::SEND_INVITATIONS,
    ApplicationFacade::GET_ADDRESS_BOOK_DATA,
    ApplicationFacade::DELETE_GUEST_INVITATION,
    ApplicationFacade::SEND_GUEST_EMAIL,
    ApplicationFacade::GET_UPLOADED_DOCUMENTS,
    ApplicationFacade::DELETE_SELECTED_FILES,
    ApplicationFacade::GET_PRESENTER_SLIDES,
    ApplicationFacade::DELETE_PRESENTETION,
    ApplicationFacade::GET_PRESENT_VIDEO_DATA,
    ApplicationFacade::ADD_ONLINE_VIDEO,
    ApplicationFacade::REMOVE_ONLINE_VIDEO,
};

const char *const sessionRequests[] = {
    ApplicationFacade::CONNECT_REMOTE_OBJECT,
    ApplicationFacade::START_WEBCAM,
    ApplicationFacade::START_AUDIO,
    ApplicationFacade::LOGOUT_USER,
    ApplicationFacade::SEND_CHAT_MESSAGE,
    ApplicationFacade::UPDATE_GUEST_RIGHTS,
    ApplicationFacade::UPDATE_SINGLE_GUEST_RIGHTS,
    ApplicationFacade::UPDATE_FILES_OBJECT,
    ApplicationFacade::UPDATE_LAYOUT,
    ApplicationFacade::USER_STARTED_TYPING,
    ApplicationFacade::USER_STOPPED_TYPING,
    ApplicationFacade::UPDATE_SLIDE_SHARED_OBJECT,
    ApplicationFacade::UPDATE_PRESENT_VIDEO_SHARED_OBJECT,
};

// Names that must have no command, as nothing but their observers should react to them. An added
// report also raises the 34 in requestTable().
const char *const reports[] = {
    NoticeBoard::LOGIN_RESULT_COMPLETED,
    NoticeBoard::LOGIN_SERVICE_UNREACHABLE,
    NoticeBoard::LOGOUT_SUCCESS,
    NoticeBoard::LOGOUT_ENDMEETING,
    NoticeBoard::SAVE_MEDIA_SERVER_URL,
    NoticeBoard::INVITATIONS_SEND_SUCCESS,
    NoticeBoard::GET_ADDRESSBOOK_SUCCESS,
    NoticeBoard::DELETE_GUEST_INVITATION_SUCCESS,
    NoticeBoard::SEND_EMAIL_GUEST_SUCCESS,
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
    NoticeBoard::POPULATE_UPLOADED_FILES,
    NoticeBoard::PRESENT_SLIDE_RESULT,
    NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED,
    NoticeBoard::POPULATE_PRESENT_VIDEO_RESULT,
    NoticeBoard::VIDEO_LINK_ADDED,
    NoticeBoard::UPDATE_VIDEO_STATUS,
};

// Proxies that must be retrievable once the application has started. The first is given as a
// literal, so a change to that proxy's registered name has to be repeated here, while the others
// follow their constants.
const char *const proxyNames[] = {
    "NetConnectionProxy",    LoginProxy::NAME,          SendInvitationAndAddressBookProxy::NAME,
    GetServerUrlProxy::NAME, DocumentCenterProxy::NAME, PresentSlideProxy::NAME,
    PresentVideoProxy::NAME,
};

} // namespace

class tst_ApplicationFacade : public QObject
{
    Q_OBJECT

private slots:
    void requestTable()
    {
        ApplicationFacade &f = ApplicationFacade::getInstance();
        QCOMPARE(&f, &ApplicationFacade::getInstance());
        // Code that reaches the facade through the base class must get the same object, and so the
        // same commands.
        QCOMPARE(mvc::Facade::defaultInstance(), &f);
        // Holds QString rather than const char * so that names are compared by their text. Two
        // constants with equal text then count once, and the totals below come out too small.
        QSet<QString> names;
        for (const char *name : sessionRequests)
            QVERIFY2(f.hasCommand(name), name);
        for (const char *name : webRequests) {
            QVERIFY2(f.hasCommand(name), name);
            names.insert(QString::fromUtf8(name));
        }
        for (const char *name : sessionRequests)
            names.insert(QString::fromUtf8(name));
        // 16 web and 13 session names. A smaller size means that two requests share a text and
        // would run each other's command.
        QCOMPARE(names.size(), 29);
        for (const char *name : reports) {
            QVERIFY2(!f.hasCommand(name), name);
            names.insert(QString::fromUtf8(name));
        }
        QCOMPARE(names.size(), 29 + 34); // every name unique across both tables
        // These texts are pinned as they are spelt, so correcting the spelling in a constant fails
        // here.
        QCOMPARE(QString(ApplicationFacade::TRY_USER_LOGIN), QStringLiteral("tryHostLogin"));
        QCOMPARE(QString(ApplicationFacade::SEND_INVITATIONS),
                 QStringLiteral("sendInvitaionsEmails"));
        QCOMPARE(QString(NoticeBoard::NETSTREAM_RECEIVED), QStringLiteral("netStreamReceied"));
        // The text says Slide although the constant says VIDEO. PRESENT_SLIDE_RESULT therefore has
        // to hold some other text, or the count of 63 above would fail.
        QCOMPARE(QString(NoticeBoard::POPULATE_PRESENT_VIDEO_RESULT),
                 QStringLiteral("populatePresentSlideResult"));
    }

    // Starts the application twice and compares what is registered after each start: all seven
    // proxies must be new objects, while both mediators must be the same ones as before.
    void secondStartUpReplacesProxiesAndKeepsMediators()
    {
        ApplicationFacade &f = ApplicationFacade::getInstance();
        QObject loginScreen;
        f.startApplication(&loginScreen);
        // Addresses from the first start, kept for comparison only. They must not be dereferenced
        // after the second start, since the replaced proxies are due to be deleted.
        std::map<std::string, mvc::Proxy *> first;
        for (const char *name : proxyNames) {
            QVERIFY2(f.retrieveProxy(name), name);
            first[name] = f.retrieveProxy(name);
        }
        mvc::Mediator *loginMediator = f.retrieveMediator(LoginMediator::NAME);
        mvc::Mediator *meetingMediator = f.retrieveMediator(AfterHostLoginMediator::NAME);
        QVERIFY(loginMediator && meetingMediator);
        auto *invitations = f.retrieveProxy<SendInvitationAndAddressBookProxy>(
            SendInvitationAndAddressBookProxy::NAME);
        // Marks the first proxy with a value that a fresh one does not have. Reading 0 after the
        // restart shows that the state went with the old object and was not carried over.
        invitations->count = 5;
        // A QPointer turns null when its object is deleted, so it can tell a proxy that is still
        // waiting for deletion from one that is gone.
        QPointer<LoginProxy> oldLogin = f.retrieveProxy<LoginProxy>(LoginProxy::NAME);

        // A name that differs in letter case runs nothing.
        f.sendNotification("start_up", static_cast<QObject *>(&loginScreen));
        QCOMPARE(f.retrieveProxy(LoginProxy::NAME), first[LoginProxy::NAME]);

        f.startApplication(&loginScreen);
        // The old login proxy is still alive here, so its address cannot have been reused for the
        // new one and a differing pointer does mean a new object.
        for (const char *name : proxyNames)
            QVERIFY2(f.retrieveProxy(name) && f.retrieveProxy(name) != first[name], name);
        QCOMPARE(f.retrieveProxy<SendInvitationAndAddressBookProxy>(
                      SendInvitationAndAddressBookProxy::NAME)
                     ->count,
                 0);
        QCOMPARE(f.retrieveMediator(LoginMediator::NAME), loginMediator);
        QCOMPARE(f.retrieveMediator(AfterHostLoginMediator::NAME), meetingMediator);
        // The replaced proxy lives on until the event loop turns, then goes.
        QVERIFY(oldLogin);
        // QTRY_VERIFY runs the event loop while it waits, which is what lets the deferred deletion
        // happen. A plain QVERIFY would look too early.
        QTRY_VERIFY(!oldLogin);
    }
};

QTEST_MAIN(tst_ApplicationFacade)
#include "tst_ApplicationFacade.moc"
