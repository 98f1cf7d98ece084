// The sign-in screens and the meeting screen's frame drawn by their QML files under the
// offscreen platform, at phone and tablet sizes in both orientations, with screenshots. The
// screen choices, the fields and the buttons are pressed and typed into through the scene.
#include "ApplicationFacade.h"
#include "Conference.h"
#include "ReadmeShots.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/TivoraLoginView.h"
#include "Views/renderers/MyPopupComponent.h"
#include "controller/LoginCommand.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "mvc/Command.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include "UiChecks.h"
#include "UiFixture.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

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
    void wifiTip_data();
    void wifiTip();
    void wifiTipOncePerRun();
    void loginScreen_data();
    void loginScreen();
    void loginScreenInput();
    void busyWhileTheServiceIsAsked();
    void unreachableServiceEndsTheWait_data();
    void unreachableServiceEndsTheWait();
    void tabShowsTheFocusAndKeepsTheKeys();
    void fieldStaysAboveTheKeyboard_data();
    void fieldStaysAboveTheKeyboard();
    void meetingScreen_data();
    void meetingScreen();

private:
    void addSizes();
    void resize(const QSize &size);
    QQuickItem *item(const char *objectName) const;
    QQuickItem *screenRoot() const;
    QQuickItem *inLayers(const char *objectName) const;
    void click(QQuickItem *target);
    void typeText(const char *text);
    void shoot(const QString &name, UiChecks::Checks checks = UiChecks::All);
    void checkLogoCentred();
    static bool focusRingShown(QQuickItem *control);
    TivoraLoginView *openLoginScreen(bool host);

    std::shared_ptr<RecordingNetworkInfo> network = std::make_shared<RecordingNetworkInfo>();
    std::shared_ptr<RecordingLocalStore> store = std::make_shared<RecordingLocalStore>();
    std::shared_ptr<RecordingBrowser> browser = std::make_shared<RecordingBrowser>();
    UiFixture ui;
    QQuickWindow *window = nullptr;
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

    QVERIFY2(ui.start(), qPrintable(ui.error()));
    window = ui.window();
}

void tst_SignInUi::cleanupTestCase()
{
    ui.stop();
    PlatformServices::reset();
}

void tst_SignInUi::init()
{
    // Wi-Fi, so that no tip opens over the first screen unless a test asks for it.
    network->list.clear();
    network->add(QStringLiteral("WIFI"), true);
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
    QVERIFY2(ui.resize(size), qPrintable(ui.error()));
}

QQuickItem *tst_SignInUi::screenRoot() const
{
    return ui.screen();
}

// Popups stand in the layers a Repeater makes, which are children in the visual tree only.
QQuickItem *tst_SignInUi::inLayers(const char *objectName) const
{
    QList<QQuickItem *> todo{window->contentItem()};
    while (!todo.isEmpty()) {
        QQuickItem *next = todo.takeFirst();
        if (next->objectName() == QLatin1String(objectName)) {
            return next;
        }
        todo += next->childItems();
    }
    return nullptr;
}

QQuickItem *tst_SignInUi::item(const char *objectName) const
{
    // Only the active screen's drawing: the one it replaced may not be gone yet.
    QQuickItem *screen = screenRoot();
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
    UI_TAP(ui, target);
}

void tst_SignInUi::typeText(const char *text)
{
    UI_TYPE(ui, QString::fromLatin1(text));
}

void tst_SignInUi::shoot(const QString &name, UiChecks::Checks checks)
{
    // The form fades in; the grab lays out the rest.
    if (QQuickItem *content = item("content")) {
        QTRY_COMPARE(content->opacity(), 1.0);
    }
    UI_SHOOT(ui, "signin", name, checks);
}

