/*
 * Drives the login screen in its host and guest modes, from typed text to the request that leaves
 * it and the answer that comes back. Tests reach the screen through the selection screen, because
 * the choice made there sets the mode. Requests are recorded by the fixture instead of being sent,
 * so a test can check the credentials and then play the server's answer itself by storing it and
 * sending a notice. Base addresses, mode and facade are shared static state, while field texts,
 * error line and pending flag belong to one screen and vanish with it. Time is moved by hand
 * through the fixture's timers.
 */
#include "SignInFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/mediators/LoginMediator.h"
#include "model/proxys/LoginProxy.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QPointer>
#include <QtTest>

class tst_TivoraLoginView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.setUp();
        // With an active WIFI entry the selection screen raises no tip, so no popup gets in the
        // way on the path to the login screen.
        fixture.network->add(QStringLiteral("WIFI"), true);
        fixture.recordRequests({QStringLiteral("tryHostLogin"), QStringLiteral("setLoginFlag")});
    }
    void cleanup() { fixture.tearDown(); }

    void modes_data();
    void modes();
    void activation_data();
    void activation();
    void freshScreenOnEveryVisit();
    void accessCodeIsDigitsOnly();
    void baseUrlByFirstCharacter_data();
    void baseUrlByFirstCharacter();
    void fieldChecks_data();
    void fieldChecks();
    void enterKeys();
    void verificationPending_data();
    void verificationPending();
    void errorLineTimer();
    void errorLineGoneWithScreen();
    void links_data();
    void links();
    void backLink();

private:
    // Opens the login the way a user does, through the selection screen, so that the mode is set
    // in UtilityClass before the login screen is built. Requests recorded on the way are dropped,
    // which lets tests count only their own. The result is null if another screen ended up active.
    TivoraLoginView *openLoginScreen(bool host);

    SignInFixture fixture;
};

TivoraLoginView *tst_TivoraLoginView::openLoginScreen(bool host)
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    if (host) {
        selection->hostLogin_clickHandler();
    } else {
        selection->guestLogin_clickHandler();
    }
    fixture.clearRequests();
    return qobject_cast<TivoraLoginView *>(navigator->activeView());
}

// Captions, links and the digits rule all hang on the one host flag, so each row lists the
// complete look of a mode.
void tst_TivoraLoginView::modes_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("nameCaption");
    QTest::addColumn<QString>("passwordCaption");
    QTest::addColumn<QString>("backLink");
    QTest::addColumn<bool>("controlPanel");
    QTest::addColumn<bool>("recoveryTakesRoom");
    QTest::addColumn<bool>("digitsOnly");

    QTest::newRow("host") << true << "Host Login"
                          << "Username:" << TivoraLoginView::HOST_PASSWORD_CAPTION
                          << "Login as a Guest" << true << true << false;
    QTest::newRow("guest") << false << "Guest Login"
                           << "Your Name:"
                           << "Mobile Access Code"
                           << "Back to Login Screen" << false << false << true;
}

void tst_TivoraLoginView::modes()
{
    QFETCH(bool, host);
    TivoraLoginView *view = openLoginScreen(host);
    QVERIFY(view);
    QCOMPARE(view->isGuest(), !host);
    QCOMPARE(UtilityClass::getInstance()->isHost(), host);
    // QTEST compares with the column of that name in the current row, so these columns need no
    // QFETCH.
    QTEST(view->heading(), "heading");
    QTEST(view->userNameCaption(), "nameCaption");
    QTEST(view->passwordCaption(), "passwordCaption");
    QTEST(view->backLinkText(), "backLink");
    QTEST(view->controlPanelVisible(), "controlPanel");
    // Taking up room and being visible are separate: in host mode the recovery link keeps its
    // place while it is still hidden.
    QTEST(view->changePasswordTakesRoom(), "recoveryTakesRoom");
    QTEST(view->passwordDigitsOnly(), "digitsOnly");
    // The recovery link stays hidden in both modes unless the switch is turned on.
    QVERIFY(!view->changePasswordVisible());
    // The switch alone is not enough. In guest mode the link stays hidden even after it is turned
    // on.
    view->setResetPasswordVisible(true);
    QCOMPARE(view->changePasswordVisible(), host);
    QCOMPARE(view->title(), u"LoginView"_qs);
    QCOMPARE(view->organization(), u" Solvane "_qs);
    QCOMPARE(view->contentHeightRatio(), 0.9);
}

