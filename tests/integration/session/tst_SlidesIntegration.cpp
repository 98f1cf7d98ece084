// Slides between real clients: a host presents a seeded deck of meeting-service, changes pages,
// draws and points; a guest present from the start and one joining late end on what the host
// shows. A picture the service cannot serve whole stops the host's loading with a message.
#include "HeadlessMeeting.h"

#include <QDir>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Upper limit in milliseconds for one wait on a client's state. The waits below test their
// condition again on the state they get back, so a timeout fails there.
constexpr int EVENT_MS = 30000;
const QString HOST_USER = QStringLiteral("slidehost");
const QString HOST_PASSWORD = QStringLiteral("pw-slides-7");
const QString GUEST_CODE = QStringLiteral("58213");

// A key that is missing on the way gives an empty object, so the conditions below can be asked of
// a state that has no slides yet.
QJsonObject slidesOf(const QJsonObject &state)
{
    return state.value(QStringLiteral("shown"))
        .toObject()
        .value(QStringLiteral("slides"))
        .toObject();
}

// What must be alike on every client: the deck, the slide and the annotations.
QJsonObject seen(const QJsonObject &state)
{
    const QJsonObject pod = slidesOf(state);
    QJsonObject out;
    // Progress fields such as "loading" and "arrived" are left out, so the comparison says nothing
    // about how far a client's own loading has come.
    for (const char *key : {"deck", "slide", "shown", "strokes", "pointer"})
        out.insert(QLatin1String(key), pod.value(QLatin1String(key)));
    return out;
}

} // namespace

// The order of Qt Test's slots matters here: initTestCase() starts the service on the seeded data,
// cleanup() ends the clients after the test, and cleanupTestCase() stops the service last.
class tst_SlidesIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void guestsFollowTheHost();

private:
    // Holds the service's files, which the test also changes directly. It goes with the test
    // object, after cleanupTestCase() has called stop().
    QTemporaryDir data;
};

void tst_SlidesIntegration::initTestCase()
{
    QVERIFY(data.isValid());
    // The account and the guest code given to the seed are the ones join() signs in with later, so
    // both places must use the same constants.
    QVERIFY2(start(data.path(), {QStringLiteral("--seed-demo"), QStringLiteral("--demo-host-user"),
                                 HOST_USER, QStringLiteral("--demo-host-password"), HOST_PASSWORD,
                                 QStringLiteral("--demo-guest-code"), GUEST_CODE}),
             qPrintable(errorText));
}

void tst_SlidesIntegration::cleanupTestCase()
{
    stop();
}

void tst_SlidesIntegration::cleanup()
{
    endClients();
}

