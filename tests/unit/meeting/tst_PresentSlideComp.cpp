// The slide pod on its own, against pictures served from loopback: the host's list, the
// order of downloads, the records the host writes, a guest following records, strokes and
// the pointer, the colour picker and a picture that fails.
#include "SlideHttpServer.h"

#include "Views/components/PresentSlideComp.h"
#include "Views/components/SlidePictureStore.h"
#include "Views/components/colorpicker/ColorPicker.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/doubles/RecordingTimers.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QtTest>

#include <memory>

using rtmp::amf::Value;

namespace {

// The kind of a written record, told from its four positions.
QString kindOf(const Value &record)
{
    // The four positions are the viewer part, the slide transition, the annotation action and the
    // pointer. Position 3 isn't looked at here, since the action in position 2 already carries the
    // name "point".
    const Value &viewer = record.at(0);
    // A viewer list that starts with the text "None" stands for no deck. Two of the kinds below
    // differ from their neighbours in this alone.
    const bool none = viewer.get("slideViewerInfo").at(0).toText() == "None";
    // A filled transition decides the kind before the action is looked at.
    if (!record.at(1).isNullish())
        return QStringLiteral("changeSlide");
    const Value &action = record.at(2);
    if (!action.isNullish()) {
        const QString name = QString::fromStdString(action.get("name").toText());
        // A plain "clear" wipes the strokes on a deck that stays. Together with "None" it is the
        // record that comes while a newly chosen deck replaces the old one, so it gets a name of
        // its own.
        if (name == QLatin1String("clear") && none)
            return QStringLiteral("change");
        return name;
    }
    // With neither transition nor action, the viewer part is all there is to go by: no deck means
    // a refresh, a deck means its loading has ended.
    return none ? QStringLiteral("refresh") : QStringLiteral("loaded");
}

// The order is address, name, id, slide count, all four as text. The list answer the host gets has
// id, name, address, count instead, so the two can't be swapped.
Value viewerInfo(const QString &url, int slides)
{
    return Value::array({Value::string(url.toStdString()), Value::string("Deck"),
                         Value::string("7"), Value::string(std::to_string(slides))});
}

// Builds position 0 of a record. The transition information is an empty array here, as it is in
// the record a refresh writes.
Value first(const QString &url, int slides)
{
    return Value::object({{"name", Value::string("slideChange")},
                          {"slideViewerInfo", viewerInfo(url, slides)},
                          {"transitionInfo", Value::array()}});
}

// The number counts slides from 0, while the picture files count from 1: number 4 means
// Slide5.jpg.
Value changeSlide(const QString &url, int slides, int number)
{
    return Value::array({first(url, slides),
                         Value::object({{"name", Value::string("transition")},
                                        {"number", Value::integer(number)},
                                        {"to", Value::string("right")}}),
                         Value::null(), Value::null()});
}

// Coordinates are fractions of the slide's width and height, not pixels, so (0.5, 0.5) is the
// middle at whatever size a pod shows the slide.
Value point(double x, double y)
{
    return Value::object({{"x", Value::number(x)}, {"y", Value::number(y)}});
}

// Builds one stroke as it travels in an action's "info" list.
Value strokeOf(std::vector<Value> points, Value colour)
{
    std::vector<Value::Member> members;
    // An undefined colour leaves the member out altogether. That is a different input from a
    // colour holding the text "undefined", and guestReplayRules sends one stroke of each sort.
    if (!colour.isUndefined())
        members.push_back({"color", colour});
    members.push_back({"obj", Value::array(std::move(points))});
    return Value::object(std::move(members));
}

} // namespace

// Each test gets a new server and a new pod in the host role. Tests that care about order answer
// the requests by hand, the others let the server reply by itself. Guest tests switch the role and
// feed records straight into slideOptionSetting.
class tst_PresentSlideComp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot it is named after, and Qt Test runs that
    // test once for each row.
    void listAnswer_data();
    void listAnswer();
    void picturesAreRequestedOneAfterAnother();
    void laterChoiceDropsPicturesOfTheEarlierOne();
    void sameDeckChosenAgainWhileLoading();
    void recordsOfALoadingDeck();
    void fitting_data();
    void fitting();
    void pagesTapsAndRefresh();
    void guestJoiningLate();
    void strokesTravelAsFractions();
    void guestReplayRules();
    void replayBelongsToTheDeckThatLoads();
    void strokesWaitForTheirPicture();
    void hexadecimalField_data();
    void hexadecimalField();
    void pickerDismissKeepsColour();
    void paletteOpensOnTheColoursRedLevel_data();
    void paletteOpensOnTheColoursRedLevel();
    void failingPicture_data();
    void failingPicture();
    void modelsPassTheTester();
    void guestLooksCloser_data();
    void guestLooksCloser();
    void zoomFollowsTheSlideShown();

private:
    // The role lives in a singleton shared by all pods, so switching it also changes the role
    // under a pod that already exists.
    void host(bool on) { UtilityClass::getInstance()->setIsHost(on); }
    // Serves a deck of `slides` pictures of that size under /name.
    QString serveDeck(const QString &name, int slides, QSize size = {400, 300});
    // An overload of the test slot with the same name. It is not declared as a slot, so Qt Test
    // does not take it for a test.
    QString listAnswer(const QString &url, int slides) const;
    QStringList kinds() const;
    void loadOnHost(int slides);

    std::unique_ptr<SlideHttpServer> server;
    std::unique_ptr<PresentSlideComp> pod;
    // Shared, because PlatformServices is given the same object that the tests advance by hand.
    std::shared_ptr<RecordingTimers> timers;
    // Records written by the fixture's own pod, oldest first. Pods that a test builds locally are
    // not connected to this list.
    QList<Value> written;
};

void tst_PresentSlideComp::init()
{
    // The recording timers are in place before the pod exists, so the replay delay passes when a
    // test advances it and not by the clock.
    timers = std::make_shared<RecordingTimers>();
    PlatformServices::setTimers(timers);
    server = std::make_unique<SlideHttpServer>();
    pod = std::make_unique<PresentSlideComp>();
    // With 4:3 pictures this area shows a slide at 640 x 480, the size the pixel positions in
    // strokesTravelAsFractions are based on.
    pod->setSlideAreaSize(1000, 500);
    written.clear();
    connect(pod.get(), &PresentSlideComp::updatePresenterSharedObject, this,
            [this](const UpdatePresenterSlideObjectEvent &event) {
                written.append(event.sharedObjectdata);
            });
    // Puts the role back as well, since a guest test leaves the singleton switched to guest for
    // whatever runs next.
    host(true);
}