void tst_TivoraLoginView::activation_data()
{
    QTest::addColumn<bool>("ios");
    QTest::newRow("desktop") << false;
    QTest::newRow("iOS") << true;
}

void tst_TivoraLoginView::activation()
{
    QFETCH(bool, ios);
    fixture.setIos(ios);
    ApplicationFacade &facade = ApplicationFacade::getInstance();
    TivoraLoginView *first = openLoginScreen(true);
    QVERIFY(first);
    QVERIFY(first->ownMediator());
    // START_UP ran with this screen: fresh proxies, and the login mediator is registered.
    mvc::Proxy *proxyOfFirstVisit = facade.retrieveProxy(LoginProxy::NAME);
    QVERIFY(proxyOfFirstVisit);
    QVERIFY(facade.hasMediator(LoginMediator::NAME));
    // The view's own mediator and the one registered under LoginMediator::NAME are two different
    // objects.
    QVERIFY(facade.retrieveMediator(LoginMediator::NAME) != first->ownMediator());
    // Only iOS asks to run in the background, once per activation and with true. On the desktop
    // the list stays empty.
    QCOMPARE(fixture.device->runInBackgroundRequests, ios ? QList<bool>{true} : QList<bool>{});

    // Covering and uncovering the screen counts as a second visit: the facade must hold another
    // proxy afterwards, and on iOS a second background request has been made.
    ScreenNavigator::instance()->pushView([] { return new QObject; });
    SignInFixture::flushDeletions();
    ScreenNavigator::instance()->popView();
    QVERIFY(facade.retrieveProxy(LoginProxy::NAME) != proxyOfFirstVisit);
    QCOMPARE(fixture.device->runInBackgroundRequests.size(), ios ? 2 : 0);
}

// Leaves a screen in its messiest state, with text typed, a request pending and an error showing,
// and expects none of it on the screen built after the return.
void tst_TivoraLoginView::freshScreenOnEveryVisit()
{
    TivoraLoginView *view = openLoginScreen(true);
    view->setUserNameText(u"someone"_qs);
    view->setPasswordText(u"secret"_qs);
    view->btnTryLogin_clickHandler();
    view->showLoginError(u"Username and/or Password are incorrect."_qs);
    // Showing an error does not by itself enable the fields. They were disabled by the request,
    // which is still unanswered here.
    QVERIFY(!view->fieldsEnabled());
    QPointer<TivoraLoginView> old(view);

    ScreenNavigator::instance()->pushView([] { return new QObject; });
    SignInFixture::flushDeletions();
    QVERIFY(old.isNull());
    ScreenNavigator::instance()->popView();
    auto *again = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(again);
    QVERIFY(again->tiUserName().isEmpty());
    QVERIFY(again->tiPassword().isEmpty());
    QVERIFY(again->fieldsEnabled());
    QVERIFY(!again->errorVisible());
    QVERIFY(again->infoVisible());
    // The host mode does survive the rebuild, unlike the field contents.
    QVERIFY(!again->isGuest());
}

void tst_TivoraLoginView::accessCodeIsDigitsOnly()
{
    TivoraLoginView *guest = openLoginScreen(false);
    QSignalSpy changed(guest, &TivoraLoginView::passwordTextChanged);
    // The letter, the space and the hyphen are dropped and the digits keep their order, so "12a3
    // 4-5" becomes "12345".
    guest->setPasswordText(u"12a3 4-5"_qs);
    QCOMPARE(guest->tiPassword(), u"12345"_qs);
    // Filtering gives the text already held, but the change signal must fire all the same.
    // Otherwise the input field would go on showing the x.
    guest->setPasswordText(u"12345x"_qs);
    QCOMPARE(guest->tiPassword(), u"12345"_qs);
    // The field is told that the rejected character did not stick.
    QCOMPARE(changed.count(), 2);
    guest->setPasswordText(u"\u0661\u0662"_qs); // Arabic-Indic digits are no 0 to 9
    QCOMPARE(guest->tiPassword(), QString());

    TivoraLoginView *host = openLoginScreen(true);
    // In host mode the password is taken as typed, with letters, space and ampersand.
    host->setPasswordText(u"pa55 w&rd"_qs);
    QCOMPARE(host->tiPassword(), u"pa55 w&rd"_qs);
}