// The visible drawing of the logo, not only its picture, stands in the middle of the window.
void tst_SignInUi::checkLogoCentred()
{
    QQuickItem *logo = item("logo");
    QVERIFY(logo);
    const QRectF box = logo->mapRectToScene(QRectF(0, 0, logo->width(), logo->height()));
    const QImage shot = window->grabWindow();
    const qreal ratio = shot.width() / qreal(window->width());
    const QRect area(qRound(box.x() * ratio), qRound(box.y() * ratio), qRound(box.width() * ratio),
                     qRound(box.height() * ratio));
    int left = area.right();
    int right = area.left();
    // The backgrounds change from top to bottom only, so a row's ink is whatever differs from
    // the pixel just left of the picture.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QColor background = shot.pixelColor(qMax(0, area.left() - 2), y);
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                    qAbs(c.blue() - background.blue()) >
                60) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    QVERIFY2(left < right, "the logo draws nothing");
    const qreal inkCentre = (left + right + 1) / 2.0 / ratio;
    const qreal columnCentre =
        logo->parentItem()->mapToScene(QPointF(logo->parentItem()->width() / 2, 0)).x();
    QVERIFY2(qAbs(inkCentre - columnCentre) <= 2.0,
             qPrintable(QStringLiteral("the logo's drawing is centred at %1, its column at %2")
                            .arg(inkCentre)
                            .arg(columnCentre)));
}

// A FocusRing child of the control is shown.
bool tst_SignInUi::focusRingShown(QQuickItem *control)
{
    const QList<QQuickItem *> children = control->childItems();
    for (QQuickItem *child : children) {
        if (QByteArray(child->metaObject()->className()).startsWith("FocusRing") &&
            child->isVisible()) {
            return true;
        }
    }
    return false;
}

TivoraLoginView *tst_SignInUi::openLoginScreen(bool host)
{
    if (!qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView())) {
        return nullptr;
    }
    // The choice of the first screen, tapped.
    if (!ui.waitFor(QLatin1String(host ? "hostLogin" : "guestLogin")) ||
        !ui.tap(QLatin1String(host ? "hostLogin" : "guestLogin"))) {
        return nullptr;
    }
    QTest::qWaitFor([] {
        return qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView()) !=
               nullptr;
    });
    auto *login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    if (login) {
        QTest::qWaitFor([this] { return item("tiUserName") != nullptr; });
    }
    return login;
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
    checkLogoCentred();
    ReadmeShots::keep(window, QStringLiteral("sign-in"));

    // The drawn buttons lead to the login screen in their mode.
    click(item("guestLogin"));
    auto *login = qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(login);
    QVERIFY(login->isGuest());
}

void tst_SignInUi::wifiTip_data()
{
    addSizes();
}

void tst_SignInUi::wifiTip()
{
    QFETCH(QSize, size);
    resize(size);
    const QImage before = window->grabWindow();
    network->list.clear();
    network->add(QStringLiteral("mobile"), true);
    // Each size stands for a start of the application.
    LoginSelectionView::applicationStarted();
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    QCOMPARE(PopupHost::instance()->count(), 1);
    shoot(QStringLiteral("selection-wifi-tip-") + QString::fromLatin1(QTest::currentDataTag()));
    // The message in the theme's face for running text, and no line ends inside a word.
    QQuickItem *message = inLayers("labelMessage");
    QVERIFY(message);
    QCOMPARE(message->property("font").value<QFont>().family(),
             inLayers("chkNoShow")->property("font").value<QFont>().family());
    for (const char *part : {"labelMessage", "lblHeading"}) {
        QQuickItem *label = inLayers(part);
        QVERIFY(label);
        // The lines as Qt Quick lays them out: the label's text, face and width.
        const QString text = label->property("text").toString();
        QTextLayout layout(text, label->property("font").value<QFont>());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(label->width());
        layout.endLayout();
        for (int i = 0; i + 1 < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QString end = text.mid(line.textStart(), line.textLength()).trimmed();
            const QString next = text.mid(line.textStart() + line.textLength()).trimmed().left(1);
            QVERIFY2(!end.endsWith(QLatin1Char('-')) && !end.endsWith(QChar(0x2060)),
                     qPrintable(QStringLiteral("%1: a line ends with \"%2\" before \"%3\"")
                                    .arg(QLatin1String(part), end.right(8), next)));
        }
    }

    // The screen behind the tip is darkened: a corner, which the tip never covers, is darker
    // than it was without the tip.
    auto *backdrop = inLayers("popupBackdrop");
    QVERIFY(backdrop && backdrop->isVisible());
    const QImage after = window->grabWindow();
    const QPoint corner(4, 4);
    QVERIFY(qGray(after.pixel(corner)) < qGray(before.pixel(corner)) - 60);
    // The check box and the button take a finger; the check box writes the store.
    QQuickItem *box = inLayers("chkNoShow");
    QVERIFY(box && box->isVisible());
    QVERIFY(box->height() >= UiChecks::fingerSize());
    click(box);
    QTRY_COMPARE(store->saved.value(u"startupInfo"_qs).value(u"showCheckbox"_qs).toString(),
                 u"true"_qs);
    click(inLayers("buttonClose"));
    QTRY_COMPARE(PopupHost::instance()->count(), 0);
    store->saved.clear();
    store->current.clear();
    PopupHost::instance()->closeAll();
    network->list.clear();
    network->add(QStringLiteral("WIFI"), true);
}

