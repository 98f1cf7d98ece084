// What a slide presentation costs and how quickly guests follow it. Prints figures; asserts
// nothing.
//   memory   resident memory of a client process before and after a deck of 50 pictures of
//            1024 x 768 has loaded, as host and as guest (each in a fresh process of its own)
//   latency  time from the host's page change to the guest's slide record being shown, with
//            the deck already loaded on both, through the local meeting service on loopback
//            (two conference-headless clients): median and p95 over 50 changes
#include "HeadlessClient.h"
#include "MeetingServiceProcess.h"
#include "SlideHttpServer.h"

#include "Views/components/PresentSlideComp.h"
#include "model/vocs/UtilityClass.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Used for the pictures, the announced deck size and the test for a complete load, which therefore
// agree.
constexpr int DECK_SLIDES = 50;
constexpr QSize PICTURE_SIZE(1024, 768);
constexpr int PAGE_CHANGES = 50;

// Resident and peak resident memory of this process, in KiB.
std::pair<long, long> residentKiB()
{
    // Linux only. If the file cannot be read, or a line is missing, the value stays at -1.
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = -1;
    long peak = -1;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, peak};
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   12345 kB" becomes three words, with the number second.
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() >= 2 && words[0] == "VmRSS:")
            rss = words[1].toLong();
        if (words.size() >= 2 && words[0] == "VmHWM:")
            peak = words[1].toLong();
    }
    return {rss, peak};
}

