/*
 * Exercises the first sign-in screen: its connection tip, the host or guest choice, the sign-up
 * link, the version label and the logo. Tests prepare the recorded network and store first and
 * then call showFirstScreen(), because the tip is decided as the screen comes up. What happened is
 * read back from the popup host, the navigator, the session and the recording doubles. Closed
 * popups and abandoned screens are deleted later, so a test that depends on their removal runs
 * flushDeletions() first.
 */
#include "SignInFixture.h"

#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"

#include <QPointer>
#include <QtTest>

using Interfaces = QList<NetworkInfo::Interface>;

class tst_LoginSelectionView : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fixture.setUp();
        // Sign-in requests are not this screen's business; keep them off the network.
        fixture.recordRequests({QStringLiteral("tryHostLogin")});
    }
    void cleanup() { fixture.tearDown(); }

    void wifiRule_data();
    void wifiRule();
    void tipContent();
    void tipSilencedByTickedBox();
    void tipReturnsWhenBoxUntickedBeforeClosing();
    void madeAnewOnEveryReturnWithoutASecondTip();
    void modeFollowsLastChoice();
    void signUpLinkAndVersion();
    void logoFollowsScreenHeight_data();
    void logoFollowsScreenHeight();

private:
    static MyPopupComponent *openTip();
    // The first screen of a new run of the application.
    void showFirstScreen()
    {
        // Marks a new run, which allows the tip once more. Without this call a second selection
        // screen in the same process would stay quiet.
        LoginSelectionView::applicationStarted();
        ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    }

    SignInFixture fixture;
};

// Gives the newest popup, or null when none is open or the newest is of another type. The popup
// host keeps the popup, so the pointer is good only until the tip is closed and deletions have
// run.
MyPopupComponent *tst_LoginSelectionView::openTip()
{
    const QList<QObject *> popups = PopupHost::instance()->popups();
    return popups.isEmpty() ? nullptr : qobject_cast<MyPopupComponent *>(popups.last());
}

// The tip is expected unless an active interface is named exactly "WIFI" or the stored box value
// is the text "true". An invalid QVariant in the stored column stands for a store without the
// entry.
void tst_LoginSelectionView::wifiRule_data()
{
    QTest::addColumn<bool>("supported");
    QTest::addColumn<bool>("ios");
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("tipShown");

    const NetworkInfo::Interface wifiOn{QStringLiteral("WIFI"), QStringLiteral("wlan0"), true, {}};
    const NetworkInfo::Interface wifiOff{
        QStringLiteral("WIFI"), QStringLiteral("wlan0"), false, {}};
    const NetworkInfo::Interface mobile{
        QStringLiteral("mobile"), QStringLiteral("rmnet0"), true, {}};
    const NetworkInfo::Interface lowerCase{
        QStringLiteral("wifi"), QStringLiteral("wlan0"), true, {}};

    // The mobile interface comes first, so the search has to go past it to find the active WIFI.
    QTest::newRow("active WIFI") << true << false << Interfaces{mobile, wifiOn} << QVariant()
                                 << false;
    QTest::newRow("only mobile") << true << false << Interfaces{mobile} << QVariant() << true;
    QTest::newRow("WIFI inactive")
        << true << false << Interfaces{wifiOff, mobile} << QVariant() << true;
    QTest::newRow("name must be exact")
        << true << false << Interfaces{lowerCase} << QVariant() << true;
    QTest::newRow("no interfaces") << true << false << Interfaces{} << QVariant() << true;
    // The list does hold an active WIFI, but the facility is reported as unsupported, so the entry
    // must not count and the tip appears.
    QTest::newRow("iOS without facility")
        << false << true << Interfaces{wifiOn} << QVariant() << true;
    QTest::newRow("silenced") << true << false << Interfaces{mobile} << QVariant(u"true"_qs)
                              << false;
    // The stored choice outranks the network state: even where no interface list can be had, a
    // ticked box keeps the tip away.
    QTest::newRow("silenced, iOS without list")
        << false << true << Interfaces{} << QVariant(u"true"_qs) << false;
    QTest::newRow("unticked again")
        << true << false << Interfaces{mobile} << QVariant(u"false"_qs) << true;
    // Only "true" silences; any other text, like "yes" here, leaves the tip on.
    QTest::newRow("other stored text")
        << true << false << Interfaces{mobile} << QVariant(u"yes"_qs) << true;
}