// Coming back to the first screen from the login screen shows no second tip: it is a word for
// the start of a run.
void tst_SignInUi::wifiTipOncePerRun()
{
    resize(QSize(640, 360));
    network->list.clear();
    network->add(QStringLiteral("mobile"), true);
    LoginSelectionView::applicationStarted();
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    QTRY_COMPARE(PopupHost::instance()->count(), 1);
    QVERIFY(ui.waitFor(QStringLiteral("buttonClose")));
    UI_TAP(ui, QStringLiteral("buttonClose"));
    QTRY_COMPARE(PopupHost::instance()->count(), 0);
    QVERIFY(openLoginScreen(true));
    click(item("hostLogin"));
    QTRY_VERIFY(qobject_cast<LoginSelectionView *>(ScreenNavigator::instance()->activeView()));
    QVERIFY(ui.waitFor(QStringLiteral("guestLogin")));
    QCOMPARE(PopupHost::instance()->count(), 0);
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
    click(item("tiUserName"));
    typeText(host ? "ann.host" : "Bob");
    click(item("tiPassword"));
    typeText("12345");
    QCOMPARE(view->tiUserName(), host ? QStringLiteral("ann.host") : QStringLiteral("Bob"));
    QCOMPARE(view->tiPassword(), QStringLiteral("12345"));
    ui.closeKeyboard();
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
    checkLogoCentred();

    if (host) {
        // The footer's links stand on one line, with no room kept on a phone for the hidden
        // recovery link.
        QQuickItem *panel = item("lblControlPanel");
        QQuickItem *privacy = item("lblPrivacy");
        QQuickItem *terms = item("lblAgreement");
        const qreal line = panel->mapToScene(QPointF(0, 0)).y();
        QCOMPARE(privacy->mapToScene(QPointF(0, 0)).y(), line);
        QCOMPARE(terms->mapToScene(QPointF(0, 0)).y(), line);
        if (qMin(size.width(), size.height()) < 600) {
            const qreal gap = privacy->mapToScene(QPointF(0, 0)).x() -
                              panel->mapToScene(QPointF(panel->width(), 0)).x();
            QCOMPARE(gap, item("footer")->property("spacing").toReal());
        }
    }
}