void tst_PresentSlideComp::cleanup()
{
    // The pod goes before the server and the timers it works with, and before the count below,
    // which expects its pictures to have left the store.
    pod.reset();
    server.reset();
    PlatformServices::setTimers(nullptr);
    // The store is shared by the whole process. A pod that kept a picture past its own end would
    // fail the test here, and guests built inside a test are covered too, since they are gone by
    // now.
    QCOMPARE(SlidePictureStore::instance()->count(), 0);
}

QString tst_PresentSlideComp::serveDeck(const QString &name, int slides, QSize size)
{
    // File names count from 1. The hue moves by 40 degrees a slide, so up to nine slides of a deck
    // differ in colour.
    for (int n = 1; n <= slides; ++n)
        server->decks.insert(QStringLiteral("/%1/Slide%2.jpg").arg(name).arg(n),
                             SlideHttpServer::jpeg(size, QColor::fromHsv(n * 40 % 360, 200, 200)));
    return server->base(name);
}

QString tst_PresentSlideComp::listAnswer(const QString &url, int slides) const
{
    // One block of the list answer: id, name, address and slide count, separated by CRLF. Id and
    // name are fixed, so two decks built this way differ in address and count alone.
    return QStringLiteral("7\r\nDeck\r\n%1\r\n%2").arg(url).arg(slides);
}

QStringList tst_PresentSlideComp::kinds() const
{
    QStringList list;
    for (const Value &record : written)
        list.append(kindOf(record));
    return list;
}

void tst_PresentSlideComp::loadOnHost(int slides)
{
    // Replies come by themselves from here on, and the setting stays on for the rest of the
    // calling test.
    server->autoReply = true;
    pod->populatePresentSlides(listAnswer(serveDeck(QStringLiteral("B"), slides), slides));
    pod->dd_slides_changeHandler(0);
    QTRY_VERIFY(!pod->loaderimage());
    // Work the pod put off during loading runs now, so the caller sees a settled pod and a
    // complete list of records.
    timers->runDeferred();
}

void tst_PresentSlideComp::listAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("lastEntry");

    // An empty line separates the blocks, and the last one needs no line end after it.
    QTest::newRow("three blocks") << QStringLiteral(
                                         "1\r\nOne\r\nhttp://s/1\r\n3\r\n\r\n2\r\nTwo\r\nhttp://s/"
                                         "2\r\n4\r\n\r\n3\r\nThree\r\nu3\r\n5")
                                  << QStringList{"One", "Two", "Three"}
                                  << QStringList{"3", "Three", "u3", "5"};
    // Lines after the fourth in a block are ignored; "extra" must neither become a field nor start
    // another entry.
    QTest::newRow("five lines") << QStringLiteral("9\r\nNine\r\nu9\r\n2\r\nextra")
                                << QStringList{"Nine"} << QStringList{"9", "Nine", "u9", "2"};
    // Missing lines leave their fields unset, which is not the same as set to an empty text.
    QTest::newRow("two lines") << QStringLiteral("4\r\nFour") << QStringList{"Four"}
                               << QStringList{"4", "Four", "<absent>", "<absent>"};
}

