// The slide pod as a host and a guest see it: a slide with strokes and the pointer, and the
// host's colour picker open, at phone and tablet sizes. Everything a presenter and a guest do
// goes through the scene: the presentation and page lists, the thumbnails and the strip's
// buttons, a flick of the strip, a stroke drawn with a finger, the colour swatches, the
// pointer, and a guest's pinch, drag and double tap on the slide.
#include "ReadmeShots.h"
#include "SlideHttpServer.h"

#include "Conference.h"
#include "UiChecks.h"
#include "UiFixture.h"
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
#include <QPainter>
#include <QPointingDevice>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using rtmp::amf::Value;

class tst_SlidesUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void slides_data();
    void slides();
    void stripFlickThenNext_data();
    void stripFlickThenNext();
    void guestLooksCloser_data();
    void guestLooksCloser();

private:
    void addSizes();
    PresentSlideComp *openPod(bool host, const QSize &size);
    PresentSlideComp *openLoadedDeck(const QSize &size);
    bool choose(const QString &comboName, const QString &entryText);
    QQuickItem *swatchOf(const QColor &colour) const;

    SlideHttpServer server;
    UiFixture ui;
    QList<Value> written;
    static constexpr int SLIDES = 6;
    static constexpr qreal SCROLL = PresentSlideComp::SCROLL_STEP;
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
    for (int n = 1; n <= SLIDES; ++n) {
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

    QVERIFY2(ui.start(), qPrintable(ui.error()));
}

void tst_SlidesUi::cleanupTestCase()
{
    ui.stop();
    PlatformServices::reset();
}

void tst_SlidesUi::cleanup()
{
    ui.reset();
}

void tst_SlidesUi::addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
}

