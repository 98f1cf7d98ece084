/*
 * Runs the application shell through its splash, its first screen and its popups, checking item
 * positions, pixels, and where clicks and keys end up. Qt Test runs the slots in the order they
 * are declared, and they share one running application. The splash test leaves the hand-driven
 * clock one step short of the end, the next test brings up the screen that the later ones use, and
 * each popup test must leave no popup open. Reordering the slots or running one alone breaks these
 * links.
 */
#include "Conference.h"
#include "Views/renderers/MyPopupComponent.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingTimers.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "UiFixture.h"

// A screen of the test's own, drawn by a QML file the test writes.
class ShellTestScreen : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    QString title() const { return QStringLiteral("First screen"); }
    Q_INVOKABLE void tapped() { ++taps; }
    Q_INVOKABLE void keyed() { ++keys; }
    // Nothing resets taps, so popupBlocksTheScreenBelow can expect exactly 1 only while no earlier
    // test taps the bare screen.
    int taps = 0;
    int keys = 0;
};

class tst_ShellUi : public QObject
{
    Q_OBJECT

private:
    // Shared, so the test can still advance the time and read the saved values after handing the
    // doubles to PlatformServices.
    std::shared_ptr<RecordingTimers> timers = std::make_shared<RecordingTimers>();
    std::shared_ptr<RecordingLocalStore> store = std::make_shared<RecordingLocalStore>();
    UiFixture ui;
    // Borrowed from the fixture in initTestCase and null until then.
    Conference *conference = nullptr;
    QQuickWindow *window = nullptr;
    QString screenQml;
    // Stays empty when CONFERENCE_BINARY_DIR is not set, and shoot then writes no files.
    QString shotDir;

    QImage shoot(const QString &name)
    {
        // Pending polish and layout run before the grab.
        const QString unsettled = ui.settle();
        // A scene that does not settle only gives a warning; the picture is still taken and the
        // caller's checks decide.
        if (!unsettled.isEmpty()) {
            qWarning("%s", qPrintable(unsettled));
        }
        const QImage image = window->grabWindow();
        if (!shotDir.isEmpty()) {
            image.save(shotDir + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
        return image;
    }

    // Compares samples on a 7 pixel grid with the top left pixel, so detail that falls between the
    // samples goes unseen. A 360 by 640 image gives 52 by 92 samples. An image with no rows counts
    // as uniform.
    static bool isUniform(const QImage &image)
    {
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); y += 7) {
            for (int x = 0; x < image.width(); x += 7) {
                if (image.pixel(x, y) != first) {
                    return false;
                }
            }
        }
        return true;
    }

    // Items of a Repeater are children in the visual tree only, so the search walks that.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        // A match does not end the descent, so items of the same name further down are found too,
        // parents before children.
        if (item->objectName() == name) {
            found.append(item);
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children) {
            collect(child, name, found);
        }
    }
    QList<QQuickItem *> findAll(const char *name) const
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), QLatin1String(name), found);
        return found;
    }
    // Gives the first match in tree order, or null, which the tests also use to wait for an item
    // to disappear. Look the item up again after a popup closes instead of keeping the pointer.
    QQuickItem *find(const char *name) const
    {
        const auto found = findAll(name);
        return found.isEmpty() ? nullptr : found.first();
    }

    void clickOn(QQuickItem *item) { UI_TAP(ui, item); }

    void resize(int width, int height)
    {
        // A failure here marks the test as failed but returns only from this helper; the caller
        // runs on.
        QVERIFY2(ui.resize(QSize(width, height)), qPrintable(ui.error()));
    }

