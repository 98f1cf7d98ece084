/*
 * Sends sign-in and logout reports through the application facade and checks how the login
 * mediator reacts on the screen stack, in the error text and in the recorded requests. A test
 * first brings the login screen up by pressing through the real views, then stores a raw server
 * answer in the shared UtilityClass and sends the report by name alone. The answer has to be
 * stored before the report, because the report carries no data. Navigator, session and facade are
 * shared by the whole process, so the fixture resets state around each data row.
 */
#include "SignInFixture.h"

#include "ApplicationFacade.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/mediators/LoginMediator.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"

#include <QtTest>

class tst_LoginMediator : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.setUp();
        // An active interface named WIFI keeps the selection screen from opening its connection
        // tip, which would otherwise lie over the screens under test.
        fixture.network->add(QStringLiteral("WIFI"), true);
        fixture.recordRequests({QStringLiteral("tryHostLogin"), QStringLiteral("setLoginFlag"),
                                QStringLiteral("logoutUserStatus"), QStringLiteral("logoutUser")});
    }
    void cleanup() { fixture.tearDown(); }

    void interests();
    void verificationResult_data();
    void verificationResult();
    void resultIgnoredWhileLoginScreenNotShown();
    void statusAsNumber_data();
    void statusAsNumber();
    void logoutReports_data();
    void logoutReports();
    void ownInstanceWithoutScreen();

private:
    TivoraLoginView *loginScreenAfterPress(bool host, const QString &name);
    // Sends a notification without a body; whatever the mediator needs beyond the name it has to
    // fetch from shared state.
    static void report(const char *name)
    {
        ApplicationFacade::getInstance().sendNotification(name);
    }

    SignInFixture fixture;
};

// Takes the user's way in: selection screen at the bottom of the stack, host or guest choice, then
// name, password and the sign-in press. On return the request is pending and the login screen is
// active. The view belongs to the navigator, so callers must not delete it.
TivoraLoginView *tst_LoginMediator::loginScreenAfterPress(bool host, const QString &name)
{
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->resetTo([] { return new LoginSelectionView; });
    auto *selection = qobject_cast<LoginSelectionView *>(navigator->activeView());
    if (host) {
        selection->hostLogin_clickHandler();
    } else {
        selection->guestLogin_clickHandler();
    }
    auto *view = qobject_cast<TivoraLoginView *>(navigator->activeView());
    view->setUserNameText(name);
    view->setPasswordText(u"4711"_qs);
    view->btnTryLogin_clickHandler();
    // Drops what the press itself recorded, so that a later check of the request names sees only
    // the reaction to the server's answer.
    fixture.clearRequests();
    return view;
}

void tst_LoginMediator::interests()
{
    LoginMediator mediator;
    QCOMPARE(mediator.getMediatorName(), std::string("Tivora"));
    // The comparison depends on the order of the names. The outer parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    QCOMPARE(mediator.listNotificationInterests(),
             (std::vector<std::string>{"loginResultComplete", "logoutSuccess", "logoutEndMeeting",
                                       "loginServiceUnreachable"}));
}