void tst_SlidesIntegration::guestsFollowTheHost()
{
    HeadlessClient *host = join(QStringLiteral("host"), true, HOST_USER, HOST_PASSWORD);
    QVERIFY(host);
    const QJsonArray decks =
        slidesOf(host->stateWhere(
                     [](const QJsonObject &s) {
                         return slidesOf(s).value(QStringLiteral("decks")).toArray().size() == 3;
                     },
                     EVENT_MS))
            .value(QStringLiteral("decks"))
            .toArray();
    QCOMPARE(decks.size(), 3);
    const QJsonObject review = decks[0].toObject();
    QCOMPARE(review.value(QStringLiteral("name")).toString(), QStringLiteral("Quarterly Review"));
    const int reviewSlides = review.value(QStringLiteral("slides")).toInt();
    // The test ends on slide 4, by page 3 and one step on. With five slides that number exists
    // whether counting starts at 0 or at 1.
    QVERIFY(reviewSlides >= 5);

    // Gus joins before a deck is chosen, so he has to follow each change as it happens.
    HeadlessClient *gus = join(QStringLiteral("gus"), false, QStringLiteral("Gus"), GUEST_CODE);
    QVERIFY(gus);

    host->send(QStringLiteral("tap btn_presentSlide"));
    host->send(QStringLiteral("slides area 1000 500"));
    host->send(QStringLiteral("slides choose 0"));
    // Both halves are needed: "loading" is also false before a deck is chosen, but "arrived" then
    // does not match. For a deck of five slides only false together with 5 passes.
    const auto loaded = [reviewSlides](const QJsonObject &s) {
        const QJsonObject pod = slidesOf(s);
        return !pod.value(QStringLiteral("loading")).toBool() &&
               pod.value(QStringLiteral("arrived")).toInt() == reviewSlides;
    };
    QVERIFY(loaded(host->stateWhere(loaded, EVENT_MS)));
    QVERIFY(loaded(gus->stateWhere(loaded, EVENT_MS)));

    host->send(QStringLiteral("slides page 3"));
    // A tap with no tool chosen goes on to the next slide.
    host->send(QStringLiteral("slides tap 0.5 0.5"));
    // From here a tool is chosen. The later tap therefore sets the pointer and turns no page,
    // which is why the slide is still 4 at the end.
    host->send(QStringLiteral("slides tool draw"));
    host->send(QStringLiteral("slides colour ff0000"));
    // Each pair of numbers is one point, so this stroke has three and the next has two.
    host->send(QStringLiteral("slides draw 0.125 0.25 0.375 0.5 0.5 0.75"));
    host->send(QStringLiteral("slides draw 0.75 0.125 0.875 0.625"));
    host->send(QStringLiteral("slides tool point"));
    host->send(QStringLiteral("slides tap 0.25 0.75"));
    // The pointer comes from the last command sent, so the state that shows it is also expected to
    // hold the page and both strokes.
    const QJsonObject hostSees = seen(host->stateWhere(
        [](const QJsonObject &s) { return !slidesOf(s).value(QStringLiteral("pointer")).isNull(); },
        EVENT_MS));
    QCOMPARE(hostSees.value(QStringLiteral("slide")).toInt(), 4);
    QCOMPARE(hostSees.value(QStringLiteral("deck")).toString(),
             review.value(QStringLiteral("url")).toString());
    const QJsonArray strokes = hostSees.value(QStringLiteral("strokes")).toArray();
    QCOMPARE(strokes.size(), 2);
    QCOMPARE(strokes[0].toObject().value(QStringLiteral("color")).toInteger(), 0xff0000);
    QCOMPARE(strokes[0].toObject().value(QStringLiteral("points")).toArray().size(), 3);
    const QJsonArray pointer = hostSees.value(QStringLiteral("pointer")).toArray();
    QCOMPARE(pointer.size(), 2);
    QVERIFY(qAbs(pointer[0].toDouble() - 0.25) < 1e-9);
    QVERIFY(qAbs(pointer[1].toDouble() - 0.75) < 1e-9);

    // Compares with the host's state as it was taken above. The host must send nothing more until
    // both guests have been compared with it.
    const auto sameAsHost = [&hostSees](const QJsonObject &s) { return seen(s) == hostSees; };
    QCOMPARE(seen(gus->stateWhere(sameAsHost, EVENT_MS)), hostSees);

    // The late guest loads the deck and then draws what the record holds.
    HeadlessClient *gwen = join(QStringLiteral("gwen"), false, QStringLiteral("Gwen"), GUEST_CODE);
    QVERIFY(gwen);
    QCOMPARE(seen(gwen->stateWhere(sameAsHost, EVENT_MS)), hostSees);

    // A picture that is no picture: the loading stops at it and the host is told.
    const QJsonObject offsite = decks[2].toObject();
    // Takes what follows the last slash, so "a/b/c" gives "c". A closing slash would give an empty
    // id, and the path below would then miss the deck's own folder.
    const QString id =
        offsite.value(QStringLiteral("url")).toString().section(QLatin1Char('/'), -1);
    QVERIFY(!id.isEmpty());
    QFile broken(QDir(data.filePath(QStringLiteral("service/slides/") + id))
                     .filePath(QStringLiteral("Slide2.jpg")));
    // The picture must already be there; otherwise the test would create a file that the deck may
    // not use.
    QVERIFY2(broken.exists(), qPrintable(broken.fileName()));
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("this is not a picture");
    // Closing writes the bytes out before the host asks for the deck.
    broken.close();
    host->send(QStringLiteral("slides choose 2"));
    const QJsonObject stopped = slidesOf(host->stateWhere(
        [](const QJsonObject &s) {
            return !slidesOf(s).value(QStringLiteral("message")).toString().isEmpty();
        },
        EVENT_MS));
    QCOMPARE(stopped.value(QStringLiteral("message")).toString(),
             QStringLiteral("The presentation could not be loaded completely."));
    QVERIFY(!stopped.value(QStringLiteral("loading")).toBool());
    // The first picture arrived and the second is the broken one, so the count stays at 1 and
    // later pictures are not fetched past it.
    QCOMPARE(stopped.value(QStringLiteral("arrived")).toInt(), 1);
    QVERIFY(stopped.value(QStringLiteral("shown")).toBool());
}

QTEST_MAIN(tst_SlidesIntegration)
#include "tst_SlidesIntegration.moc"