void tst_SignInUi::loginScreenInput()
{
    resize(QSize(360, 640));
    TivoraLoginView *view = openLoginScreen(false);
    QVERIFY(view);
    QQuickItem *name = item("tiUserName");
    QQuickItem *code = item("tiPassword");
    QVERIFY(name && code);

    click(name);
    QTRY_VERIFY(name->hasActiveFocus());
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

void tst_SignInUi::busyWhileTheServiceIsAsked()
{
    resize(QSize(360, 640));
    TivoraLoginView *view = openLoginScreen(true);
    QVERIFY(view);
    QQuickItem *busy = item("busyIndicator");
    QVERIFY(busy);
    QVERIFY(!busy->isVisible());
    click(item("tiUserName"));
    typeText("ann.host");
    click(item("tiPassword"));
    typeText("secret");
    ui.closeKeyboard();
    click(item("btnTryLogin"));
    // The request goes nowhere here, so it stays in flight.
    QVERIFY(view->verificationPending());
    QTRY_VERIFY(busy->isVisible() && busy->property("running").toBool());
    shoot(u"login-busy-phone-portrait"_qs);

    // The flow gives the fields back: the indicator stops.
    view->setFieldsEnable(true);
    QVERIFY(!busy->isVisible());
    QVERIFY(!busy->property("running").toBool());
}

void tst_SignInUi::unreachableServiceEndsTheWait_data()
{
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("answers"); // the port accepts connections, and never answers
    QTest::newRow("host, port closed") << true << false;
    QTest::newRow("guest, port closed") << false << false;
    QTest::newRow("host, no answer") << true << true;
    QTest::newRow("guest, no answer") << false << true;
}

void tst_SignInUi::unreachableServiceEndsTheWait()
{
    QFETCH(bool, host);
    QFETCH(bool, answers);
    // A port that refuses: one that was free a moment ago. A port that never answers: a server
    // that takes the connection and the request and says nothing.
    QTcpServer silent;
    QList<QTcpSocket *> held;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const quint16 port = silent.serverPort();
    if (answers) {
        connect(&silent, &QTcpServer::newConnection, &silent, [&silent, &held] {
            while (QTcpSocket *socket = silent.nextPendingConnection())
                held << socket;
        });
    } else {
        silent.close();
    }
    // The verification goes to that port through the real sign-in flow. A refusal must end it
    // long before the wait would; a silent service ends it when the wait is over.
    const int WAIT_MS = answers ? 1000 : 600000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[service]\nbaseUrlMain=http://127.0.0.1:%1/\n"
                              "baseUrlStage1=http://127.0.0.1:%1/\nsignInWaitMs=%2\n")
                   .arg(port)
                   .arg(WAIT_MS)
                   .toUtf8());
    file.close();
    Settings::instance().loadFrom(ini);
    ServicesUrl::reset();
    ApplicationFacade::getInstance().registerCommand("tryHostLogin", [] {
        return std::unique_ptr<mvc::Command>(std::make_unique<LoginCommand>());
    });
    auto restore = qScopeGuard([] {
        ApplicationFacade::getInstance().registerCommand("tryHostLogin", [] {
            return std::unique_ptr<mvc::Command>(std::make_unique<IgnoredRequest>());
        });
        Settings::instance().loadFrom(QString());
        ServicesUrl::reset();
    });

    resize(QSize(360, 640));
    TivoraLoginView *view = openLoginScreen(host);
    QVERIFY(view);
    QQuickItem *busy = item("busyIndicator");
    QVERIFY(busy);
    click(item("tiUserName"));
    typeText(host ? "ann.host" : "Gus");
    click(item("tiPassword"));
    typeText("24680");
    click(item("btnTryLogin"));
    QVERIFY(view->verificationPending() || !view->errorText().isEmpty());

    // The indicator stops, the form is usable again and the error line says why.
    QTRY_VERIFY_WITH_TIMEOUT(!view->verificationPending(), 30000);
    QVERIFY(!busy->isVisible());
    QVERIFY(item("btnTryLogin")->isEnabled());
    QVERIFY(item("tiUserName")->isEnabled());
    QVERIFY(item("tiPassword")->isEnabled());
    QCOMPARE(view->errorText(),
             u"The service could not be reached. Please check your connection and try again."_qs);
    QQuickItem *error = item("lblError");
    QVERIFY(error && error->isVisible());
    // The silent service had the request and gave no answer: the wait ended it.
    if (answers) {
        QVERIFY(!held.isEmpty());
    }
    // One picture of each form with its error line is enough: the rows differ in nothing drawn.
    if (host != answers)
        shoot(host ? u"login-unreachable-host-phone-portrait"_qs
                   : u"login-unreachable-guest-phone-portrait"_qs);
    qDeleteAll(held);
}

