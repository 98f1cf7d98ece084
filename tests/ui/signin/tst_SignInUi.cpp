// The sign-in screens and the meeting screen's frame drawn by their QML files under the
// offscreen platform, at phone and tablet sizes in both orientations, with screenshots.
#include "ApplicationFacade.h"
#include "Conference.h"
#include "ReadmeShots.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Command.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

// The sign-in request goes nowhere here; the screens are what is looked at.
class IgnoredRequest : public mvc::Command
{
public:
    void execute(const mvc::Notification &) override {}
};

} // namespace

class tst_SignInUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void selectionScreen_data();
    void selectionScreen();
    void wifiTip();
    void loginScreen_data();
    void loginScreen();
    void loginScreenInput();
    void meetingScreen_data();
    void meetingScreen();

private:
    void addSizes();
    void resize(const QSize &size);
    QQuickItem *item(const char *objectName) const;
    void click(QQuickItem *target);
    void typeText(const char *text);
    void shoot(const QString &name);
    TivoraLoginView *openLoginScreen(bool host);

    std::shared_ptr<RecordingNetworkInfo> network = std::make_shared<RecordingNetworkInfo>();
    std::shared_ptr<RecordingLocalStore> store = std::make_shared<RecordingLocalStore>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QString shotDir;
};

void tst_SignInUi::initTestCase()
{
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(store);
    PlatformServices::setBrowser(browser);
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    ApplicationFacade::getInstance().registerCommand("tryHostLogin", [] {
        return std::unique_ptr<mvc::Command>(std::make_unique<IgnoredRequest>());
    });

    shotDir =
        qEnvironmentVariable("CONFERENCE_BINARY_DIR") + QStringLiteral("/screenshots/ui/signin");
    QVERIFY(QDir().mkpath(shotDir));

    conference = std::make_unique<Conference>();
    LoginSelectionView::registerScreens();
    conference->initialize();
    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    conference->applicationComplete();
    // The splash screen keeps its minimum time before the first screen shows.
    QTRY_VERIFY_WITH_TIMEOUT(!conference->splashVisible(), 20000);
}

void tst_SignInUi::cleanupTestCase()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    engine.reset();
    conference.reset();
    PlatformServices::reset();
}

void tst_SignInUi::init()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_SignInUi::addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
}

void tst_SignInUi::resize(const QSize &size)
{
    window->resize(size);
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(size));
}

QQuickItem *tst_SignInUi::item(const char *objectName) const
{
    // Only the active screen's drawing: the one it replaced may not be gone yet.
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    auto *screen = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    if (!screen) {
        return nullptr;
    }
    if (screen->objectName() == QLatin1String(objectName)) {
        return screen;
    }
    return screen->findChild<QQuickItem *>(QString::fromLatin1(objectName));
}

void tst_SignInUi::click(QQuickItem *target)
{
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void tst_SignInUi::typeText(const char *text)
{
    for (const char *c = text; *c; ++c) {
        QTest::keyClick(window, *c);
    }
}

void tst_SignInUi::shoot(const QString &name)
{
    QTest::qWait(600); // the form's fade and the first layout pass
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), window->size() * window->devicePixelRatio());
    QVERIFY(image.save(shotDir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

TivoraLoginView *tst_SignInUi::openLoginScreen(bool host)
{
    auto *selection = qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView());
    if (!selection) {
        return nullptr;
    }
    host ? selection->hostLogin_clickHandler() : selection->guestLogin_clickHandler();
    return qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
}

void tst_SignInUi::selectionScreen_data()
{
    addSizes();
}

void tst_SignInUi::selectionScreen()
{
    QFETCH(QSize, size);
    resize(size);
    QQuickItem *version = item("version");
    QVERIFY(version);
    QVERIFY(version->property("text").toString().startsWith(QStringLiteral("Version ")));
    QVERIFY(version->y() + version->height() <= size.height());
    const QString logo = item("logo")->property("source").toString();
    QCOMPARE(logo.contains(QStringLiteral("logo_large")), size.height() > 800);
    shoot(QStringLiteral("selection-") + QString::fromLatin1(QTest::currentDataTag()));
    ReadmeShots::keep(window, QStringLiteral("sign-in"));

    // The drawn buttons lead to the login screen in their mode.
    click(item("guestLogin"));
    auto *login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(login);
    QVERIFY(login->isGuest());
}

void tst_SignInUi::wifiTip()
{
    resize(QSize(360, 640));
    network->list.clear();
    network->add(QStringLiteral("mobile"), true);
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    QCOMPARE(PopupHost::instance()->count(), 1);
    shoot(QStringLiteral("selection-wifi-tip-phone-portrait"));
    PopupHost::instance()->closeAll();
    network->list.clear();
    network->add(QStringLiteral("WIFI"), true);
}

void tst_SignInUi::loginScreen_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<QSize>("size");
    const QList<QPair<const char *, QSize>> sizes{{"phone-portrait", {360, 640}},
                                                  {"phone-landscape", {640, 360}},
                                                  {"tablet-landscape", {1280, 800}},
                                                  {"tablet-portrait", {800, 1280}}};
    for (const bool host : {true, false}) {
        for (const auto &[name, size] : sizes) {
            QTest::addRow("%s-%s", host ? "host" : "guest", name) << host << size;
        }
    }
}