// A leading 0 selects the main address and a leading 1 stage 1, and that character is cut off
// before sending. Any other first character leaves both address and text alone. Rows that switch
// start on the opposite address: "0secret" starts on stage 1, ends on main and sends "secret".
void tst_TivoraLoginView::baseUrlByFirstCharacter_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("startOnMain");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("endsOnMain");
    QTest::addColumn<QString>("sent");

    QTest::newRow("0 selects main") << true << false << "0secret" << true << "secret";
    QTest::newRow("1 selects stage 1") << true << true << "1secret" << false << "secret";
    QTest::newRow("other first character, from main")
        << true << true << "2secret" << true << "2secret";
    QTest::newRow("other first character, from stage 1")
        << true << false << "secret" << false << "secret";
    // The selector may be all that was typed. It still switches the address, and an empty password
    // goes out.
    QTest::newRow("selector alone") << true << false << "0" << true << "";
    QTest::newRow("selector 1 alone") << true << true << "1" << false << "";
    QTest::newRow("only the first character counts") << true << false << "x0" << false << "x0";
    // The same rule holds for access codes: "0123" goes to main as "123", while "9123" stays where
    // it was and is sent whole.
    QTest::newRow("guest code 0") << false << false << "0123" << true << "123";
    QTest::newRow("guest code 1") << false << true << "1123" << false << "123";
    QTest::newRow("guest code other") << false << true << "9123" << true << "9123";
}

void tst_TivoraLoginView::baseUrlByFirstCharacter()
{
    QFETCH(bool, host);
    QFETCH(bool, startOnMain);
    QFETCH(QString, typed);
    QFETCH(bool, endsOnMain);
    QFETCH(QString, sent);
    // If the two addresses were equal, the comparisons below would pass without showing that a
    // switch took place.
    QVERIFY(ServicesUrl::BASE_URL_MAIN != ServicesUrl::BASE_URL_STAGE1);

    TivoraLoginView *view = openLoginScreen(host);
    // The address is static and keeps the value an earlier row left behind, so each row sets its
    // own start before pressing the button.
    ServicesUrl::setBaseUrl(startOnMain ? ServicesUrl::BASE_URL_MAIN
                                        : ServicesUrl::BASE_URL_STAGE1);
    view->setUserNameText(u"Ann"_qs);
    view->setPasswordText(typed);
    view->btnTryLogin_clickHandler();

    QCOMPARE(ServicesUrl::BASE_URL,
             endsOnMain ? ServicesUrl::BASE_URL_MAIN : ServicesUrl::BASE_URL_STAGE1);
    // The end-of-meeting address is derived from the base address and must move along with it.
    QCOMPARE(ServicesUrl::endMeetingURL, ServicesUrl::BASE_URL + u"endmeeting.html"_qs);
    QCOMPARE(fixture.requestNames(), QStringList{u"tryHostLogin"_qs});
    const SignInFixture::Request request = fixture.requests().first();
    QVERIFY(request.credentials.has_value());
    QCOMPARE(request.credentials->userName, u"Ann"_qs);
    QCOMPARE(request.credentials->password, sent);
    QVERIFY(!view->fieldsEnabled());

    // Going back does not undo the choice.
    view->hostLogin_clickHandler();
    QCOMPARE(ServicesUrl::BASE_URL,
             endsOnMain ? ServicesUrl::BASE_URL_MAIN : ServicesUrl::BASE_URL_STAGE1);
}

// The name is checked before the password, so with both empty only the name message appears. Text
// made up of spaces, tabs or line feeds counts as empty.
void tst_TivoraLoginView::fieldChecks_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: the request is sent

    const QString enterName = QString::fromLatin1(LoginMediator::MSG_ENTER_USERNAME);
    const QString enterPassword = QString::fromLatin1(LoginMediator::MSG_ENTER_PASSWORD);
    QTest::newRow("both empty") << true << ""
                                << "" << enterName;
    QTest::newRow("name of spaces") << true << "   "
                                    << "secret" << enterName;
    QTest::newRow("name of tabs and line feeds") << true << "\t\n"
                                                 << "secret" << enterName;
    QTest::newRow("password empty") << true << "Ann"
                                    << "" << enterPassword;
    QTest::newRow("password of spaces") << true << "Ann"
                                        << "   " << enterPassword;
    QTest::newRow("guest name blank") << false << " "
                                      << "123" << enterName;
    QTest::newRow("guest code empty") << false << "Bob"
                                      << "" << enterPassword;
    // The blank check looks at the text as typed, before the selector is cut off. "1" therefore
    // passes, though nothing is left of it afterwards.
    QTest::newRow("selector alone is not blank") << true << "Ann"
                                                 << "1"
                                                 << "";
    // Blanks matter only when there is nothing else. The name goes out untrimmed, as the
    // comparison with the typed name shows.
    QTest::newRow("name with blanks around") << true << "  Ann "
                                             << "secret"
                                             << "";
    QTest::newRow("guest") << false << "Bob"
                           << "4711"
                           << "";
}

