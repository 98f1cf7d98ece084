/*
 * Checks the meeting screen that follows a login: what the role enables, logout, help, the back
 * key, the choice of logo and the backdrop behind popups. Most tests reach it through signIn(),
 * which drives the selection and login screens and then plays the server's answer;
 * initialisation() pushes the screen directly. The requests named in init() are only recorded, so
 * the tests can check what was sent and when. Navigator, popup host and session are shared
 * objects, which the fixture clears around each test.
 */
#include "SignInFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/mediators/AfterHostLoginMediator.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QPointer>
#include <QtTest>

class tst_AfterHostLoginView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.setUp();
        fixture.network->add(QStringLiteral("WIFI"), true);
        fixture.recordRequests({QStringLiteral("tryHostLogin"), QStringLiteral("setLoginFlag"),
                                QStringLiteral("logoutUser"), QStringLiteral("logoutUserStatus")});
    }
    void cleanup() { fixture.tearDown(); }

    void initialisation_data();
    void initialisation();
    void sharedInstanceIsNotInitialisedUntilShown();
    void logout();
    void help();
    void backKeySwallowed();
    void logo_data();
    void logo();
    void popupBackdrop();

private:
    AfterHostLoginView *signIn(bool host);

    SignInFixture fixture;
};

// Takes the user's way: selection, role, login form, button, answer. Returns null if the meeting
// screen is not the active one at the end, which logout() checks for.
AfterHostLoginView *tst_AfterHostLoginView::signIn(bool host)
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    host ? selection->hostLogin_clickHandler() : selection->guestLogin_clickHandler();
    // The click has put the login screen on top, so the active view has to be asked for again.
    auto *login = qobject_cast<TivoraLoginView *>(navigator->activeView());
    login->setUserNameText(u"Ann"_qs);
    login->setPasswordText(u"123"_qs);
    login->btnTryLogin_clickHandler();
    // The answer has to be stored before the result is announced: the notification carries no
    // body, so its receiver depends on the session for the details.
    UtilityClass::getInstance()->preserveSuccessLoginState(u"status=1&user_id=5&session_id=m1"_qs);
    ApplicationFacade::getInstance().sendNotification(NoticeBoard::LOGIN_RESULT_COMPLETED);
    // Forgets what the way here caused, so a test sees only the requests and keep-awake calls of
    // its own actions.
    fixture.clearRequests();
    fixture.device->keepAwakeRequests.clear();
    return qobject_cast<AfterHostLoginView *>(navigator->activeView());
}

void tst_AfterHostLoginView::initialisation_data()
{
    QTest::addColumn<bool>("host");
    QTest::newRow("host") << true;
    QTest::newRow("guest") << false;
}

void tst_AfterHostLoginView::initialisation()
{
    QFETCH(bool, host);
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    // Set before the push, because the screen takes its role from the session when it is
    // initialised.
    UtilityClass::getInstance()->setIsHost(host);
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *view = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    QVERIFY(view);
    QVERIFY(view->initialized());
    QVERIFY(fixture.device->keepAwake());
    // Its own mediator only sends; the registered one is another instance.
    QVERIFY(view->mediator());
    QVERIFY(ApplicationFacade::getInstance().retrieveMediator("afterHostLoginView") !=
            view->mediator());
    QCOMPARE(view->isHost(), host);
    // A guest gets none of these controls, while the backdrop below is off for both roles.
    QCOMPARE(view->meetingControlsVisible(), host);
    QCOMPARE(view->btnToolsVisible(), host);
    QCOMPARE(view->btnGuestRightsVisible(), host);
    QCOMPARE(view->btnHandfreeEnabled(), host);
    QCOMPARE(view->btnWebcamEnabled(), host);
    QCOMPARE(view->chatRecipientsEnabled(), host);
    QVERIFY(!view->backgroundBlackVisible());

    // The role is fixed at initialisation; a later change of the session does not move it.
    UtilityClass::getInstance()->setIsHost(!host);
    // A second call must not read the role again, although the session now says the opposite.
    view->initialize();
    QCOMPARE(view->isHost(), host);
}