// An empty message means that the user stays on the login screen with no error shown. Status -1
// depends on the role, already signed in for a host but banned for a guest, while -2 gives both
// the same text.
void tst_LoginMediator::verificationResult_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message"); // "meeting": the meeting screen opens

    QTest::newRow("host success") << true << "status=1&user_id=7&conference_id=abc"
                                  << "meeting";
    QTest::newRow("guest success") << false << "status=1&user_id=8&session_id=S9"
                                   << "meeting";
    QTest::newRow("host wrong") << true << "status=0" << LoginMediator::MSG_WRONG_CREDENTIALS;
    QTest::newRow("guest wrong") << false << "status=0" << LoginMediator::MSG_WRONG_CREDENTIALS;
    QTest::newRow("host already signed in")
        << true << "status=-1" << LoginMediator::MSG_ALREADY_LOGGED_IN;
    QTest::newRow("guest banned") << false << "status=-1" << LoginMediator::MSG_BANNED;
    QTest::newRow("guest logins closed")
        << false << "status=-2" << LoginMediator::MSG_GUEST_LOGINS_CLOSED;
    QTest::newRow("host, guest logins closed")
        << true << "status=-2" << LoginMediator::MSG_GUEST_LOGINS_CLOSED;
    // An empty status reads as the number 0, so it ends in the same message as status=0.
    QTest::newRow("empty status") << true << "status=&user_id=7"
                                  << LoginMediator::MSG_WRONG_CREDENTIALS;
    // 5 is a readable number that matches no known case; the rows below have no readable number at
    // all. These four end alike, with the fields enabled again and no error text.
    QTest::newRow("unknown status") << true << "status=5"
                                    << "";
    QTest::newRow("no status") << false << "user_id=7"
                               << "";
    QTest::newRow("no pairs at all") << true << "<html>busy</html>"
                                     << "";
    QTest::newRow("status no number") << true << "status=ok"
                                      << "";
}

void tst_LoginMediator::verificationResult()
{
    QFETCH(bool, host);
    QFETCH(QString, answer);
    QFETCH(QString, message);

    TivoraLoginView *view = loginScreenAfterPress(host, u"  Ann B. "_qs);
    // The press locks the fields until an answer arrives; a refused sign-in must unlock them
    // again, or the user could not retry.
    QVERIFY(!view->fieldsEnabled());
    UtilityClass::getInstance()->preserveSuccessLoginState(answer);
    report(NoticeBoard::LOGIN_RESULT_COMPLETED);

    ScreenNavigator *navigator = ScreenNavigator::instance();
    if (message == u"meeting"_qs) {
        QVERIFY(qobject_cast<AfterHostLoginView *>(navigator->activeView()));
        // The meeting screen on the stack is an object of its own, distinct from the one
        // getInstance() returns.
        QVERIFY(navigator->activeView() != AfterHostLoginView::getInstance());
        // Selection, login and meeting screen make three: success pushes on top and does not
        // replace the login screen.
        QCOMPARE(navigator->depth(), 3);
        // The meeting screen is up before the login flag is asked for.
        QCOMPARE(fixture.requestNames(), QStringList{u"setLoginFlag"_qs});
        QCOMPARE(UtilityClass::getInstance()->userName(), u"  Ann B. "_qs);
        return;
    }
    QCOMPARE(navigator->activeView(), view);
    QVERIFY(view->fieldsEnabled());
    QVERIFY(fixture.requests().isEmpty());
    QCOMPARE(view->errorVisible(), !message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(view->errorText(), message);
    }
    // The name is taken into the session only on success, and then as typed: the success rows
    // expect the blanks around "Ann B." to survive.
    QVERIFY(UtilityClass::getInstance()->userName().isEmpty());
}

// An answer that arrives after the user went back must neither open the meeting nor ask for the
// login flag. Its data is still kept: user_id reads "7" afterwards.
void tst_LoginMediator::resultIgnoredWhileLoginScreenNotShown()
{
    loginScreenAfterPress(true, u"Ann"_qs);
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->popToFirstView();
    // Fetched after the pop, since a return to the selection screen builds a new one and an
    // earlier pointer would be stale.
    QObject *selection = navigator->activeView();
    UtilityClass::getInstance()->preserveSuccessLoginState(u"status=1&user_id=7"_qs);
    report(NoticeBoard::LOGIN_RESULT_COMPLETED);
    QCOMPARE(navigator->activeView(), selection);
    QCOMPARE(navigator->depth(), 1);
    QVERIFY(fixture.requests().isEmpty());
    QCOMPARE(UtilityClass::getInstance()->loginConfiguration().value(u"user_id"_qs), u"7"_qs);
}