void tst_TivoraLoginView::fieldChecks()
{
    QFETCH(bool, host);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);

    TivoraLoginView *view = openLoginScreen(host);
    view->setUserNameText(name);
    view->setPasswordText(password);
    view->btnTryLogin_clickHandler();

    if (message.isEmpty()) {
        QCOMPARE(fixture.requestNames(), QStringList{u"tryHostLogin"_qs});
        QCOMPARE(fixture.requests().first().credentials->userName, name);
        QVERIFY(!view->fieldsEnabled());
        QVERIFY(!view->errorVisible());
    } else {
        // A failed check sends nothing and leaves the fields enabled, so the user can correct the
        // entry at once. The error takes the place of the info line.
        QVERIFY(fixture.requests().isEmpty());
        QVERIFY(view->fieldsEnabled());
        QVERIFY(view->errorVisible());
        QVERIFY(!view->infoVisible());
        QCOMPARE(view->errorText(), message);
    }
}

// Enter in the name field only moves the focus on, while Enter in the password field does the same
// as the login button.
void tst_TivoraLoginView::enterKeys()
{
    TivoraLoginView *view = openLoginScreen(true);
    QSignalSpy focus(view, &TivoraLoginView::passwordFocusRequested);
    view->setUserNameText(u"Ann"_qs);
    view->tiUserName_enterHandler();
    QCOMPARE(focus.count(), 1);
    QVERIFY(fixture.requests().isEmpty());

    view->setPasswordText(u"secret"_qs);
    view->tiPassword_enterHandler();
    QCOMPARE(fixture.requestNames(), QStringList{u"tryHostLogin"_qs});
    QVERIFY(!view->fieldsEnabled());
    // While the verification is awaited the disabled fields start nothing more.
    view->tiPassword_enterHandler();
    view->btnTryLogin_clickHandler();
    QCOMPARE(fixture.requests().size(), 1);
}

// Status 0 and -1 both show an error. An answer without any status still ends the waiting and
// frees the fields, but shows no message.
void tst_TivoraLoginView::verificationPending_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("answer"); // empty: no request goes out
    QTest::addColumn<bool>("errorShown");
    QTest::newRow("wrong password") << "Ann"
                                    << "status=0" << true;
    QTest::newRow("already logged in") << "Ann"
                                       << "status=-1" << true;
    QTest::newRow("answer without status") << "Ann"
                                           << "<html>busy</html>" << false;
    QTest::newRow("blank name") << " "
                                << "" << true;
}

void tst_TivoraLoginView::verificationPending()
{
    QFETCH(QString, name);
    QFETCH(QString, answer);
    QFETCH(bool, errorShown);

    TivoraLoginView *view = openLoginScreen(true);
    // The signal is expected exactly twice in a full round: once when the waiting starts and once
    // when the answer ends it.
    QSignalSpy changes(view, &TivoraLoginView::verificationPendingChanged);
    view->setUserNameText(name);
    view->setPasswordText(u"secret"_qs);
    QVERIFY(!view->verificationPending());
    view->btnTryLogin_clickHandler();

    if (answer.isEmpty()) {
        // A field check that fails answers at once: nothing is awaited, nothing shows as busy.
        QVERIFY(fixture.requests().isEmpty());
        QVERIFY(!view->verificationPending());
        QVERIFY(view->errorVisible());
        return;
    }
    QCOMPARE(fixture.requestNames(), QStringList{u"tryHostLogin"_qs});
    QVERIFY(view->verificationPending());
    QCOMPARE(changes.count(), 1);
    // Pressing again while it is awaited neither sends nor restarts anything.
    view->tiPassword_enterHandler();
    QCOMPARE(changes.count(), 1);

    // The answer is stored first because the notice carries no data of its own. Whoever reacts to
    // it has to find the result already in UtilityClass.
    UtilityClass::getInstance()->preserveSuccessLoginState(answer);
    ApplicationFacade::getInstance().sendNotification(NoticeBoard::LOGIN_RESULT_COMPLETED);
    QVERIFY(!view->verificationPending());
    QCOMPARE(changes.count(), 2);
    QVERIFY(view->fieldsEnabled());
    QCOMPARE(view->errorVisible(), errorShown);
}