private slots:
    void initTestCase()
    {
        // The doubles go in before the application starts, so that the splash runs on timers the
        // tests advance by hand.
        PlatformServices::setTimers(timers);
        PlatformServices::setLocalStore(store);
        const QByteArray binary = qgetenv("CONFERENCE_BINARY_DIR");
        if (!binary.isEmpty()) {
            shotDir = QString::fromLocal8Bit(binary) + QStringLiteral("/screenshots/ui");
            QDir().mkpath(shotDir);
        }

        const QByteArray source = qgetenv("CONFERENCE_SOURCE_DIR");
        QVERIFY2(!source.isEmpty(), "CONFERENCE_SOURCE_DIR is not set");
        screenQml =
            QDir(QString::fromLocal8Bit(source)).filePath("tests/ui/shell/ShellTestScreen.qml");
        // A wrong path fails here in the setup and not later as a screen that never appears.
        QVERIFY(QFile::exists(screenQml));

        // The splash is what the first test looks at.
        QVERIFY2(ui.start({}, UiFixture::Splash::LeaveUp), qPrintable(ui.error()));
        conference = ui.application();
        window = ui.window();
        resize(360, 640);
    }

    void cleanupTestCase()
    {
        // The application stops before the services it uses are reset.
        ui.stop();
        PlatformServices::reset();
    }

    void splashIsDrawnFirst()
    {
        QVERIFY(conference->splashVisible());
        QVERIFY(find("splashLoader"));
        const QImage splash = shoot("shell-splash-phone");
        // The grab is in device pixels: at a ratio of 2 it measures 720 by 1280.
        QCOMPARE(splash.size(), QSize(360, 640) * window->devicePixelRatio());
        QVERIFY2(!isUniform(splash), "the splash picture is not drawn");
        // The splash is at least three seconds: just before, it is still up.
        timers->advance(2999);
        QVERIFY(conference->splashVisible());
    }

    void firstScreenFollows()
    {
        // The drawing and the factory are set while the splash is still up, because its end brings
        // in the first screen. One more millisecond after the 2999 makes the three seconds.
        Conference::registerScreenQml("ShellTestScreen", QUrl::fromLocalFile(screenQml));
        Conference::setFirstScreenFactory([]() -> QObject * { return new ShellTestScreen; });
        QVERIFY(conference->splashVisible()); // time not over yet
        timers->advance(1);
        QVERIFY(!conference->splashVisible());
        QTRY_VERIFY(find("testScreen"));
        const QImage image = shoot("shell-first-screen-phone");
        // Header colour at the top, white-ish body below: the screen, not the splash.
        QCOMPARE(QColor(image.pixel(5, 5)), QColor("#1f6fd1"));
        QCOMPARE(QColor(image.pixel(5, image.height() - 5)), QColor("#f4f7fb"));
    }

    void popupOverTheFirstScreen()
    {
        auto *popup = new MyPopupComponent;
        popup->showWithCheckbox("Tips for Best Performance",
                                "For the best web meeting experience on your mobile device, a "
                                "Wi-Fi connection is recommended.",
                                "Do not show again", "startupInfo", "OK");
        QTRY_VERIFY(find("buttonClose"));
        QQuickItem *button = find("buttonClose");
        QQuickItem *box = find("chkNoShow");
        QVERIFY(box && box->isVisible());
        // Three quarters of the window's width of 360.
        QCOMPARE(popup->width(), 270.0);
        QTRY_VERIFY(popup->height() > 0);
        // Centred on 320, half the window's height: a popup 200 high would start at 220. The wait
        // above is needed because the height is not there at once.
        QCOMPARE(popup->y(), 320 - popup->height() / 2);
        shoot("shell-popup-phone");

        clickOn(box);
        // The value is stored when the box is ticked, before the popup is closed.
        QTRY_COMPARE(store->saved.value("startupInfo").value("showCheckbox").toString(),
                     QString("true"));
        shoot("shell-popup-checked-phone");
        clickOn(button);
        // The host drops the popup first and its items may go later. Both are awaited, or the next
        // test could find the old button.
        QTRY_COMPARE(PopupHost::instance()->count(), 0);
        QTRY_VERIFY(!find("buttonClose"));
    }

    void popupBlocksTheScreenBelow()
    {
        auto *screen = qobject_cast<ShellTestScreen *>(ScreenNavigator::instance()->activeView());
        QVERIFY(screen);
        // A popup 270 wide, centred in 360, spans x from 45 to 315, so this point lies beside it.
        const QPointF outside(10, 300);
        QVERIFY2(ui.tapAt(ui.screen(), outside), qPrintable(ui.error()));
        QTRY_COMPARE(screen->taps, 1);
        QTest::keyClick(window, Qt::Key_A);
        QTRY_COMPARE(screen->keys, 1);
        screen->keys = 0;
        // With a popup open, the same click lands on the popup's layer, not on the screen.
        auto *popup = new MyPopupComponent;
        popup->show("Information", "Short.", "OK");
        QTRY_VERIFY(find("buttonClose"));
        QVERIFY2(ui.tapAt(ui.screen(), outside), qPrintable(ui.error()));
        // A frame later the screen has still seen only the first tap.
        QVERIFY(ui.settle().isEmpty());
        QCOMPARE(screen->taps, 1);
        QTest::keyClick(window, Qt::Key_A);
        QCOMPARE(screen->keys, 0);
        // The tap outside has not closed the popup either.
        QCOMPARE(PopupHost::instance()->count(), 1);
        clickOn(find("buttonClose"));
        QTRY_COMPARE(PopupHost::instance()->count(), 0);
        // The screen has the keys back once the last popup is gone.
        QTest::keyClick(window, Qt::Key_A);
        QTRY_COMPARE(screen->keys, 1);
    }

    void tabletSizeWithTwoPopups()
    {
        resize(1280, 800);
        auto *first = new MyPopupComponent;
        first->show("Information", "The first of two messages.", "Close");
        auto *second = new MyPopupComponent;
        second->show("Warning",
                     "A second message, opened while the first one is still showing. It is "
                     "long enough to wrap over more than one line on a tablet screen.",
                     "OK");
        // Both popups are drawn at the same time, each with its own button, so one does not
        // replace the other.
        QTRY_COMPARE(findAll("buttonClose").size(), 2);
        // Three quarters of 1280 is 960, which leaves 320, or 160 on each side.
        QCOMPARE(second->width(), 960.0);
        QCOMPARE(second->x(), 160.0);
        const QImage image = shoot("shell-popups-tablet");
        QCOMPARE(image.size(), QSize(1280, 800) * window->devicePixelRatio());
        PopupHost::instance()->closeAll();
        QTRY_VERIFY(!find("buttonClose"));
        // Back to the phone size that initTestCase set and the other tests count on.
        resize(360, 640);
    }
};

// The moc include below is needed because the Q_OBJECT classes are defined in a .cpp file.
QTEST_MAIN(tst_ShellUi)
#include "tst_ShellUi.moc"
