// The slide pod as a host and a guest see it: a slide with strokes and the pointer, and the
// host's colour picker open, at phone and tablet sizes.
#include "ReadmeShots.h"
#include "SlideHttpServer.h"

#include "Conference.h"
#include "UiChecks.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/LoginSelectionView.h"
#include "Views/components/PresentSlideComp.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

using rtmp::amf::Value;

namespace {

// Every control of the window at least a finger in size, except the buttons whose size their
// skins set (the thumbnail strip's previous and next): the skins come with a change of their own,
// and their size is checked there.
QStringList smallTargetsBesideSkins(QQuickWindow *window)
{
    QStringList faults = UiChecks::smallTargets(window->contentItem(), UiChecks::fingerSize());
    faults.removeIf([](const QString &fault) {
        for (const char *skinned : {"btnPrevious", "btnNext"})
            if (fault.contains(QLatin1String(": ") + QLatin1String(skinned) + QLatin1Char(' ')))
                return true;
        return false;
    });
    return faults;
}

} // namespace

class tst_SlidesUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void slides_data();
    void slides();
    void thumbnailStripFollowsAFlick();

private:
    PresentSlideComp *openPod(bool host, const QSize &size);
    void verifyShot(const QString &name);

    SlideHttpServer server;
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QList<Value> written;
};

void tst_SlidesUi::initTestCase()
{
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());

    server.autoReply = true;
    for (int n = 1; n <= 3; ++n) {
        QImage image(1024, 768, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(200, 60, 250));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(20, 60, 120), 12));
        painter.drawRect(40, 40, 944, 688);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 72, QFont::Bold));
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Slide %1").arg(n));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        server.decks.insert(QStringLiteral("/deck/Slide%1.jpg").arg(n), bytes);
    }

    // A deck long enough for a strip that scrolls on any screen.
    for (int n = 1; n <= 14; ++n) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(n * 25, 120, 230));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        server.decks.insert(QStringLiteral("/long/Slide%1.jpg").arg(n), bytes);
    }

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
    QTRY_VERIFY_WITH_TIMEOUT(!conference->splashVisible(), 20000);
}

void tst_SlidesUi::cleanupTestCase()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    engine.reset();
    conference.reset();
    PlatformServices::reset();
}

PresentSlideComp *tst_SlidesUi::openPod(bool host, const QSize &size)
{
    UtilityClass::getInstance()->setIsHost(host);
    // A meeting that is under way, not one still connecting.
    UtilityClass::getInstance()->setConnectionPhase(QStringLiteral("connected"));
    window->resize(size);
    if (!QTest::qWaitFor([&] { return ScreenNavigator::instance()->viewSize() == QSizeF(size); }))
        return nullptr;
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return nullptr;
    meeting->initialize();
    PresentSlideComp *pod = meeting->presentSlide();
    connect(pod, &PresentSlideComp::updatePresenterSharedObject, this,
            [this](const UpdatePresenterSlideObjectEvent &event) {
                written.append(event.sharedObjectdata);
            });
    if (host)
        meeting->btn_presentSlide_clickHandler();
    return pod;
}

void tst_SlidesUi::verifyShot(const QString &name)
{
    UI_SETTLE(window);
    UI_VERIFY_SHOT(window, "slides", name,
                   UiChecks::Checks(UiChecks::All) & ~UiChecks::Checks(UiChecks::TouchTarget));
    const QStringList small = smallTargetsBesideSkins(window);
    QVERIFY2(small.isEmpty(), qPrintable(small.join(QLatin1Char('\n'))));
}

void tst_SlidesUi::slides_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
}