void tst_LoginSelectionView::wifiRule()
{
    QFETCH(bool, supported);
    QFETCH(bool, ios);
    QFETCH(Interfaces, interfaces);
    QFETCH(QVariant, stored);
    QFETCH(bool, tipShown);

    fixture.setIos(ios);
    fixture.network->supported = supported;
    fixture.network->list = interfaces;
    // The entry is written only for rows that have one, and before the screen opens, because the
    // tip is decided at that moment.
    if (stored.isValid()) {
        fixture.store->current[QStringLiteral("startupInfo")][QStringLiteral("showCheckbox")] =
            stored;
    }

    showFirstScreen();
    QCOMPARE(PopupHost::instance()->count(), tipShown ? 1 : 0);
}

void tst_LoginSelectionView::tipContent()
{
    // With only a mobile connection listed and nothing stored, the tip is due.
    fixture.network->add(QStringLiteral("mobile"), true);
    showFirstScreen();

    MyPopupComponent *tip = openTip();
    QVERIFY(tip);
    QCOMPARE(tip->title(), u"Tips for Best Performance"_qs);
    QCOMPARE(tip->message(),
             u"For the best web meeting experience on your mobile device, a Wi-Fi connection is "
             "recommended. Using a 3G or 4G network connection may result in slower performance "
             "and an occasional disconnection from the meeting."_qs);
    QCOMPARE(tip->noShowMessage(), u"Do not show again"_qs);
    // This ID is also the name under which the box state is stored, so changing it would lose the
    // choice of users who silenced the tip.
    QCOMPARE(tip->uniqueID(), u"startupInfo"_qs);
    QCOMPARE(tip->closeLabel(), u"OK"_qs);
    QVERIFY(tip->checkBoxVisible());
    // The tip refers to the screen that was active when it opened.
    QCOMPARE(tip->activeView(), ScreenNavigator::instance()->activeView());
    // Once per making: activating the same screen again shows no second tip.
    QMetaObject::invokeMethod(ScreenNavigator::instance()->activeView(), "viewActivate");
    QCOMPARE(PopupHost::instance()->count(), 1);
}

void tst_LoginSelectionView::tipSilencedByTickedBox()
{
    fixture.network->add(QStringLiteral("mobile"), true);
    showFirstScreen();
    MyPopupComponent *tip = openTip();
    QVERIFY(tip);
    tip->checkBoxPressed(true);
    tip->buttonClosePressed();
    SignInFixture::flushDeletions();
    // The state is stored as text, not as a bool, and wifiRule() shows that reading relies on the
    // same text.
    QCOMPARE(fixture.store->saved.value(u"startupInfo"_qs).value(u"showCheckbox"_qs),
             QVariant(u"true"_qs));

    // A later start, and a later return to the screen, show no tip.
    showFirstScreen();
    // showFirstScreen() has announced a new run, so the silence here comes from the stored box and
    // not from the once-per-run rule.
    QCOMPARE(PopupHost::instance()->count(), 0);
    // A plain object covers the selection screen; popping it brings the selection screen back as
    // on a real return.
    ScreenNavigator::instance()->pushView([] { return new QObject; });
    ScreenNavigator::instance()->popView();
    QCOMPARE(PopupHost::instance()->count(), 0);
}

// The box state at closing counts, not the fact that it was once ticked. Tick and untick leave
// "false" in the store rather than no entry, and the next run shows the tip again.
void tst_LoginSelectionView::tipReturnsWhenBoxUntickedBeforeClosing()
{
    fixture.network->add(QStringLiteral("mobile"), true);
    showFirstScreen();
    MyPopupComponent *tip = openTip();
    QVERIFY(tip);
    tip->checkBoxPressed(true);
    tip->checkBoxPressed(false);
    tip->buttonClosePressed();
    SignInFixture::flushDeletions();
    QCOMPARE(fixture.store->saved.value(u"startupInfo"_qs).value(u"showCheckbox"_qs),
             QVariant(u"false"_qs));

    showFirstScreen();
    QCOMPARE(PopupHost::instance()->count(), 1);
}