void tst_PresentSlideComp::listAnswer()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, names);
    QFETCH(QStringList, lastEntry);
    // An older list is put in first, so the row count below also shows that an answer replaces the
    // entries and does not add to them.
    pod->populatePresentSlides(QStringLiteral("old\r\nOld\r\nu\r\n1"));
    pod->populatePresentSlides(answer);
    PresentationList *list = pod->ddSlides();
    QCOMPARE(list->rowCount(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(list->index(i).data(PresentationList::NameRole).toString(), names[i]);
    const PresentationEntry &last = list->entry(list->rowCount() - 1);
    QStringList fields;
    // The fields are optionals. The placeholder makes an absent one visible in the comparison,
    // where an empty string would hide the difference.
    for (const auto *field : {&last.id, &last.name, &last.url, &last.totalSlides})
        fields.append(field->value_or(QStringLiteral("<absent>")));
    QCOMPARE(fields, lastEntry);
}

// The server holds each request until the test answers it, which is what makes the order of the
// downloads observable.
void tst_PresentSlideComp::picturesAreRequestedOneAfterAnother()
{
    const QString base = serveDeck(QStringLiteral("B"), 3);
    pod->populatePresentSlides(listAnswer(base, 3));
    pod->dd_slides_changeHandler(0);
    QVERIFY(pod->loaderimage());
    const QStringList expected{"/B/Slide1.jpg", "/B/Slide2.jpg", "/B/Slide3.jpg"};
    for (int n = 0; n < 3; ++n) {
        // Waits for the request to come in; the exact list is compared after one more round of
        // events, so a request sent too early would show up as an extra path.
        QTRY_COMPARE(server->requests.size(), n + 1);
        // Nothing further goes out while this picture is on its way.
        QCoreApplication::processEvents();
        QCOMPARE(server->paths(), expected.mid(0, n + 1));
        server->answer(expected[n]);
        // The next round may start only when the pod has taken the picture in, because its arrival
        // is what sends the next request.
        QTRY_COMPARE(pod->arrivedCount(), n + 1);
    }
    QVERIFY(!pod->loaderimage());
    QCOMPARE(server->paths(), expected);
}

// The two decks have pictures of different sizes, so the size in the store tells which deck a
// picture came from.
void tst_PresentSlideComp::laterChoiceDropsPicturesOfTheEarlierOne()
{
    serveDeck(QStringLiteral("X"), 2, {40, 30});
    serveDeck(QStringLiteral("Y"), 2, {80, 60});
    pod->populatePresentSlides(listAnswer(server->base("X"), 2) + QStringLiteral("\r\n\r\n") +
                               listAnswer(server->base("Y"), 2));
    pod->dd_slides_changeHandler(0);
    QTRY_COMPARE(server->requests.size(), 1);
    pod->dd_slides_changeHandler(1);
    QTRY_COMPARE(server->requests.size(), 2);
    // The picture of the dropped deck is answered first, while the pod already waits for the new
    // one. The count of 1 below must come from Y, and X must not ask for its second slide.
    server->answer(QStringLiteral("/X/Slide1.jpg"));
    server->answer(QStringLiteral("/Y/Slide1.jpg"));
    QTRY_COMPARE(pod->arrivedCount(), 1);
    QTRY_COMPARE(server->requests.size(), 3);
    server->answer(QStringLiteral("/Y/Slide2.jpg"));
    QTRY_VERIFY(!pod->loaderimage());
    QCOMPARE(pod->arrivedCount(), 2);
    // X/Slide2.jpg is missing from the list: the earlier chain ended when the second choice was
    // made.
    QCOMPARE(server->paths(), QStringList({"/X/Slide1.jpg", "/Y/Slide1.jpg", "/Y/Slide2.jpg"}));
    for (const auto &page : pod->pages()->pages())
        QCOMPARE(SlidePictureStore::instance()->size(page.pictureKey), QSize(80, 60));
}

void tst_PresentSlideComp::sameDeckChosenAgainWhileLoading()
{
    // Slide 1 is 40 x 30 and slide 2 becomes 80 x 60, so a picture taken in twice or in the wrong
    // place shows up in the list of sizes.
    const QString base = serveDeck(QStringLiteral("X"), 2, {40, 30});
    server->decks.insert(QStringLiteral("/X/Slide2.jpg"), SlideHttpServer::jpeg({80, 60}, Qt::red));
    pod->populatePresentSlides(listAnswer(base, 2));
    pod->dd_slides_changeHandler(0);
    QTRY_COMPARE(server->requests.size(), 1);
    pod->dd_slides_changeHandler(0);
    QTRY_COMPARE(server->requests.size(), 2);
    // The first choice's picture arrives too; only the second choice's chain goes on.
    server->answer(0, server->decks.value(QStringLiteral("/X/Slide1.jpg")));
    // Both choices asked for the same path, so the answers go by position in the request list: 0
    // belongs to the first choice, 1 to the second.
    server->answer(1, server->decks.value(QStringLiteral("/X/Slide1.jpg")));
    QTRY_VERIFY(server->requested(QStringLiteral("/X/Slide2.jpg")));
    server->answer(QStringLiteral("/X/Slide2.jpg"));
    QTRY_VERIFY(!pod->loaderimage());
    QList<QSize> sizes;
    for (const auto &page : pod->pages()->pages())
        sizes.append(SlidePictureStore::instance()->size(page.pictureKey));
    QCOMPARE(sizes, QList<QSize>({{40, 30}, {80, 60}}));
    // Slide1 appears twice, once for each choice, but Slide2 once. Two chains running side by side
    // would have asked for it twice.
    QCOMPARE(server->paths(), QStringList({"/X/Slide1.jpg", "/X/Slide1.jpg", "/X/Slide2.jpg"}));
}

void tst_PresentSlideComp::recordsOfALoadingDeck()
{
    loadOnHost(3);
    // The order matters as much as the kinds: "loaded" closes the loading, and the "change" record
    // sits between the slide changes.
    QCOMPARE(kinds(), QStringList({"changeSlide", "changeSlide", "changeSlide", "change",
                                   "changeSlide", "loaded"}));
    const Value &loaded = written.last();
    // The viewer list starts with the address although the list answer started with the id, so
    // this also checks the reordering.
    const Value &info = loaded.at(0).get("slideViewerInfo");
    QCOMPARE(info.size(), std::size_t(4));
    QCOMPARE(QString::fromStdString(info.at(0).toText()), server->base("B"));
    QCOMPARE(QString::fromStdString(info.at(2).toText()), QStringLiteral("7"));
    QCOMPARE(QString::fromStdString(info.at(3).toText()), QStringLiteral("3"));
    // Index 3 is the "change" record. Its transition information is null, where a refresh writes
    // an empty array.
    QVERIFY(written[3].at(0).get("transitionInfo").isNull());
    // The page list and the marked thumbnail come with the end of the loading.
    QCOMPARE(pod->ddPageNo()->rowCount(), 3);
    QCOMPARE(pod->pageNoPrompt(), QStringLiteral("Select Page No"));
    QVERIFY(pod->pageNoEnabled());
    QCOMPARE(pod->pages()->rowCount(), 3);
    QVERIFY(pod->pages()->pages().first().marked);
}

void tst_PresentSlideComp::fitting_data()
{
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QSizeF>("shown");
    // The sizes fit a margin of 20 in each direction: 1000 x 500 leaves 980 x 480, the height
    // limits, and 400 x 300 grows by 1.6 to 640 x 480.
    QTest::newRow("wide area") << QSizeF(1000, 500) << QSizeF(640, 480);
    // Here 480 x 980 is left and the width limits: a factor of 1.2 gives 480 x 360.
    QTest::newRow("tall area") << QSizeF(500, 1000) << QSizeF(480, 360);
}

void tst_PresentSlideComp::fitting()
{
    QFETCH(QSizeF, area);
    QFETCH(QSizeF, shown);
    // Loading happens in another area first, so the size checked below can come only from the
    // later change of the area.
    pod->setSlideAreaSize(300, 300);
    loadOnHost(1);
    const int records = int(written.size());
    pod->setSlideAreaSize(area.width(), area.height());
    QCOMPARE(QSizeF(pod->imgSlideWidth(), pod->imgSlideHeight()), shown);
    // Fitting is a local matter. A record written here would make every resize of the host's
    // window travel to the guests.
    QCOMPARE(written.size(), records);
}

void tst_PresentSlideComp::pagesTapsAndRefresh()
{
    loadOnHost(3);
    written.clear();
    // The page list counts from 0 as well, so entry 2 is the third and last slide, and the same
    // number goes into the record.
    pod->dd_pageNo_changeHandler(2);
    QCOMPARE(pod->currentSlide(), 2);
    QCOMPARE(kinds(), QStringList{"changeSlide"});
    QCOMPARE(written.last().at(1).get("number").toNumber(), 2.0);
    // On the last slide a tap changes nothing and writes nothing.
    pod->slideTapped(10, 10);
    QCOMPARE(pod->currentSlide(), 2);
    QCOMPARE(written.size(), 1);
    pod->pageTapped(0);
    // Away from the last slide a tap moves on by one, from 0 to 1, and the page list follows.
    pod->slideTapped(10, 10);
    QCOMPARE(pod->currentSlide(), 1);
    QCOMPARE(pod->pageNoSelectedIndex(), 1);
    // The mark stays where the loading left it.
    QVERIFY(pod->pages()->pages().first().marked);

    // With this geometry a button moves the strip by 50, and the strip can stand anywhere from 0
    // to 200.
    pod->setStripGeometry(100, 300, 100);
    pod->btnNext_clickHandler();
    pod->btnNext_clickHandler();
    QCOMPARE(pod->stripContentX(), 100.0);
    // The buttons scroll the thumbnails only; the slide shown must not change with them.
    QCOMPARE(pod->currentSlide(), 1);
    pod->btnPrevious_clickHandler();
    QCOMPARE(pod->stripContentX(), 50.0);
    // A flick moved the strip: the buttons step from where it stands, and from the nearer end
    // while it bounces past one.
    pod->setStripContentX(180);
    // 180 - 50 = 130. A position remembered from the last button press would have given 0 instead.
    pod->btnPrevious_clickHandler();
    QCOMPARE(pod->stripContentX(), 130.0);
    pod->setStripContentX(-30);
    // -30 counts as 0 before the step, so the result is 50 and not 20.
    pod->btnNext_clickHandler();
    QCOMPARE(pod->stripContentX(), 50.0);
    pod->setStripContentX(230);
    // 230 counts as 200, and the step from there is cut off at the end of the strip.
    pod->btnNext_clickHandler();
    QCOMPARE(pod->stripContentX(), 200.0);

    written.clear();
    pod->btn_refresh_clickHandler();
    QCOMPARE(kinds(), QStringList{"refresh"});
    QCOMPARE(written.last().at(0).get("transitionInfo").size(), std::size_t(0));
    // A size of 0 is not enough: the value has to be an empty array and not null, which is what
    // the "change" record carries.
    QVERIFY(written.last().at(0).get("transitionInfo").isArray());
    QVERIFY(pod->imgSlide().isEmpty());
    QCOMPARE(pod->ddPageNo()->rowCount(), 0);
    QCOMPARE(pod->pageNoPrompt(), QStringLiteral("N/A"));
    QVERIFY(!pod->pageNoEnabled());
    // The refresh also drops the selection, and the first press of delete below relies on that.
    QCOMPARE(pod->selectedIndex(), -1);

    QSignalSpy deletes(pod.get(), &PresentSlideComp::deletePresentationEvent);
    // With no deck selected there is nothing to delete, so no signal goes out.
    pod->btn_delete_clickHandler();
    QCOMPARE(deletes.count(), 0);
    pod->dd_slides_changeHandler(0);
    pod->btn_delete_clickHandler();
    QCOMPARE(deletes.count(), 1);
    // Delete only asks for the removal through its signal; the pod leaves the entry in its own
    // list.
    QCOMPARE(pod->ddSlides()->rowCount(), 1);
}

void tst_PresentSlideComp::guestJoiningLate()
{
    host(false);
    server->autoReply = false;
    const QString base = serveDeck(QStringLiteral("G"), 6);
    // The guest's first record already points at slide 4, the fifth picture. Pictures still load
    // from the first one on, so four others come before it.
    pod->slideOptionSetting(changeSlide(base, 6, 4));
    QVERIFY(pod->visible());
    for (int n = 1; n <= 5; ++n) {
        QTRY_COMPARE(server->requests.size(), n);
        // The slides before the wanted one must not flash up while they arrive.
        QVERIFY(pod->imgSlide().isEmpty());
        server->answer(QStringLiteral("/G/Slide%1.jpg").arg(n));
        QTRY_COMPARE(pod->arrivedCount(), n);
    }
    QCOMPARE(pod->currentSlide(), 4);
    QVERIFY(!pod->imgSlide().isEmpty());
    // Following records must not write any, or a guest would send the host's changes back.
    QVERIFY(written.isEmpty());

    // "None" removes the picture; the same deck comes back without a download.
    pod->slideOptionSetting(
        Value::array({Value::object({{"name", Value::string("slideChange")},
                                     {"slideViewerInfo", Value::array({Value::string("None")})},
                                     {"transitionInfo", Value::array()}}),
                      Value::null(), Value::null(), Value::null()}));
    QVERIFY(pod->imgSlide().isEmpty());
    // The last picture's request leaves after the fifth arrived and may still be on its way.
    QTRY_VERIFY(server->requested(QStringLiteral("/G/Slide6.jpg")));
    server->answer(QStringLiteral("/G/Slide6.jpg"));
    QTRY_COMPARE(pod->arrivedCount(), 6);
    // Counted once all six pictures are in, so no late request can disturb the comparison at the
    // end.
    const int requests = int(server->requests.size());
    pod->slideOptionSetting(changeSlide(base, 6, 1));
    // Checked without waiting: the pictures were kept, so the slide is there as soon as the record
    // is handled.
    QCOMPARE(pod->currentSlide(), 1);
    QVERIFY(!pod->imgSlide().isEmpty());
    QCOMPARE(server->requests.size(), requests);
}

void tst_PresentSlideComp::strokesTravelAsFractions()
{
    loadOnHost(2);
    // The pixel positions below depend on this size: 320 / 640 and 240 / 480 both give 0.5, and
    // the far corner gives 1.
    QCOMPARE(QSizeF(pod->imgSlideWidth(), pod->imgSlideHeight()), QSizeF(640, 480));
    pod->btnDraw_clickHandler();
    pod->slidePressed(320, 240);
    // The own line is on the layer before the finger lifts.
    QCOMPARE(pod->drawingArea()->rowCount(), 1);
    written.clear();
    // Releasing adds the last point and writes the record, so a press and a release alone make a
    // line of two points.
    pod->slideReleased(640, 480);
    QCOMPARE(kinds(), QStringList{"draw"});
    // A copy, because the list of records grows again before this one is replayed on the guest.
    const Value drawRecord = written.last();
    const Value &obj = drawRecord.at(2).get("info").at(0).get("obj");
    QCOMPARE(obj.size(), std::size_t(2));
    QCOMPARE(obj.at(0).get("x").toNumber(), 0.5);
    QCOMPARE(obj.at(0).get("y").toNumber(), 0.5);
    QCOMPARE(obj.at(1).get("x").toNumber(), 1.0);
    QCOMPARE(obj.at(1).get("y").toNumber(), 1.0);

    pod->btnPoint_clickHandler();
    pod->slideTapped(320, 240);
    const Value pointRecord = written.last();
    QCOMPARE(kindOf(pointRecord), QStringLiteral("point"));
    QCOMPARE(pointRecord.at(3).get("where").get("x").toNumber(), 0.5);
    // The pointer's record repeats the strokes drawn so far, so a guest that sees only this record
    // still gets the line.
    QCOMPARE(pointRecord.at(2).get("info").size(), std::size_t(1));

    // A guest that shows the slide at half the size: half the distances, and a mark in
    // proportion to the slide.
    host(false);
    // The role must be guest before this pod is built. The fixture's pod sits under the same role
    // until it is switched back, so it is left alone in between.
    PresentSlideComp guest;
    guest.setSlideAreaSize(340, 260);
    guest.slideOptionSetting(changeSlide(server->base("B"), 2, 0));
    QTRY_COMPARE(guest.arrivedCount(), 2);
    // The area of 340 x 260 leaves 320 x 240 for the slide, exactly half of the host's 640 x 480.
    QCOMPARE(QSizeF(guest.imgSlideWidth(), guest.imgSlideHeight()), QSizeF(320, 240));
    guest.slideOptionSetting(pointRecord);
    QCOMPARE(guest.drawingArea()->lines().size(), 1);
    // The fractions turn back into pixels of this guest: 0.5 becomes 160 and 120, 1 becomes 320
    // and 240.
    QCOMPARE(guest.drawingArea()->lines().first().points, QList<QPointF>({{160, 120}, {320, 240}}));
    const QVariantList mark = guest.pointerPolygon();
    QCOMPARE(mark.size(), 8);
    // The first corner is the tip and lies on the spot pointed at. The others are offsets from it,
    // here 25 right and 5 down, then 40 right and 30 down.
    QCOMPARE(mark[0].toPointF(), QPointF(160, 120));
    QCOMPARE(mark[1].toPointF(), QPointF(185, 125));
    QCOMPARE(mark[3].toPointF(), QPointF(200, 150));
    // Near the bottom right corner the mark points from the other side, its tip on the spot,
    // every corner of it on the slide.
    Value action = pointRecord.at(2);
    // 0.95 puts the tip at (304, 228). Unturned, the corner 40 to the right would land at 344,
    // outside a slide 320 wide.
    action.set("where", Value::object({{"x", Value(0.95)}, {"y", Value(0.95)}}));
    guest.slideOptionSetting(Value::array({pointRecord.at(0), pointRecord.at(1), action, action}));
    const QVariantList turned = guest.pointerPolygon();
    QCOMPARE(turned[0].toPointF(), QPointF(304, 228));
    for (const QVariant &point : turned) {
        const QPointF p = point.toPointF();
        QVERIFY2(p.x() >= 0 && p.x() <= 320 && p.y() >= 0 && p.y() <= 240,
                 qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
    }
    // Brings the mark back to the middle, so the check after the "draw" has a known position to
    // compare with.
    guest.slideOptionSetting(pointRecord);
    // A later "draw" redraws the strokes and leaves the mark.
    guest.slideOptionSetting(drawRecord);
    QVERIFY(guest.pointerVisible());
    QCOMPARE(guest.pointerPolygon().first().toPointF(), QPointF(160, 120));

    // Showing another slide on the host wipes everything and resets the tools.
    host(true);
    // A colour other than the default has to be chosen first, or the reset below would prove
    // nothing. "ff" is read as 0x0000ff, blue.
    pod->cp()->swatchTapped();
    pod->cp()->callout()->setTi(QStringLiteral("ff"));
    pod->cp()->callout()->tiEnter();
    QCOMPARE(pod->selectedColor(), 0xffu);
    pod->pageTapped(1);
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    QVERIFY(!pod->pointerVisible());
    QCOMPARE(pod->selectedTool(), QString());
    // The pod's colour and the picker's must go back together; otherwise the next stroke would not
    // have the colour the picker shows.
    QCOMPARE(pod->selectedColor(), 0u);
    QCOMPARE(pod->cp()->currentColor(), QColor(Qt::black));
}

void tst_PresentSlideComp::guestReplayRules()
{
    host(false);
    const QString base = serveDeck(QStringLiteral("D"), 3);
    // One stroke has the text "undefined" as its colour, the other has no colour member. Both have
    // to come out black.
    const Value draw = Value::object(
        {{"name", Value::string("draw")},
         {"currentSlide", Value::integer(2)},
         {"info",
          Value::array({strokeOf({point(0, 0), point(0.5, 0.5)}, Value::string("undefined")),
                        strokeOf({point(0.25, 0.25), point(1, 1)}, Value())})}});
    // There is no transition in this record, so the slide to show comes from the action's
    // currentSlide.
    pod->slideOptionSetting(Value::array({first(base, 3), Value::null(), draw, Value::null()}));
    QVERIFY(pod->replayPending());
    for (int n = 1; n <= 3; ++n) {
        QTRY_COMPARE(server->requests.size(), n);
        server->answer(QStringLiteral("/D/Slide%1.jpg").arg(n));
        QTRY_COMPARE(pod->arrivedCount(), n);
        // Slide 2 (0-based) shows as soon as it arrives, and not before.
        QCOMPARE(pod->imgSlide().isEmpty(), n < 3);
    }
    QCOMPARE(pod->currentSlide(), 2);
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    // The strokes don't come with the picture but after a delay. One millisecond short of it
    // nothing may be drawn yet; the next one brings both lines.
    timers->advance(PresentSlideComp::REPLAY_DELAY_MS - 1);
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    timers->advance(1);
    QCOMPARE(pod->drawingArea()->rowCount(), 2);
    for (const auto &line : pod->drawingArea()->lines())
        QCOMPARE(line.color, QColor(Qt::black));
    // The action has no position for a pointer, so replaying it must not show one.
    QVERIFY(!pod->pointerVisible());
    QVERIFY(!pod->replayPending());

    // "clear" wipes without moving the slide.
    pod->slideOptionSetting(Value::array(
        {first(base, 3), Value::null(),
         Value::object({{"name", Value::string("clear")}, {"currentSlide", Value::integer(0)}}),
         Value::null()}));
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    // The stored strokes have to go as well as the drawn ones, or a later redraw could bring them
    // back.
    QVERIFY(pod->drawArray().isEmpty());
    // The "clear" names slide 0, yet the pod stays on 2.
    QCOMPARE(pod->currentSlide(), 2);
    // A record without its viewer information is ignored.
    pod->slideOptionSetting(Value::array({Value::object(), Value::null(), draw, Value::null()}));
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    // A value that isn't a record at all has to be survived; the rest of the test running on is
    // the check.
    pod->slideOptionSetting(Value::undefined());
    // A record naming something other than a web address is not fetched.
    const int requests = int(server->requests.size());
    pod->slideOptionSetting(changeSlide(QStringLiteral("file:///etc"), 3, 0));
    // Gives a request that shouldn't exist the chance to leave before the count is compared.
    QCoreApplication::processEvents();
    QCOMPARE(server->requests.size(), requests);
    // The refused address must not replace the deck the pod already has.
    QCOMPARE(pod->slidePath(), base);
}

void tst_PresentSlideComp::replayBelongsToTheDeckThatLoads()
{
    host(false);
    const QString base = serveDeck(QStringLiteral("D"), 2);
    const QString other = serveDeck(QStringLiteral("E"), 2);
    // A "draw" on slide 0 of the given deck with one diagonal line, enough to leave a row on the
    // layer if it is ever replayed.
    auto drawOn = [](const QString &url) {
        return Value::array(
            {first(url, 2), Value::null(),
             Value::object(
                 {{"name", Value::string("draw")},
                  {"currentSlide", Value::integer(0)},
                  {"info", Value::array({strokeOf({point(0, 0), point(1, 1)}, Value())})}}),
             Value::null()});
    };
    // Answers both pictures of a deck and then lets the replay delay pass, so strokes that were
    // wrongly kept would be on the layer afterwards.
    auto loadAll = [&](const QString &deck) {
        for (int n = 1; n <= 2; ++n) {
            // The same deck may have been asked for before: this loading's request is the last.
            const QString path = QStringLiteral("/%1/Slide%2.jpg").arg(deck).arg(n);
            // Index of the newest request for this path while it is still unanswered, otherwise
            // -1. Deck D is asked for more than once in this test, so the path alone would not
            // tell the requests apart.
            auto waiting = [&] {
                const qsizetype at = server->paths().lastIndexOf(path);
                return at >= 0 && !server->requests[at].answered ? at : qsizetype(-1);
            };
            QTRY_VERIFY(waiting() >= 0);
            server->answer(int(waiting()), server->decks.value(path));
        }
        QTRY_COMPARE(pod->arrivedCount(), 2);
        timers->advance(PresentSlideComp::REPLAY_DELAY_MS);
    };

    // Strokes on a deck whose address is refused: nothing loads, nothing waits.
    pod->slideOptionSetting(drawOn(QStringLiteral("file:///etc/deck")));
    QVERIFY(!pod->replayPending());
    pod->slideOptionSetting(changeSlide(base, 2, 0));
    loadAll(QStringLiteral("D"));
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    QVERIFY(pod->drawArray().isEmpty());

    // Strokes on a deck that another deck replaced before it loaded.
    pod->slideOptionSetting(drawOn(server->base(QStringLiteral("F"))));
    // F is not served. The strokes only need to be waiting, so its pictures don't have to arrive.
    QVERIFY(pod->replayPending());
    pod->slideOptionSetting(changeSlide(other, 2, 0));
    // The waiting strokes go when the new deck's record is handled, not when its pictures arrive.
    QVERIFY(!pod->replayPending());
    loadAll(QStringLiteral("E"));
    QCOMPARE(pod->drawingArea()->rowCount(), 0);

    // A record that wipes the annotations wipes those still waiting too.
    pod->slideOptionSetting(drawOn(base));
    QVERIFY(pod->replayPending());
    pod->slideOptionSetting(Value::array(
        {first(base, 2), Value::null(),
         Value::object({{"name", Value::string("clear")}, {"currentSlide", Value::integer(0)}}),
         Value::null()}));
    QVERIFY(!pod->replayPending());
    // The "clear" ends the wait but not the loading: the deck still comes in completely, and its
    // layer stays empty after the delay.
    loadAll(QStringLiteral("D"));
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
}

void tst_PresentSlideComp::strokesWaitForTheirPicture()
{
    host(false);
    const QString base = serveDeck(QStringLiteral("D"), 3);
    const Value stroke = strokeOf({point(0, 0), point(0.5, 0.5)}, Value::number(0xff0000));
    // The same action fills positions 2 and 3, the shape of a pointer record, so strokes and mark
    // have to wait together.
    auto pointOn = [&](int slide) {
        const Value action = Value::object({{"name", Value::string("point")},
                                            {"currentSlide", Value::integer(slide)},
                                            {"info", Value::array({stroke})},
                                            {"where", point(0.25, 0.5)}});
        return Value::array({first(base, 3), Value::null(), action, action});
    };
    // Waits until the picture has been asked for, since an answer needs a request to belong to.
    auto answer = [&](int n) {
        const QString path = QStringLiteral("/D/Slide%1.jpg").arg(n);
        QTRY_VERIFY(server->paths().contains(path));
        server->answer(path);
    };

    // The slide area has no size yet when the strokes come.
    pod->setSlideAreaSize(0, 0);
    pod->slideOptionSetting(changeSlide(base, 3, 0));
    answer(1);
    QTRY_COMPARE(pod->arrivedCount(), 1);
    QVERIFY(!pod->imgSlide().isEmpty());
    // In an area of 0 x 0 a fraction has no pixel position yet, so the strokes can't be drawn now
    // and must not be lost.
    pod->slideOptionSetting(pointOn(0));
    // 400 x 300 fits 420 x 320 at 400 x 300.
    pod->setSlideAreaSize(420, 320);
    QCOMPARE(pod->imgSlideWidth(), 400.0);
    // No timer is advanced before this: the new size alone brings out the strokes that waited for
    // it.
    QCOMPARE(pod->drawingArea()->rowCount(), 1);
    QCOMPARE(pod->drawingArea()->lines().first().points, (QList<QPointF>{{0, 0}, {200, 150}}));
    QCOMPARE(pod->drawingArea()->lines().first().color, QColor(Qt::red));
    // 0.25 of 400 is 100 and 0.5 of 300 is 150. The position is an optional, so having no pointer
    // differs from pointing at (0, 0).
    QCOMPARE(pod->pointerPixels(), std::optional<QPointF>(QPointF(100, 150)));

    // Strokes for a slide whose picture is still on its way: not over the slide shown now, but
    // on their own slide once it arrives.
    pod->slideOptionSetting(pointOn(2));
    // The strokes of the slide still shown are gone too, because the record replaces them with
    // those of slide 2.
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    QVERIFY(!pod->pointerVisible());
    const QString shownBefore = pod->imgSlide();
    answer(2);
    QTRY_COMPARE(pod->arrivedCount(), 2);
    // The second picture is not the one waited for, so neither the slide nor the layer may change
    // yet.
    QCOMPARE(pod->imgSlide(), shownBefore);
    QCOMPARE(pod->drawingArea()->rowCount(), 0);
    answer(3);
    QTRY_COMPARE(pod->arrivedCount(), 3);
    QVERIFY(pod->imgSlide() != shownBefore);
    QCOMPARE(pod->drawingArea()->rowCount(), 1);
    QCOMPARE(pod->drawingArea()->lines().first().points.last(), QPointF(200, 150));
    QVERIFY(pod->pointerVisible());

    // Once drawn, a new size of the area leaves the lines where they are.
    pod->setSlideAreaSize(820, 620);
    // The slide would now fit at 800 x 600, where the same end point, drawn afresh, would lie at
    // (400, 300).
    QCOMPARE(pod->drawingArea()->lines().first().points.last(), QPointF(200, 150));
}

void tst_PresentSlideComp::hexadecimalField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("preview");
    QTest::newRow("lower case") << QStringLiteral("ff0000") << QColor(Qt::red);
    QTest::newRow("upper case") << QStringLiteral("FF0000") << QColor(Qt::red);
    QTest::newRow("not a number") << QStringLiteral("zz") << QColor(Qt::black);
    QTest::newRow("empty") << QString() << QColor(Qt::black);
    // The text is read as one hexadecimal number without padding or doubling, so "33" is 0x000033,
    // a dark blue.
    QTest::newRow("short") << QStringLiteral("33") << QColor(0, 0, 0x33);
}

void tst_PresentSlideComp::hexadecimalField()
{
    QFETCH(QString, text);
    QFETCH(QColor, preview);
    loadOnHost(1);
    ColorPicker *picker = pod->cp();
    QSignalSpy changes(picker, &ColorPicker::change);
    picker->swatchTapped();
    QVERIFY(picker->callout()->opened());
    // Another text goes in first, so the empty row is a real change too, and the preview can't
    // just be the one from opening.
    picker->callout()->setTi(QStringLiteral("123456"));
    picker->callout()->setTi(text);
    QCOMPARE(picker->callout()->previewColor(), preview);
    picker->callout()->tiEnter();
    // Enter reports exactly one change in each row, also where the text is no number and the
    // result is black.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(picker->currentColor(), preview);
    pod->btnDraw_clickHandler();
    pod->slidePressed(1, 1);
    pod->slideReleased(2, 2);
    // The mask takes the alpha bits off: red is 0xffff0000 in Qt and travels as 0xff0000.
    QCOMPARE(written.last().at(2).get("info").at(0).get("color").toNumber(),
             double(preview.rgb() & 0xffffff));
}

void tst_PresentSlideComp::pickerDismissKeepsColour()
{
    ColorPicker picker;
    QSignalSpy changes(&picker, &ColorPicker::change);
    picker.swatchTapped();
    // The 216 swatches stand in six groups of 36 by red level. The last group starts at 216 - 36 =
    // 180, where green and blue are 0: pure red.
    const int red = int(picker.callout()->dataGroup()->rowCount()) - 36;
    picker.callout()->swatchHovered(red);
    QCOMPARE(picker.callout()->ti(), QStringLiteral("ff0000"));
    picker.callout()->swatchHovered(1);
    // Swatch 1 is 0x000033. The field shows it without leading zeros, the short form the field
    // also accepts as input.
    QCOMPARE(picker.callout()->ti(), QStringLiteral("33"));
    picker.callout()->dismiss();
    // Hovering changes the field but not the picker's colour, so closing without a choice must
    // report nothing.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(picker.currentColor(), QColor(Qt::black));
    picker.swatchTapped();
    picker.callout()->swatchTapped(red);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(picker.currentColor(), QColor(Qt::red));
    QCOMPARE(picker.callout()->dataGroup()->rowCount(), 216);
    QCOMPARE(picker.callout()->outerDocument(), &picker);
}

void tst_PresentSlideComp::paletteOpensOnTheColoursRedLevel_data()
{
    QTest::addColumn<quint32>("shown");
    QTest::addColumn<int>("level");
    QTest::newRow("black") << quint32(0x000000) << 0;
    // The levels are 0x33 = 51 apart, so half a step is 25.5: 0x19 = 25 rounds down to level 0,
    // and 0x1a = 26 rounds up to level 1.
    QTest::newRow("just below half a step") << quint32(0x190000) << 0;
    QTest::newRow("half a step up") << quint32(0x1a0000) << 1;
    // 0xcc = 204 = 4 x 51. Blue is full here to show that red alone decides the level.
    QTest::newRow("web-safe red cc") << quint32(0xcc00ff) << 4;
    QTest::newRow("full red") << quint32(0xff0000) << 5;
}

void tst_PresentSlideComp::paletteOpensOnTheColoursRedLevel()
{
    QFETCH(quint32, shown);
    QFETCH(int, level);
    ColorPicker picker;
    picker.setCurrentColor(shown);
    // Starts on a level other than the expected one, so the result has to come from opening the
    // picker.
    picker.callout()->setRedLevel(level == 0 ? 5 : 0);
    picker.swatchTapped();
    QCOMPARE(picker.callout()->redLevel(), level);
    // The level's page of the grid is the 36 swatches of that red, green and blue varying.
    ColorPalette *palette = picker.callout()->dataGroup();
    QSet<quint32> page;
    for (int i = 0; i < 36; ++i) {
        const quint32 colour = palette->value(level * 36 + i);
        // Level 4, for example, covers swatches 144 to 179, all with red 0xcc. The shift keeps
        // every bit above green, so an alpha value in the entry would fail here too.
        QCOMPARE(colour >> 16, quint32(level * 0x33));
        page.insert(colour);
    }
    // A set drops duplicates, so 36 means that no swatch of the group repeats.
    QCOMPARE(page.size(), 36);
    // Levels outside 0 to 5 are pulled to the nearer end.
    picker.callout()->setRedLevel(9);
    QCOMPARE(picker.callout()->redLevel(), 5);
    picker.callout()->setRedLevel(-1);
    QCOMPARE(picker.callout()->redLevel(), 0);
}

void tst_PresentSlideComp::failingPicture_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("not found") << QByteArray("gone") << 404;
    // The server reports success here, so the failure can only be found when the picture is
    // decoded. Both rows must end the same way.
    QTest::newRow("not a picture") << QByteArray("this is no jpeg") << 200;
}