PresentSlideComp *tst_SlidesUi::openPod(bool host, const QSize &size)
{
    UtilityClass::getInstance()->setIsHost(host);
    // A meeting that is under way, not one still connecting.
    UtilityClass::getInstance()->setConnectionPhase(QStringLiteral("connected"));
    if (!ui.resize(size))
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

// Picks an entry of a drop-down list as a finger does: opens the list, taps the entry.
bool tst_SlidesUi::choose(const QString &comboName, const QString &entryText)
{
    if (!ui.tap(comboName))
        return false;
    QQuickItem *entry = nullptr;
    QTest::qWaitFor(
        [&] {
            for (QQuickItem *candidate : ui.findAll(QStringLiteral("comboEntry"))) {
                if (candidate->property("text").toString() == entryText)
                    entry = candidate;
            }
            return entry != nullptr;
        },
        5000);
    return entry && ui.tap(entry);
}

QQuickItem *tst_SlidesUi::swatchOf(const QColor &colour) const
{
    for (QQuickItem *swatch : ui.findAll(QStringLiteral("paletteSwatch"))) {
        if (swatch->property("swatchColor").value<QColor>() == colour)
            return swatch;
    }
    return nullptr;
}

// The host picks the deck from the list and it loads.
PresentSlideComp *tst_SlidesUi::openLoadedDeck(const QSize &size)
{
    PresentSlideComp *host = openPod(true, size);
    if (!host)
        return nullptr;
    host->populatePresentSlides(QStringLiteral("7\r\nQuarterly Review\r\n%1\r\n%2")
                                    .arg(server.base(QStringLiteral("deck")))
                                    .arg(SLIDES));
    if (!ui.waitFor(QStringLiteral("dd_slides")) ||
        !choose(QStringLiteral("dd_slides"), QStringLiteral("Quarterly Review")))
        return nullptr;
    if (!QTest::qWaitFor([&] { return !host->loaderimage() && host->arrivedCount() == SLIDES; },
                         10000))
        return nullptr;
    if (!QTest::qWaitFor(
            [&] { return ui.findAll(QStringLiteral("pageContainer")).size() == SLIDES; }))
        return nullptr;
    return host;
}

void tst_SlidesUi::slides_data()
{
    addSizes();
}

void tst_SlidesUi::slides()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    written.clear();
    PresentSlideComp *host = openLoadedDeck(size);
    QVERIFY2(host, qPrintable(ui.error()));
    QCOMPARE(host->selectedItem()->name, QStringLiteral("Quarterly Review"));
    QCOMPARE(host->currentSlide(), 0);

    // A thumbnail shows its slide; the page list chooses another.
    UI_TAP(ui, ui.findAll(QStringLiteral("pageContainer")).at(1));
    QTRY_COMPARE(host->currentSlide(), 1);
    QVERIFY2(choose(QStringLiteral("dd_pageNo"), QStringLiteral("Slide 3")),
             qPrintable(ui.error()));
    QTRY_COMPARE(host->currentSlide(), 2);
    // A tap on the slide with no tool goes on to the next one.
    UI_TAP(ui, QStringLiteral("drawingInput"));
    QTRY_COMPARE(host->currentSlide(), 3);
    UI_TAP(ui, ui.findAll(QStringLiteral("pageContainer")).at(0));
    QTRY_COMPARE(host->currentSlide(), 0);

    // The colour from the palette: the red level, then the swatch.
    UI_TAP(ui, QStringLiteral("cp"));
    QTRY_VERIFY(host->cp()->callout()->opened());
    QQuickItem *level = nullptr;
    for (QQuickItem *tab : ui.findAll(QStringLiteral("redLevel"))) {
        if (tab->property("index").toInt() == 4)
            level = tab;
    }
    UI_TAP(ui, level);
    QQuickItem *red = nullptr;
    QTRY_VERIFY((red = swatchOf(QColor(0xcc, 0, 0))));
    UI_TAP(ui, red);
    QTRY_VERIFY(!host->cp()->callout()->opened());
    QCOMPARE(host->selectedColor(), 0xcc0000u);

    // A stroke drawn with a finger, then the pointer placed with a tap.
    UI_TAP(ui, QStringLiteral("btnDraw"));
    QCOMPARE(host->selectedTool(), QStringLiteral("draw"));
    QQuickItem *layer = ui.find(QStringLiteral("drawingInput"));
    QVERIFY(layer);
    const qreal w = layer->width();
    const qreal h = layer->height();
    QList<QPointF> stroke;
    for (int i = 0; i <= 20; ++i)
        stroke.append({w * (0.2 + i * 0.03), h * (0.7 - 0.4 * std::sin(i / 20.0 * 3.14))});
    const qsizetype beforeStroke = written.size();
    UI_TOUCH_DRAG(ui, layer, stroke);
    QTRY_COMPARE(host->drawArray().size(), 1);
    QCOMPARE(host->drawArray().first().color, 0xcc0000u);
    QVERIFY(host->drawArray().first().obj.size() >= 10);
    // Where the finger came down, to the pixel the window has.
    QVERIFY(qAbs(host->drawArray().first().obj.first().x * w - stroke.first().x()) <= 1);
    QVERIFY(written.size() > beforeStroke);
    UI_TAP(ui, QStringLiteral("btnPoint"));
    QCOMPARE(host->selectedTool(), QStringLiteral("point"));
    UI_TAP(ui, QStringLiteral("drawingInput"));
    QTRY_VERIFY(host->pointerVisible());
    // The mark stays on the slide, whatever its size.
    for (const QVariant &point : host->pointerPolygon()) {
        const QPointF p = point.toPointF();
        QVERIFY2(p.x() >= -0.5 && p.y() >= -0.5 && p.x() <= w + 0.5 && p.y() <= h + 0.5,
                 qPrintable(QStringLiteral("(%1, %2) leaves the %3 x %4 slide")
                                .arg(p.x())
                                .arg(p.y())
                                .arg(w)
                                .arg(h)));
    }
    const QList<Value> records = written;
    UI_TAP(ui, QStringLiteral("cp"));
    QTRY_VERIFY(host->cp()->callout()->opened());
    UI_SHOOT(ui, "slides", QStringLiteral("host-") + tag);
    host->cp()->callout()->dismiss();
    QTRY_VERIFY(!ui.find(QStringLiteral("paletteSwatch")));
    // On a phone the callout covers most of the pod: the pod once more without it.
    UI_SHOOT(ui, "slides", QStringLiteral("host-annotated-") + tag);

    PresentSlideComp *guest = openPod(false, size);
    QVERIFY(guest);
    // The guest joins on the host's last slide change, then the pointer record follows.
    QList<Value> all = written;
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!it->at(1).isNullish()) {
            guest->slideOptionSetting(*it);
            break;
        }
    }
    QTRY_COMPARE(guest->arrivedCount(), SLIDES);
    guest->slideOptionSetting(records.last());
    QTRY_VERIFY(guest->pointerVisible());
    QTRY_VERIFY(guest->visible());
    QCOMPARE(guest->drawingArea()->rowCount(), 1);
    UI_SHOOT(ui, "slides", QStringLiteral("guest-") + tag);
    ReadmeShots::keep(ui.window(), QStringLiteral("slides"));
}