void tst_SignInUi::loginScreen()
{
    QFETCH(bool, host);
    QFETCH(QSize, size);
    resize(size);
    TivoraLoginView *view = openLoginScreen(host);
    QVERIFY(view);
    view->setUserNameText(host ? QStringLiteral("ann.host") : QStringLiteral("Bob"));
    view->setPasswordText(QStringLiteral("12345"));
    view->showLoginError(host ? QStringLiteral("Username and/or Password are incorrect.")
                              : QStringLiteral("You have been banned from this meeting."));

    QQuickItem *error = item("lblError");
    QVERIFY(error);
    QVERIFY(error->isVisible());
    QCOMPARE(error->property("text").toString(), view->errorText());
    QVERIFY(!item("infoLbl1")->isVisible());
    QCOMPARE(item("lblHeading")->property("text").toString(), view->heading());
    QCOMPARE(item("hostLogin")->property("text").toString(), view->backLinkText());
    QCOMPARE(item("lblControlPanel")->isVisible(), host);
    QVERIFY(!item("lblChangepassword")->isVisible());
    QTRY_COMPARE(item("content")->opacity(), 1.0);
    QCOMPARE(item("content")->height(), size.height() * 0.9);
    shoot(QStringLiteral("login-") + QString::fromLatin1(QTest::currentDataTag()));
}

void tst_SignInUi::loginScreenInput()
{
    resize(QSize(360, 640));
    TivoraLoginView *view = openLoginScreen(false);
    QVERIFY(view);
    QQuickItem *name = item("tiUserName");
    QQuickItem *code = item("tiPassword");
    QVERIFY(name && code);

    name->forceActiveFocus();
    typeText("Bob");
    QCOMPARE(view->tiUserName(), QStringLiteral("Bob"));
    // Enter in the name field moves on to the access code, which takes digits only.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(code->hasActiveFocus());
    typeText("12a3");
    QCOMPARE(view->tiPassword(), QStringLiteral("123"));
    QCOMPARE(code->property("text").toString(), QStringLiteral("123"));

    // Enter in the access code field logs in: the fields are disabled while it is awaited.
    QTest::keyClick(window, Qt::Key_Return);
    QVERIFY(!view->fieldsEnabled());
    QVERIFY(!code->isEnabled());
    QVERIFY(!item("btnTryLogin")->isEnabled());

    // The back link stays usable.
    click(item("hostLogin"));
    QVERIFY(qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView()));
}

void tst_SignInUi::meetingScreen_data()
{
    addSizes();
}

void tst_SignInUi::meetingScreen()
{
    QFETCH(QSize, size);
    resize(size);
    TivoraLoginView *login = openLoginScreen(true);
    QVERIFY(login);
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(meeting);
    QVERIFY(item("btn_logout"));
    QVERIFY(!item("backgroundBlack")->isVisible());

    auto *popup = new MyPopupComponent;
    popup->show(QStringLiteral("Information"),
                QStringLiteral("The meeting screen dims behind a message."), QStringLiteral("OK"));
    QTRY_VERIFY(item("backgroundBlack")->isVisible());
    shoot(QStringLiteral("meeting-popup-") + QString::fromLatin1(QTest::currentDataTag()));
    popup->buttonClosePressed();
    QTRY_VERIFY(!item("backgroundBlack")->isVisible());

    click(item("btn_logout"));
    QVERIFY(qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView()));
}

QTEST_MAIN(tst_SignInUi)
#include "tst_SignInUi.moc"