void tst_SlidesUi::slides()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    written.clear();
    PresentSlideComp *host = openPod(true, size);
    QVERIFY(host);
    host->populatePresentSlides(QStringLiteral("7\r\nQuarterly Review\r\n%1\r\n3")
                                    .arg(server.base(QStringLiteral("deck"))));
    host->dd_slides_changeHandler(0);
    QTRY_VERIFY(!host->loaderimage());
    QTRY_VERIFY(host->imgSlideWidth() > 0);
    const qreal w = host->imgSlideWidth();
    const qreal h = host->imgSlideHeight();
    host->cp()->swatchTapped();
    host->cp()->callout()->setTi(QStringLiteral("cc0000"));
    host->cp()->callout()->tiEnter();
    host->btnDraw_clickHandler();
    host->slidePressed(w * 0.2, h * 0.7);
    for (int i = 1; i <= 20; ++i)
        host->slideMoved(w * (0.2 + i * 0.03), h * (0.7 - 0.4 * std::sin(i / 20.0 * 3.14)));
    host->slideReleased(w * 0.8, h * 0.7);
    host->btnPoint_clickHandler();
    host->slideTapped(w * 0.5, h * 0.35);
    const QList<Value> records = written;
    host->cp()->swatchTapped();
    verifyShot(QStringLiteral("host-") + tag);
    host->cp()->callout()->dismiss();
    // On a phone the callout covers most of the pod: the pod once more without it.
    verifyShot(QStringLiteral("host-annotated-") + tag);

    PresentSlideComp *guest = openPod(false, size);
    QVERIFY(guest);
    // The guest joins on the host's last slide change, then the pointer record follows.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!it->at(1).isNullish()) {
            guest->slideOptionSetting(*it);
            break;
        }
    }
    QTRY_COMPARE(guest->arrivedCount(), 3);
    guest->slideOptionSetting(records.last());
    QTRY_VERIFY(guest->pointerVisible());
    QTRY_VERIFY(guest->visible());
    QCOMPARE(guest->drawingArea()->rowCount(), 1);
    verifyShot(QStringLiteral("guest-") + tag);
    ReadmeShots::keep(window, QStringLiteral("slides"));
}

void tst_SlidesUi::thumbnailStripFollowsAFlick()
{
    PresentSlideComp *host = openPod(true, QSize(360, 640));
    QVERIFY(host);
    host->populatePresentSlides(
        QStringLiteral("8\r\nLong\r\n%1\r\n14").arg(server.base(QStringLiteral("long"))));
    host->dd_slides_changeHandler(0);
    QTRY_VERIFY(!host->loaderimage());
    // The items of the screen shown now (the loader keeps one screen at a time).
    auto *loader = window->findChild<QQuickItem *>(QStringLiteral("screenLoader"));
    QVERIFY(loader);
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    auto *screen = loader->property("item").value<QQuickItem *>();
    auto *scroller = screen->findChild<QQuickItem *>(QStringLiteral("slideScroller"));
    auto *next = screen->findChild<QQuickItem *>(QStringLiteral("btnNext"));
    auto *previous = screen->findChild<QQuickItem *>(QStringLiteral("btnPrevious"));
    QVERIFY(scroller && next && previous);
    QTRY_VERIFY(scroller->property("contentWidth").toReal() > scroller->width() + 300);
    UI_SETTLE(window);
    const qreal limit = scroller->property("contentWidth").toReal() - scroller->width();

    // A finger drags the strip to the left and lets go.
    const QPoint start =
        scroller->mapToScene(QPointF(scroller->width() * 0.9, scroller->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(window, start - QPoint(i * 12, 0), 20);
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(144, 0), 20);
    QTRY_VERIFY(!scroller->property("moving").toBool());
    const qreal flicked = scroller->property("contentX").toReal();
    QVERIFY2(flicked > 60 && flicked < limit - 60, qPrintable(QString::number(flicked)));
    QCOMPARE(host->stripContentX(), flicked);

    // Next and Previous step from where the finger left the strip.
    auto tap = [this](QQuickItem *button) {
        QTest::mouseClick(
            window, Qt::LeftButton, {},
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint(), 20);
    };
    tap(next);
    QTRY_COMPARE(scroller->property("contentX").toReal(), flicked + PresentSlideComp::SCROLL_STEP);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    tap(previous);
    QTRY_COMPARE(scroller->property("contentX").toReal(), flicked);
    QCOMPARE(host->stripContentX(), flicked);
}

QTEST_MAIN(tst_SlidesUi)
#include "tst_SlidesUi.moc"