void tst_PresentSlideComp::failingPicture()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const QString base = serveDeck(QStringLiteral("F"), 3);
    pod->populatePresentSlides(listAnswer(base, 3));
    pod->dd_slides_changeHandler(0);
    QTRY_COMPARE(server->requests.size(), 1);
    server->answer(QStringLiteral("/F/Slide1.jpg"));
    QTRY_COMPARE(server->requests.size(), 2);
    QVERIFY(pod->loaderimage());
    // The second picture is the one that fails, so the test sees what happens to a picture already
    // in and to the one not yet asked for.
    server->answer(1, body, status);
    QTRY_VERIFY(!pod->loaderimage());
    QCOMPARE(pod->loadMessage(), QString::fromLatin1(PresentSlideComp::LOAD_FAILED_MESSAGE));
    // What arrived before the failure stays usable: one picture, one thumbnail, and the slide
    // still showing.
    QCOMPARE(pod->arrivedCount(), 1);
    QVERIFY(!pod->imgSlide().isEmpty());
    QCOMPARE(pod->pages()->rowCount(), 1);
    QCoreApplication::processEvents();
    // After a failure the chain stops, so the third picture is not requested even after another
    // round of events.
    QCOMPARE(server->requests.size(), 2);
    // Choosing the deck again starts afresh and clears the message.
    server->autoReply = true;
    server->decks.insert(QStringLiteral("/F/Slide2.jpg"), server->decks.value("/F/Slide1.jpg"));
    pod->dd_slides_changeHandler(0);
    // Checked before any events run, so the message goes with the choice itself and not with the
    // first new picture.
    QVERIFY(pod->loadMessage().isEmpty());
    QTRY_COMPARE(pod->arrivedCount(), 3);
}