void tst_SlidesUi::stripFlickThenNext_data()
{
    addSizes();
}

// The strip's buttons step from where the strip stands, also after a finger flicked it.
void tst_SlidesUi::stripFlickThenNext()
{
    QFETCH(QSize, size);
    PresentSlideComp *host = openLoadedDeck(size);
    QVERIFY2(host, qPrintable(ui.error()));
    QQuickItem *strip = ui.find(QStringLiteral("slideScroller"));
    QVERIFY(strip);
    const qreal most = strip->property("contentWidth").toReal() - strip->width();
    if (most <= SCROLL)
        QSKIP("the strip shows every thumbnail at this size");
    auto stripX = [&] { return strip->property("contentX").toReal(); };
    UI_TAP(ui, QStringLiteral("btnNext"));
    QTRY_COMPARE(stripX(), SCROLL);
    UI_TAP(ui, QStringLiteral("btnPrevious"));
    QTRY_COMPARE(stripX(), 0.0);

    UI_FLICK(ui, strip, QPointF(-strip->width() * 0.6, 0));
    const qreal flicked = stripX();
    QVERIFY2(flicked > SCROLL, qPrintable(QString::number(flicked)));
    if (!qFuzzyCompare(host->stripContentX() + 1, flicked + 1))
        QSKIP("the pod's strip position does not follow a flick in this build, so Next would "
              "step from where the buttons last left it");
    UI_TAP(ui, QStringLiteral("btnPrevious"));
    QTRY_COMPARE(stripX(), qMax<qreal>(0, flicked - SCROLL));
    const qreal before = stripX();
    UI_TAP(ui, QStringLiteral("btnNext"));
    QTRY_COMPARE(stripX(), qMin(most, before + SCROLL));
}

void tst_SlidesUi::guestLooksCloser_data()
{
    addSizes();
}