void tst_SignInUi::tabShowsTheFocusAndKeepsTheKeys()
{
    resize(QSize(360, 640));
    TivoraLoginView *view = openLoginScreen(true);
    QVERIFY(view);
    QQuickItem *name = item("tiUserName");
    QQuickItem *password = item("tiPassword");
    QQuickItem *login = item("btnTryLogin");
    click(name);
    QTRY_VERIFY(name->hasActiveFocus());
    typeText("ann");
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(password->hasActiveFocus());
    QVERIFY(focusRingShown(password));
    typeText("se");

    // Tab from the password field goes to the login button, which shows it has the focus.
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(login->hasActiveFocus());
    QVERIFY(focusRingShown(login));
    QVERIFY(!focusRingShown(password));
    shoot(u"login-focus-on-button-phone-portrait"_qs);

    // Text typed now is not lost: it goes on in the field typed in last, which takes the focus.
    typeText("cret");
    QCOMPARE(view->tiPassword(), u"secret"_qs);
    QCOMPARE(password->property("text").toString(), u"secret"_qs);
    QVERIFY(password->hasActiveFocus());
    QCOMPARE(view->tiUserName(), u"ann"_qs);

    // Tab on from the button reaches the links, each showing the focus too.
    QTest::keyClick(window, Qt::Key_Tab);
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(item("hostLogin")->hasActiveFocus());
    QVERIFY(focusRingShown(item("hostLogin")));
}

void tst_SignInUi::fieldStaysAboveTheKeyboard_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("keyboardHeight");
    QTest::newRow("phone-portrait") << QSize(360, 640) << 280;
    QTest::newRow("phone-landscape") << QSize(640, 360) << 180;
}

void tst_SignInUi::fieldStaysAboveTheKeyboard()
{
    QFETCH(QSize, size);
    QFETCH(int, keyboardHeight);
    resize(size);
    TivoraLoginView *view = openLoginScreen(false);
    QVERIFY(view);
    QTRY_COMPARE(item("content")->opacity(), 1.0);
    QQuickItem *code = item("tiPassword");
    // There is no on-screen keyboard here: the screen is told where one would stand.
    const QRectF keyboard(0, size.height() - keyboardHeight, size.width(), keyboardHeight);
    screenRoot()->setProperty("keyboardArea", keyboard);
    code->forceActiveFocus();
    const auto bottomOf = [](QQuickItem *i) { return i->mapToScene(QPointF(0, i->height())).y(); };
    QTRY_VERIFY2(bottomOf(code) <= keyboard.top(),
                 qPrintable(QStringLiteral("field ends at %1, keyboard starts at %2")
                                .arg(bottomOf(code))
                                .arg(keyboard.top())));
    QVERIFY(code->mapToScene(QPointF(0, 0)).y() >= 0);
    // Moving back up to the name field keeps that one in view as well.
    QQuickItem *name = item("tiUserName");
    name->forceActiveFocus();
    QTRY_VERIFY(bottomOf(name) <= keyboard.top() && name->mapToScene(QPointF(0, 0)).y() >= 0);
    screenRoot()->setProperty("keyboardArea", QRectF());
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
    // The meeting screen darkens itself under a popup; the popup's layer adds nothing.
    auto *backdrop = inLayers("popupBackdrop");
    QVERIFY(backdrop && !backdrop->isVisible());
    shoot(QStringLiteral("meeting-popup-") + QString::fromLatin1(QTest::currentDataTag()));
    click(inLayers("buttonClose"));
    QTRY_VERIFY(!item("backgroundBlack")->isVisible());

    // Leave asks first.
    click(item("btn_logout"));
    QTRY_VERIFY(item("btn_leaveConfirm") && item("btn_leaveConfirm")->isVisible());
    click(item("btn_leaveConfirm"));
    QVERIFY(qobject_cast<TivoraLoginView *>(ScreenNavigator::instance()->activeView()));
}

QTEST_MAIN(tst_SignInUi)
#include "tst_SignInUi.moc"