// Counted from the first error: the second comes at 1000 ms and starts a new 3000 ms, so the line
// is still there at 3000 and 3999 and goes at 4000.
void tst_TivoraLoginView::errorLineTimer()
{
    TivoraLoginView *view = openLoginScreen(true);
    RecordingTimers &timers = *fixture.timers;
    QVERIFY(view->infoVisible());

    view->showLoginError(u"first"_qs);
    QVERIFY(view->errorVisible());
    QVERIFY(!view->infoVisible());
    timers.advance(1000);
    view->showLoginError(u"second"_qs);
    QCOMPARE(view->errorText(), u"second"_qs);
    // A new error replaces the running timer instead of adding one. A leftover timer would clear
    // the second message too early.
    QCOMPARE(timers.activeCount(), 1);

    // The first error's 3000 ms are over; the second stays for its own full 3000 ms.
    timers.advance(2000);
    QVERIFY(view->errorVisible());
    QCOMPARE(view->errorText(), u"second"_qs);
    timers.advance(999);
    QVERIFY(view->errorVisible());
    timers.advance(1);
    QVERIFY(!view->errorVisible());
    QVERIFY(view->infoVisible());
    QVERIFY(!view->errorTimerRunning());
    QCOMPARE(timers.activeCount(), 0);
    // Both errors asked for the full time. The second did not merely use up what was left of the
    // first.
    QCOMPARE(timers.startedIntervals, (QList<int>{3000, 3000}));
}

// Leaving the screen must take its error timer along, since a timer that outlived it would fire
// for a deleted view.
void tst_TivoraLoginView::errorLineGoneWithScreen()
{
    TivoraLoginView *view = openLoginScreen(true);
    view->showLoginError(u"late"_qs);
    QCOMPARE(fixture.timers->activeCount(), 1);
    view->hostLogin_clickHandler();
    SignInFixture::flushDeletions();
    QCOMPARE(fixture.timers->activeCount(), 0);
    // Moves well past the 3000 ms of the error line, so anything still waiting would run now and
    // show itself.
    fixture.timers->advance(5000);
}

// Both captions lead to the same recovery page in either mode. Handlers are given by name because
// the test calls them through the meta-object.
void tst_TivoraLoginView::links_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QString>("path");
    QTest::newRow("Username:") << true << "lblusername_clickHandler"
                               << "cp/h/recover-password.php";
    QTest::newRow("Your Name:") << false << "lblusername_clickHandler"
                                << "cp/h/recover-password.php";
    QTest::newRow("password caption") << true << "lblpassword_clickHandler"
                                      << "cp/h/recover-password.php";
    QTest::newRow("access code caption") << false << "lblpassword_clickHandler"
                                         << "cp/h/recover-password.php";
    QTest::newRow("recovery link") << true << "lblChangepassword_clickHandler"
                                   << "cp/h/recover-password.php";
    QTest::newRow("control panel") << true << "lblControlPanel_clickHandler"
                                   << "cp/h/login.php";
    QTest::newRow("privacy") << false << "lblPrivacy_clickHandler"
                             << "privacy.html";
    QTest::newRow("terms") << true << "lblAgreement_clickHandler"
                           << "tos.html";
}

void tst_TivoraLoginView::links()
{
    QFETCH(bool, host);
    QFETCH(QString, handler);
    QFETCH(QString, path);
    TivoraLoginView *view = openLoginScreen(host);
    // Set after the screen is open, so the link has to use the address in force at the moment of
    // the click.
    ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_MAIN);
    // invokeMethod returns false when no such handler can be called, so a renamed handler fails
    // its row here.
    QVERIFY(QMetaObject::invokeMethod(view, handler.toLatin1().constData()));
    QCOMPARE(fixture.browser->opened, QList<QUrl>{QUrl(ServicesUrl::BASE_URL_MAIN + path)});
}

// The code "1" passes the blank check, so a request is pending and the fields are disabled when
// the back link is used.
void tst_TivoraLoginView::backLink()
{
    TivoraLoginView *view = openLoginScreen(false);
    view->setUserNameText(u"Bob"_qs);
    view->setPasswordText(u"1"_qs);
    view->btnTryLogin_clickHandler();
    // Usable while the verification is awaited.
    QVERIFY(!view->fieldsEnabled());
    view->hostLogin_clickHandler();
    QVERIFY(qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView()));
    // Going back leaves a single screen on the stack, so repeated visits do not pile up.
    QCOMPARE(ScreenNavigator::instance()->depth(), 1);
}

QTEST_MAIN(tst_TivoraLoginView)
#include "tst_TivoraLoginView.moc"