// A picture that compresses about as a real slide does: text-like stripes over a gradient.
QByteArray slidePicture(int n)
{
    QImage image(PICTURE_SIZE, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, PICTURE_SIZE.height());
    // The hue moves 37 degrees per slide: slide 1 has 37, slide 10 has 370 % 360 = 10. As 37 and
    // 360 share no factor, the 50 slides all differ in colour.
    gradient.setColorAt(0, QColor::fromHsv(n * 37 % 360, 120, 240));
    gradient.setColorAt(1, Qt::white);
    // Covers the whole image, whose memory is not initialised by the constructor.
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(28);
    painter.setFont(font);
    // The last of the 16 lines sits at 120 + 15 * 38 = 690, still inside the height of 768.
    for (int line = 0; line < 16; ++line)
        painter.drawText(60, 120 + line * 38,
                         QStringLiteral("Slide %1, line %2: figures and notes").arg(n).arg(line));
    // Painting has to be finished before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// One role in this process: loads the deck and prints "before after peak" in KiB.
int memoryRole(bool host)
{
    // The pictures are served from this same process, and their compressed bytes are made before
    // the first reading. They are in both the before and the after figure, so the difference shows
    // what loading adds.
    SlideHttpServer server;
    server.autoReply = true;
    for (int n = 1; n <= DECK_SLIDES; ++n)
        server.decks.insert(QStringLiteral("/deck/Slide%1.jpg").arg(n), slidePicture(n));
    UtilityClass::getInstance()->setIsHost(host);
    PresentSlideComp pod;
    // A phone's slide area, portrait.
    pod.setSlideAreaSize(360, 420);
    pod.setStripGeometry(360, 360, 80);
    // Read when the empty view is ready, so its own cost is not counted as the deck's.
    const long before = residentKiB().first;
    const QString base = server.base(QStringLiteral("deck"));
    if (host) {
        // The host gets a deck list as text, one field per line: the count, the name, the base
        // address and the number of slides. Choosing entry 0 then starts the deck.
        pod.populatePresentSlides(
            QStringLiteral("1\r\nDeck\r\n%1\r\n%2").arg(base).arg(DECK_SLIDES));
        pod.dd_slides_changeHandler(0);
    } else {
        using rtmp::amf::Value;
        // The guest is handed the same deck as the option record a host's choice produces,
        // starting at slide number 0.
        pod.slideOptionSetting(Value::array(
            {Value::object(
                 {{"name", Value::string("slideChange")},
                  {"slideViewerInfo",
                   Value::array({Value::string(base.toStdString()), Value::string("Deck"),
                                 Value::string("1"), Value::string(std::to_string(DECK_SLIDES))})},
                  {"transitionInfo", Value::array()}}),
             Value::object({{"name", Value::string("transition")},
                            {"number", Value::integer(0)},
                            {"to", Value::string("right")}}),
             Value::null(), Value::null()}));
    }
    // Shorter than the 180 seconds that memory() waits, so a stalled load is still reported by
    // this process itself.
    QDeadlineTimer deadline(120000);
    while (pod.arrivedCount() < DECK_SLIDES && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Thumbnails and the deferred records settle on the next turns.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    const auto [after, peak] = residentKiB();
    // memory() expects exactly these four words; a change of the format has to be made in both
    // places.
    std::printf("%ld %ld %ld %d\n", before, after, peak, pod.arrivedCount());
    return pod.arrivedCount() == DECK_SLIDES ? 0 : 1;
}

// Starts this program again for each role, so that neither figure contains memory left over from
// the other role or from this process.
void memory(const QString &self)
{
    std::printf("memory: deck of %d pictures of %dx%d\n", DECK_SLIDES, PICTURE_SIZE.width(),
                PICTURE_SIZE.height());
    for (const char *role : {"host", "guest"}) {
        QProcess child;
        // Error output goes straight through, which keeps it out of the captured line of figures.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(self, {QStringLiteral("memory-role"), QLatin1String(role)});
        child.waitForFinished(180000);
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
        // Also catches a child that did not start: empty output splits into a single word.
        if (words.size() != 4 || child.exitCode() != 0) {
            std::printf("  %-5s  did not load the deck\n", role);
            continue;
        }
        const long before = words[0].toLong();
        const long after = words[1].toLong();
        const long peak = words[2].toLong();
        // The readings are in KiB, so 51200 print as 50.0 MiB.
        std::printf("  %-5s  resident %6.1f MiB before, %6.1f MiB loaded (+%.1f), peak %6.1f MiB\n",
                    role, before / 1024.0, after / 1024.0, (after - before) / 1024.0,
                    peak / 1024.0);
    }
}

// A missing level gives an empty object, so this can be asked of a state from before the deck list
// has come.
QJsonObject slidesOf(const QJsonObject &state)
{
    return state.value(QStringLiteral("shown"))
        .toObject()
        .value(QStringLiteral("slides"))
        .toObject();
}

void latency()
{
    // Declared first, so the directory outlives the service and both clients, which use files in
    // it.
    QTemporaryDir data;
    MeetingServiceProcess service;
    const QString user = QStringLiteral("benchhost");
    const QString password = QStringLiteral("pw-bench-5");
    const QString code = QStringLiteral("73519");
    if (!service.start(data.filePath(QStringLiteral("service")),
                       {QStringLiteral("--seed-demo"), QStringLiteral("--demo-host-user"), user,
                        QStringLiteral("--demo-host-password"), password,
                        QStringLiteral("--demo-guest-code"), code})) {
        std::printf("latency: %s\n", qPrintable(service.errorText));
        return;
    }
    const QString settingsFile = data.filePath(QStringLiteral("client.ini"));
    QFile settings(settingsFile);
    settings.open(QIODevice::WriteOnly | QIODevice::Text);
    settings.write(QStringLiteral("[service]\nbaseUrlMain=%1\nbaseUrlStage1=%1\n")
                       .arg(service.baseUrl())
                       .toUtf8());
    // The clients read this file when they start, so it has to be written out first.
    settings.close();

    HeadlessClient host(QStringLiteral("host"));
    HeadlessClient guest(QStringLiteral("guest"));
    QString error;
    if (!host.start(settingsFile, &error) || !guest.start(settingsFile, &error)) {
        std::printf("latency: %s\n", qPrintable(error));
        return;
    }
    host.send(QStringLiteral("host ") + user + QLatin1Char(' ') + password);
    guest.send(QStringLiteral("guest Bench ") + code);
    // Waits for the host to know its decks and, below, for the guest to have its attendee list;
    // only then are both in the meeting and a choice of deck can reach the guest.
    const QJsonArray decks =
        slidesOf(host.stateWhere(
                     [](const QJsonObject &s) {
                         return !slidesOf(s).value(QStringLiteral("decks")).toArray().isEmpty();
                     },
                     60000))
            .value(QStringLiteral("decks"))
            .toArray();
    if (decks.isEmpty() ||
        guest.notification(QStringLiteral("populateAttendeesList"), 60000).isEmpty()) {
        std::printf("latency: the clients did not join\n");
        return;
    }
    const int slides = decks[0].toObject().value(QStringLiteral("slides")).toInt();
    host.send(QStringLiteral("slides area 1000 500"));
    host.send(QStringLiteral("slides choose 0"));
    // Serves as the condition to wait for and again as the test of what came back, since the wait
    // can also end by its time limit. An empty state has arrived = 0 and so does not pass for a
    // deck with slides.
    const auto loaded = [slides](const QJsonObject &s) {
        const QJsonObject pod = slidesOf(s);
        return !pod.value(QStringLiteral("loading")).toBool() &&
               pod.value(QStringLiteral("arrived")).toInt() == slides;
    };
    // Both sides must hold every picture before timing starts, or a download would be measured
    // along with the page change.
    if (!loaded(host.stateWhere(loaded, 60000)) || !loaded(guest.stateWhere(loaded, 60000))) {
        std::printf("latency: the deck did not load\n");
        return;
    }

    std::vector<double> ms;
    int page = 0;
    for (int i = 0; i < PAGE_CHANGES; ++i) {
        // Steps of 1, 2 and 3 in turn, wrapping at the end: from 0 to 1, 3, 6, 7 and so on. With
        // more than three slides the new page differs from the current one, so each change is a
        // real one.
        page = (page + 1 + i % 3) % slides;
        QElapsedTimer clock;
        // Started before the command is written, so the time covers the host client, the service
        // and the guest client.
        clock.start();
        host.send(QStringLiteral("slides page %1").arg(page));
        const QJsonObject line = guest.notificationWhere(
            QStringLiteral("slidePresenterOptionsChange"),
            [page](const QJsonValue &body) {
                // The second entry of the body carries the slide number. A missing number reads as
                // -1, which is no page, so only the record for the page just asked for ends the
                // wait.
                return body.toArray().at(1).toObject().value(QStringLiteral("number")).toInt(-1) ==
                       page;
            },
            10000);
        // One lost change ends the measurement without figures, so the list is full whenever the
        // lines below are reached.
        if (line.isEmpty()) {
            std::printf("latency: change %d did not arrive\n", i);
            return;
        }
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    // Asked for after the last timing, so it adds nothing to the figures; it shows where the guest
    // ended up.
    const QJsonObject last = slidesOf(guest.state());
    std::sort(ms.begin(), ms.end());
    // Nearest rank in the sorted list: with 50 values the median is index 25 and p95 is 0.95 * 49
    // + 0.5 = 47.05, index 47.
    const auto at = [&ms](double q) { return ms[std::size_t(q * double(ms.size() - 1) + 0.5)]; };
    std::printf("latency: host page change -> guest shows the slide, %d changes on loopback\n",
                PAGE_CHANGES);
    std::printf("  median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms (guest ends on slide %d, "
                "picture %s)\n",
                at(0.5), at(0.95), ms.front(), ms.back(),
                last.value(QStringLiteral("slide")).toInt(),
                last.value(QStringLiteral("shown")).toBool() ? "shown" : "missing");
    host.stop();
    guest.stop();
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before QGuiApplication is constructed; a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", CONFERENCE_BINARY_DIR);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The way in for the children started by memory(). It returns before the tests below, so a
    // child does not start children of its own.
    if (args.value(0) == QLatin1String("memory-role"))
        return memoryRole(args.value(1) == QLatin1String("host"));
    // Without arguments both parts run; naming one or both selects them. The exit code is 0 either
    // way, and a part that fails says so in its output.
    if (args.isEmpty() || args.contains(QLatin1String("memory")))
        memory(app.applicationFilePath());
    if (args.isEmpty() || args.contains(QLatin1String("latency")))
        latency();
    return 0;
}