void tst_PresentSlideComp::modelsPassTheTester()
{
    // The testers are attached while the models are empty, so they follow the rows that loading,
    // drawing and refreshing add and remove, and they fail the test when a model breaks its own
    // signals.
    QAbstractItemModelTester presentations(pod->ddSlides());
    QAbstractItemModelTester pageNumbers(pod->ddPageNo());
    QAbstractItemModelTester thumbnails(pod->pages());
    QAbstractItemModelTester lines(pod->drawingArea());
    QAbstractItemModelTester palette(pod->cp()->callout()->dataGroup());
    loadOnHost(3);
    pod->btnDraw_clickHandler();
    pod->slidePressed(1, 1);
    pod->slideMoved(5, 5);
    pod->slideReleased(9, 9);
    pod->setStripGeometry(100, 300, 80);
    pod->btn_refresh_clickHandler();
    QCOMPARE(pod->pages()->rowCount(), 0);
}

void tst_PresentSlideComp::guestLooksCloser_data()
{
    // Area 400 x 300, the picture fitted 400 x 200 and centred (at 0, 50).
    QTest::addColumn<QList<QVariantList>>("steps");
    QTest::addColumn<qreal>("scale");
    // The place is the picture's top left corner in the area. A pinch by f at point p moves it
    // from c to p - (p - c) * f, and then the limits of the area apply.
    QTest::addColumn<QPointF>("place");

    using Steps = QList<QVariantList>;
    // The height left over is 300 - 200 = 100, half of it above the picture, hence y = 50.
    QTest::newRow("fitted") << Steps{} << 1.0 << QPointF(0, 50);
    // The middle stays under the fingers: twice the size, still centred.
    QTest::newRow("pinch in the middle")
        << Steps{{"pinch", 2.0, 200.0, 150.0}} << 2.0 << QPointF(-200, -50);
    // The left edge stays where it was, since the fingers were over it.
    QTest::newRow("pinch at the left edge")
        << Steps{{"pinch", 2.0, 0.0, 150.0}} << 2.0 << QPointF(0, -50);
    QTest::newRow("never smaller than fitted")
        << Steps{{"pinch", 0.5, 200.0, 150.0}} << 1.0 << QPointF(0, 50);
    // 3 x 3 would be 9, but 4 is the limit. The place follows the limited scale: 200 - 200 * 4 =
    // -600 and 150 - 100 * 4 = -250.
    QTest::newRow("at most four times")
        << Steps{{"pinch", 3.0, 200.0, 150.0}, {"pinch", 3.0, 200.0, 150.0}} << 4.0
        << QPointF(-600, -250);
    // A drag stops where an edge of the picture would come inside the area.
    QTest::newRow("drag to the edge")
        << Steps{{"pinch", 2.0, 200.0, 150.0}, {"pan", 500.0, 500.0}} << 2.0 << QPointF(0, 0);
    // At twice the size the picture is 800 x 400, so x may go down to 400 - 800 = -400 and y down
    // to 300 - 400 = -100.
    QTest::newRow("drag the other way")
        << Steps{{"pinch", 2.0, 200.0, 150.0}, {"pan", -900.0, -900.0}} << 2.0
        << QPointF(-400, -100);
    // A fitted picture does not move.
    QTest::newRow("drag while fitted") << Steps{{"pan", 50.0, 50.0}} << 1.0 << QPointF(0, 50);
    // A double tap on a fitted picture acts like a pinch to 2 at the spot tapped, so the left edge
    // stays in place here.
    QTest::newRow("double tap in") << Steps{{"toggle", 0.0, 150.0}} << 2.0 << QPointF(0, -50);
    // The second double tap goes back to the fitted place wherever it lands.
    QTest::newRow("double tap back")
        << Steps{{"toggle", 0.0, 150.0}, {"toggle", 10.0, 10.0}} << 1.0 << QPointF(0, 50);
}