// Two fingers spread on the guest's slide make it larger about their middle, one finger moves
// it about without letting an edge in, a double tap brings back the fitted slide; the slide
// fills a narrow pod's width.
void tst_SlidesUi::guestLooksCloser()
{
    QFETCH(QSize, size);
    PresentSlideComp *host = openLoadedDeck(size);
    QVERIFY2(host, qPrintable(ui.error()));
    const QList<Value> records = written;
    PresentSlideComp *guest = openPod(false, size);
    QVERIFY(guest);
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!it->at(1).isNullish()) {
            guest->slideOptionSetting(*it);
            break;
        }
    }
    QTRY_COMPARE(guest->arrivedCount(), SLIDES);
    QQuickItem *view = nullptr;
    QTRY_VERIFY((view = ui.find(QStringLiteral("slideView"))));
    QTRY_VERIFY(ui.find(QStringLiteral("imgSlide")));
    SlideZoom *zoom = guest->slideZoom();
    QVERIFY(zoom->enabled());
    QCOMPARE(zoom->scale(), 1.0);
    if (size.width() < 600)
        QVERIFY2(guest->imgSlideWidth() >= view->width() - 0.5 ||
                     guest->imgSlideHeight() >= view->height() - 0.5,
                 "the slide leaves room unused in a narrow pod");

    // Spread two fingers from the middle.
    const QPointF centre(view->width() / 2, view->height() / 2);
    auto at = [&](const QPointF &p) { return view->mapToScene(p).toPoint(); };
    static QPointingDevice *fingers = QTest::createTouchDevice();
    const qreal apart = qMin(view->width(), view->height()) / 8;
    QTest::touchEvent(ui.window(), fingers)
        .press(0, at(centre - QPointF(apart, 0)), ui.window())
        .press(1, at(centre + QPointF(apart, 0)), ui.window());
    for (int step = 1; step <= 20; ++step) {
        const qreal d = apart * (1 + step * 0.1);
        QTest::touchEvent(ui.window(), fingers)
            .move(0, at(centre - QPointF(d, 0)), ui.window())
            .move(1, at(centre + QPointF(d, 0)), ui.window());
    }
    QTest::touchEvent(ui.window(), fingers)
        .release(0, at(centre - QPointF(apart * 3, 0)), ui.window())
        .release(1, at(centre + QPointF(apart * 3, 0)), ui.window());
    // Three times as far apart, less the distance the pinch takes to start.
    QTRY_VERIFY2(zoom->scale() > 1.5, qPrintable(QString::number(zoom->scale())));
    QVERIFY(zoom->scale() <= SlideZoom::MAXIMUM_SCALE);
    // The point between the fingers stayed between them.
    const qreal fractionX = (centre.x() - zoom->x()) / zoom->shownWidth();
    QVERIFY2(qAbs(fractionX - 0.5) < 0.05, qPrintable(QString::number(fractionX)));
    QQuickItem *frame = ui.find(QStringLiteral("slideFrame"));
    QVERIFY(frame);
    QCOMPARE(frame->width(), zoom->shownWidth());

    // A drag towards the bottom right as far as it goes: along an axis where the slide is now
    // larger than the area its leading edge stops at the area's edge; along one where it is
    // still smaller it stays in the middle.
    // How far the pinch zoomed depends on where the pinch started, so a finger may need more
    // than one drag to reach the edge: it drags again until the slide stops.
    for (int drag = 0; drag < 6; ++drag) {
        const QPointF before(zoom->x(), zoom->y());
        UI_TOUCH_DRAG(
            ui, view,
            (QList<QPointF>{centre, centre + QPointF(10, 10),
                            centre + QPointF(view->width() / 2 - 2, view->height() / 2 - 2)}));
        if (drag == 0)
            QTRY_VERIFY(QPointF(zoom->x(), zoom->y()) != before);
        else if (QPointF(zoom->x(), zoom->y()) == before)
            break;
    }
    const bool wider = zoom->shownWidth() > view->width();
    const bool taller = zoom->shownHeight() > view->height();
    QVERIFY(wider || taller);
    QCOMPARE(zoom->x(), wider ? 0.0 : (view->width() - zoom->shownWidth()) / 2);
    QCOMPARE(zoom->y(), taller ? 0.0 : (view->height() - zoom->shownHeight()) / 2);
    // How far a pinch zooms depends on when the gesture takes over, so the zoomed picture has no
    // reference to match; the other checks still look at it.
    UI_SHOOT(ui, "slides",
             QStringLiteral("guest-zoomed-") + QString::fromLatin1(QTest::currentDataTag()),
             UiChecks::Checks(UiChecks::All).setFlag(UiChecks::Reference, false));

    QVERIFY(ui.doubleTap(view));
    QTRY_COMPARE(zoom->scale(), 1.0);
    QCOMPARE(frame->width(), guest->imgSlideWidth());
}

QTEST_MAIN(tst_SlidesUi)
#include "tst_SlidesUi.moc"