void tst_LoginSelectionView::madeAnewOnEveryReturnWithoutASecondTip()
{
    fixture.network->add(QStringLiteral("mobile"), true);
    showFirstScreen();
    // QPointer turns null when its object is destroyed, which lets the test prove below that the
    // old screen is really gone and not just hidden.
    QPointer<QObject> first = ScreenNavigator::instance()->activeView();
    QVERIFY(qobject_cast<LoginSelectionView *>(first));
    openTip()->buttonClosePressed();
    SignInFixture::flushDeletions();
    // Taken after the first screen has done its check, so any later increase belongs to a newer
    // screen.
    const int queriesBefore = fixture.network->queries;

    qobject_cast<LoginSelectionView *>(first.data())->hostLogin_clickHandler();
    QVERIFY(qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView()));
    // Leaving the screen only queues its deletion; without this the pointer would still be set.
    SignInFixture::flushDeletions();
    QVERIFY(first.isNull());

    auto *login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    // On the login screen this handler leads back to the selection screen, unlike the handler of
    // the same name there, which goes forward.
    login->hostLogin_clickHandler();
    auto *second = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(second);
    QVERIFY(second != first.data());
    // The tip is a word for the start of a run: the new screen checks nothing and shows none.
    QCOMPARE(fixture.network->queries, queriesBefore);
    QCOMPARE(PopupHost::instance()->count(), 0);
    // The next run warns again.
    showFirstScreen();
    // Exactly one more query: a new run looks at the network once for its first screen.
    QCOMPARE(fixture.network->queries, queriesBefore + 1);
    QCOMPARE(PopupHost::instance()->count(), 1);
}

// Chooses guest, goes back and chooses host. The session's mode and the login screen's own mode
// must both follow the second choice, with nothing left over from the first.
void tst_LoginSelectionView::modeFollowsLastChoice()
{
    fixture.network->add(QStringLiteral("WIFI"), true);
    showFirstScreen();
    auto *selection = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    selection->guestLogin_clickHandler();
    QVERIFY(!UtilityClass::getInstance()->isHost());
    auto *login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(login);
    QVERIFY(login->isGuest());

    login->hostLogin_clickHandler();
    selection = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(selection);
    selection->hostLogin_clickHandler();
    login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(login);
    QVERIFY(!login->isGuest());
    QVERIFY(UtilityClass::getInstance()->isHost());
}

void tst_LoginSelectionView::signUpLinkAndVersion()
{
    fixture.network->add(QStringLiteral("WIFI"), true);
    showFirstScreen();
    auto *selection = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    QCOMPARE(selection->version(), u"Version "_qs + Settings::instance().appVersion());
    // Needed beside the check above, which would also pass with an empty version, as both sides
    // would then read "Version ".
    QVERIFY(!Settings::instance().appVersion().isEmpty());
    // The screen exposes the shared session object itself, so what it shows and what the mediator
    // changes are the same state.
    QCOMPARE(selection->session(), UtilityClass::getInstance());

    ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_MAIN);
    selection->lblsignUp_clickHandler();
    QCOMPARE(fixture.browser->opened,
             QList<QUrl>{QUrl(ServicesUrl::BASE_URL_MAIN + u"subscribe.html"_qs)});
}

// Only the height decides, and the limit is exclusive: 1280x800 keeps the small logo, 1280x801
// gets the large one. 800x1280 is large too, although it is narrower.
void tst_LoginSelectionView::logoFollowsScreenHeight_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("large");
    QTest::newRow("phone portrait") << QSizeF(360, 640) << false;
    QTest::newRow("tablet landscape") << QSizeF(1280, 800) << false;
    QTest::newRow("one pixel taller") << QSizeF(1280, 801) << true;
    QTest::newRow("tablet portrait") << QSizeF(800, 1280) << true;
}

void tst_LoginSelectionView::logoFollowsScreenHeight()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, large);
    fixture.network->add(QStringLiteral("WIFI"), true);
    showFirstScreen();
    auto *selection = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    QSignalSpy changed(selection, &LoginSelectionView::logoSourceChanged);
    // Starts from a tiny size that no row uses, so that setting the row's size is a real change
    // whatever the navigator had before.
    ScreenNavigator::instance()->setViewSize(QSizeF(10, 10));
    ScreenNavigator::instance()->setViewSize(size);
    // The count is a lower bound because the step through 10x10 may emit the signal as well.
    QVERIFY(changed.count() >= 1);
    QCOMPARE(selection->logoSource().contains(u"logo_large"_qs), large);
    // QFile opens resources by a path starting with ":/", so the "qrc" in front is cut off. The
    // check catches a logo name that has no image behind it.
    QVERIFY(QFile::exists(selection->logoSource().mid(3))); // qrc:/... -> :/...
}

QTEST_MAIN(tst_LoginSelectionView)
#include "tst_LoginSelectionView.moc"