void tst_PresentSlideComp::guestLooksCloser()
{
    QFETCH(QList<QVariantList>, steps);
    QFETCH(qreal, scale);
    QFETCH(QPointF, place);
    SlideZoom zoom;
    // Without this the gestures would have no effect, as the host's pod in
    // zoomFollowsTheSlideShown shows.
    zoom.setEnabled(true);
    zoom.setArea(400, 300);
    zoom.setPicture(QSizeF(400, 200));
    for (const QVariantList &step : steps) {
        const QString what = step.at(0).toString();
        if (what == QLatin1String("pinch"))
            zoom.pinch(step.at(1).toReal(), step.at(2).toReal(), step.at(3).toReal());
        else if (what == QLatin1String("pan"))
            zoom.pan(step.at(1).toReal(), step.at(2).toReal());
        else
            zoom.toggle(step.at(1).toReal(), step.at(2).toReal());
    }
    QCOMPARE(zoom.scale(), scale);
    QCOMPARE(QPointF(zoom.x(), zoom.y()), place);
    // The shown width follows from the fitted width of 400, so a scale of 2 gives 800.
    QCOMPARE(zoom.shownWidth(), 400 * scale);
    QCOMPARE(zoom.zoomed(), scale > 1);
}

// Only a guest looks closer, and every slide shown starts fitted.
void tst_PresentSlideComp::zoomFollowsTheSlideShown()
{
    server->autoReply = true;
    host(true);
    PresentSlideComp hostPod;
    QVERIFY(!hostPod.slideZoom()->enabled());
    hostPod.slideZoom()->setArea(340, 260);
    // The host's gesture is ignored, so its scale stays at 1.
    hostPod.slideZoom()->pinch(2, 100, 100);
    QCOMPARE(hostPod.slideZoom()->scale(), 1.0);

    host(false);
    PresentSlideComp guest;
    QVERIFY(guest.slideZoom()->enabled());
    guest.setSlideAreaSize(340, 260);
    // The zoom has an area of its own, apart from the pod's slide area, and needs the same size
    // set here for the two to agree.
    guest.slideZoom()->setArea(340, 260);
    guest.slideOptionSetting(changeSlide(serveDeck("Z", 2), 2, 0));
    QTRY_COMPARE(guest.arrivedCount(), 2);
    // At scale 1 the zoom has to show the picture at the width the pod fitted, so the pod has
    // passed its size on.
    QCOMPARE(guest.slideZoom()->shownWidth(), guest.imgSlideWidth());
    guest.slideZoom()->pinch(2, 170, 130);
    QCOMPARE(guest.slideZoom()->scale(), 2.0);
    // Another slide of the same deck, already loaded: the reset to 1 has to come from the change
    // of slide, not from a new deck.
    guest.slideOptionSetting(changeSlide(server->base("Z"), 2, 1));
    QTRY_COMPARE(guest.currentSlide(), 1);
    QCOMPARE(guest.slideZoom()->scale(), 1.0);
    QCOMPARE(guest.slideZoom()->shownWidth(), guest.imgSlideWidth());
}

QTEST_MAIN(tst_PresentSlideComp)
#include "tst_PresentSlideComp.moc"