// Blanks around the number are ignored and blank text counts as 0, while trailing letters and
// "nan" are refused.
void tst_LoginMediator::statusAsNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("number");
    QTest::addColumn<double>("value");
    QTest::newRow("1") << "1" << true << 1.0;
    QTest::newRow("blanks around") << " 1\t" << true << 1.0;
    QTest::newRow("leading zero") << "01" << true << 1.0;
    QTest::newRow("negative") << "-2" << true << -2.0;
    QTest::newRow("empty") << "" << true << 0.0;
    QTest::newRow("blanks only") << "  " << true << 0.0;
    QTest::newRow("fraction") << "1.0" << true << 1.0;
    QTest::newRow("word") << "one" << false << 0.0;
    QTest::newRow("trailing junk") << "1x" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
}

void tst_LoginMediator::statusAsNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, number);
    QFETCH(double, value);
    // No row expects 42, so a successful read that failed to write its result would be noticed.
    // After a refusal the value is not checked.
    double status = 42;
    QCOMPARE(LoginMediator::readStatus(text, status), number);
    if (number) {
        QCOMPARE(status, value);
    }
}

void tst_LoginMediator::logoutReports_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<bool>("ownEndPage");
    QTest::addColumn<QString>("page");
    QTest::newRow("left") << QByteArray(NoticeBoard::LOGOUT_SUCCESS) << false << "logout.html";
    QTest::newRow("meeting ended")
        << QByteArray(NoticeBoard::LOGOUT_ENDMEETING) << false << "endmeeting.html";
    QTest::newRow("meeting ended, own page")
        << QByteArray(NoticeBoard::LOGOUT_ENDMEETING) << true << "https://meet.example/bye";
}

void tst_LoginMediator::logoutReports()
{
    QFETCH(QByteArray, report);
    QFETCH(bool, ownEndPage);
    QFETCH(QString, page);

    // On the meeting screen, as when the session reports the disconnect.
    TivoraLoginView *view = loginScreenAfterPress(true, u"Ann"_qs);
    Q_UNUSED(view);
    ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_MAIN);
    // With an end page of its own the meeting's address is used as it is; otherwise the page name
    // is appended to the base URL.
    if (ownEndPage) {
        ServicesUrl::endMeetingURL = page;
    }
    UtilityClass::getInstance()->preserveSuccessLoginState(u"status=1"_qs);
    // The local variable report hides the member function of the same name, hence the qualified
    // call.
    tst_LoginMediator::report(NoticeBoard::LOGIN_RESULT_COMPLETED);
    // Removes the setLoginFlag request that the successful sign-in has just recorded.
    fixture.clearRequests();

    tst_LoginMediator::report(report.constData());
    QCOMPARE(fixture.requestNames(), QStringList{u"logoutUserStatus"_qs});
    // The streams are released before the browser is asked for the page.
    QCOMPARE(fixture.requests().first().browserPagesBefore, 0);
    const QUrl expected(ownEndPage ? page : ServicesUrl::BASE_URL_MAIN + page);
    QCOMPARE(fixture.browser->opened, QList<QUrl>{expected});
}

// Calls a mediator directly, with no login screen up. A name of blanks or an empty password stops
// the sign-in before any request; only the complete pair goes out, with the password unchanged.
void tst_LoginMediator::ownInstanceWithoutScreen()
{
    LoginMediator own;
    own.tryHostLogin({u" "_qs, u"secret"_qs});
    own.tryHostLogin({u"Ann"_qs, u""_qs});
    QVERIFY(fixture.requests().isEmpty());
    own.tryHostLogin({u"Ann"_qs, u"secret"_qs});
    QCOMPARE(fixture.requestNames(), QStringList{u"tryHostLogin"_qs});
    QCOMPARE(fixture.requests().first().credentials->password, u"secret"_qs);
}

QTEST_MAIN(tst_LoginMediator)
#include "tst_LoginMediator.moc"