// Asking for the shared instance must have no side effect: it stays uninitialised and does not ask
// the device to keep awake.
void tst_AfterHostLoginView::sharedInstanceIsNotInitialisedUntilShown()
{
    AfterHostLoginView *shared = AfterHostLoginView::getInstance();
    QCOMPARE(AfterHostLoginView::getInstance(), shared);
    QVERIFY(!shared->initialized());
    QVERIFY(fixture.device->keepAwakeRequests.isEmpty());
}

void tst_AfterHostLoginView::logout()
{
    // A guest, so that the check on the login screen below shows that the role survives the
    // logout.
    AfterHostLoginView *view = signIn(false);
    QVERIFY(view);
    QVERIFY(!UtilityClass::getInstance()->isLogoutClick());

    view->btn_logout_clickHandler();
    QCOMPARE(fixture.requestNames(), QStringList{u"logoutUser"_qs});
    // The disconnect is known to be wanted before it is asked for.
    QVERIFY(fixture.requests().first().logoutClickBefore);
    QVERIFY(UtilityClass::getInstance()->isLogoutClick());
    auto *login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(login);
    QVERIFY(login->isGuest());
    // Pressing the login button had disabled the fields; they must be usable for the next login.
    QVERIFY(login->fieldsEnabled());
    // Exactly one call, and it ends the keep-awake state; signIn() had cleared the earlier
    // entries.
    QCOMPARE(fixture.device->keepAwakeRequests, QList<bool>{false});
    QVERIFY(!fixture.device->keepAwake());
    // Carries out the deletions queued by the logout while still inside this test.
    SignInFixture::flushDeletions();
}

void tst_AfterHostLoginView::help()
{
    AfterHostLoginView *view = signIn(true);
    // The help address is the base followed directly by the relative path, with no slash put in
    // between, so the base is fixed first.
    ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_MAIN);
    view->btn_help_clickHandler();
    QCOMPARE(fixture.browser->opened,
             QList<QUrl>{QUrl(ServicesUrl::BASE_URL_MAIN + u"help/fl/index.html"_qs)});
}

void tst_AfterHostLoginView::backKeySwallowed()
{
    AfterHostLoginView *view = signIn(true);
    // True means that the key was dealt with; the screen stays where it is and the device stays
    // awake.
    QVERIFY(ScreenNavigator::instance()->handleBackKey());
    QCOMPARE(ScreenNavigator::instance()->activeView(), view);
    QVERIFY(fixture.device->keepAwake());
}

// Only a height above 800 selects the large logo: 800 does not and 801 does, at the same width of
// 1280.
void tst_AfterHostLoginView::logo_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("large");
    QTest::newRow("800 high") << QSizeF(1280, 800) << false;
    QTest::newRow("801 high") << QSizeF(1280, 801) << true;
    QTest::newRow("phone") << QSizeF(640, 360) << false;
}

void tst_AfterHostLoginView::logo()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, large);
    AfterHostLoginView *view = signIn(true);
    // The size changes after the screen has opened, so the source must be worked out from the
    // current size.
    ScreenNavigator::instance()->setViewSize(size);
    QCOMPARE(view->calculateSource().contains(u"logo_large"_qs), large);
}

void tst_AfterHostLoginView::popupBackdrop()
{
    AfterHostLoginView *view = signIn(true);
    auto *first = new MyPopupComponent;
    first->show();
    auto *second = new MyPopupComponent;
    second->show(u"Warning"_qs, u"m"_qs, u"OK"_qs);
    // Closing the upper popup removes the backdrop although the first one is still open, and
    // closing that one changes nothing more.
    QVERIFY(view->backgroundBlackVisible());
    second->buttonClosePressed();
    QVERIFY(!view->backgroundBlackVisible());
    first->buttonClosePressed();
    QVERIFY(!view->backgroundBlackVisible());
}

QTEST_MAIN(tst_AfterHostLoginView)
#include "tst_AfterHostLoginView.moc"
