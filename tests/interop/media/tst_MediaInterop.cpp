// What our client publishes, read back by ffprobe through nginx's RTMP module and through the
// local meeting service; and what ffmpeg publishes, decoded by our player picture by picture.

#include "ExternalProcess.h"
#include "MeetingServiceProcess.h"
#include "NginxRtmpServer.h"

#include "media/AudioDecoder.h"
#include "media/CaptureSettings.h"
#include "media/StreamPlayer.h"
#include "media/StreamPublisher.h"
#include "media/SyntheticCamera.h"
#include "media/SyntheticMicrophone.h"
#include "media/TestPattern.h"
#include "media/VideoEncoder.h"
#include "media/VideoSurface.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpServices.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace interop;

namespace {

// The stream objects as ffprobe's JSON gives them. An object stays empty when the URL carries no
// stream of that kind. Lookups in it then give an empty string or zero, so the comparisons in the
// test fail instead of passing by accident.
struct Probed
{
    QJsonObject video;
    QJsonObject audio;
};

// ffprobe on a live URL, with the connect arguments the meeting service wants.
bool probe(const QString &url, const QString &rtmpConn, Probed *out, QString *error)
{
    // ffprobe counts -rw_timeout in microseconds, so 20000000 is 20 seconds. That is well below
    // the 60 seconds given to runProcess(), so on a silent server ffprobe can give up and print
    // its own error before it would be killed.
    QStringList args{
        QStringLiteral("-v"),      QStringLiteral("error"), QStringLiteral("-show_streams"),
        QStringLiteral("-of"),     QStringLiteral("json"),  QStringLiteral("-rw_timeout"),
        QStringLiteral("20000000")};
    // Left out when empty, as for nginx, where connectTo() passes no connect arguments either.
    if (!rtmpConn.isEmpty())
        args << QStringLiteral("-rtmp_conn") << rtmpConn;
    args << url;
    const ProcessResult result = runProcess(QStringLiteral("ffprobe"), args, 60000);
    if (!result.finished || result.exitCode != 0) {
        *error = QStringLiteral("ffprobe failed: ") + QString::fromUtf8(result.err);
        return false;
    }
    const QJsonArray streams =
        QJsonDocument::fromJson(result.out).object().value(QStringLiteral("streams")).toArray();
    // Output that is not valid JSON gives an empty array, so probe() still returns true and leaves
    // both objects empty. If there are two streams of one kind, the later one wins.
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            out->video = stream;
        else if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
            out->audio = stream;
    }
    return true;
}

// Turns the netStatus signal into a blocking wait that keeps the event loop running. Only events
// emitted after this call count, so a caller that has already started a request relies on the
// answer arriving later through the event loop. On a timeout the result is false and *seen is left
// alone.
bool waitForStatus(NetConnection *connection, const QString &code, int timeoutMs,
                   NetStatusEvent *seen = nullptr)
{
    bool found = false;
    QMetaObject::Connection link =
        QObject::connect(connection, &NetConnection::netStatus, [&](const NetStatusEvent &event) {
            if (event.code == code) {
                found = true;
                if (seen)
                    *seen = event;
            }
        });
    QElapsedTimer clock;
    clock.start();
    while (!found && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    // The handler holds references to locals of this function, and the connection outlives them.
    // Without the disconnect, the next status event would write into a dead stack frame.
    QObject::disconnect(link);
    return found;
}

// Estimates the pitch of 16-bit mono samples by counting upward zero crossings, one per cycle of a
// plain tone. Three seconds at 48000 Hz are 144000 samples; the first 36000 are dropped, and 1125
// crossings in the remaining 108000 give 1125 * 48000 / 108000 = 500 Hz.
double frequencyOf(const QByteArray &pcm, int sampleRate)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype count = pcm.size() / 2;
    // From a quarter on, past any start-up of the codec.
    int crossings = 0;
    const qsizetype from = count / 4;
    for (qsizetype i = from + 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    // Empty or one-sample input gives 0 here, which also avoids a division by zero.
    return count - from > 1 ? crossings * double(sampleRate) / double(count - from) : 0;
}

} // namespace

// The peers are started once in initTestCase() and shared by all rows; each row opens its own
// connections. A peer that cannot be used does not fail the run: the rows that need it are skipped
// with the stored reason. Qt Test calls a slot ending in _data first and then runs the slot of the
// same name once for each row it added.
class tst_MediaInterop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ourStreamsReadBack_data();
    void ourStreamsReadBack();
    void ffmpegStreamsPlayFrameByFrame_data();
    void ffmpegStreamsPlayFrameByFrame();

private:
    bool signInAsHost(QString *error);
    bool signInAsGuest(QString *error);
    // Gives a connected NetConnection that the caller owns, or null when the server does not
    // accept in time. *clientId is set only on success and serves as the base of the stream names.
    std::unique_ptr<NetConnection> connectTo(const QString &server, QString *clientId);

    // Declared before the servers, whose working directories lie in it. Members are destroyed in
    // reverse order, so the directory is removed only after the server objects are gone.
    QTemporaryDir dir;
    std::unique_ptr<NginxRtmpServer> nginx;
    MeetingServiceProcess service;
    // Why nginx is not available. The sign to test for is the null nginx pointer; this text is
    // only for the skip message.
    QString nginxWhy;
    // Empty means that the meeting service runs and both sign-ins worked. The tests use it as the
    // flag, so a failed step in initTestCase() must leave a text here.
    QString serviceWhy;
    QString conferenceId;
    QString hostUserId;
    QString guestUserId;
    // Numbers the names made up by connectTo(), so that streams of different rows on nginx do not
    // collide.
    int publishCount = 0;
};

void tst_MediaInterop::initTestCase()
{
    QVERIFY(dir.isValid());
    for (const char *tool : {"ffmpeg", "ffprobe"}) {
        // A skip inside initTestCase() skips the whole test program, which is right here because
        // every test needs ffmpeg or ffprobe.
        if (!programExists(QString::fromLatin1(tool)))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    }
    nginx = std::make_unique<NginxRtmpServer>(dir.filePath(QStringLiteral("nginx")));
    // Dropping the object makes a null pointer the one sign of a missing nginx; nginxWhy keeps the
    // reason.
    if (!nginx->start(&nginxWhy))
        nginx.reset();
    // Each step runs only when the one before it succeeded: binary present, service started, host
    // signed in, guest signed in. The branches that fail fill serviceWhy, and a failed sign-in
    // also stops the service, since no row will use it.
    if (!QFileInfo::exists(MeetingServiceProcess::binaryPath())) {
        serviceWhy = QStringLiteral("meeting-service is not built");
    } else if (!service.start(dir.filePath(QStringLiteral("service")),
                              {QStringLiteral("--seed-demo"), QStringLiteral("--demo-host-user"),
                               QStringLiteral("mediahost"), QStringLiteral("--demo-host-password"),
                               QStringLiteral("media-pass-77"), QStringLiteral("--demo-guest-code"),
                               QStringLiteral("5550123")})) {
        serviceWhy = service.errorText;
    } else if (!signInAsHost(&serviceWhy) || !signInAsGuest(&serviceWhy)) {
        service.stop();
    }
}

void tst_MediaInterop::cleanupTestCase()
{
    if (nginx)
        nginx->stop();
    service.stop();
}

bool tst_MediaInterop::signInAsHost(QString *error)
{
    QNetworkAccessManager network;
    QNetworkRequest request(service.url(QStringLiteral("cp/users/checkMobile.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("action"), QStringLiteral("verify_host"));
    form.addQueryItem(QStringLiteral("username"), QStringLiteral("mediahost"));
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("media-pass-77"));
    QNetworkReply *reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QElapsedTimer clock;
    clock.start();
    // The reply is delivered by the event loop, so the wait has to run it; a plain sleep would
    // never see the request finish.
    while (!reply->isFinished() && clock.elapsed() < 30000)
        QTest::qWait(20);
    const QString answer = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    // The answer is a list of key=value pairs joined by '&'. Taking everything after the first '='
    // keeps a value whole even when it contains '=' itself.
    for (const QString &pair : answer.split(QLatin1Char('&'))) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("conference_id"))
            conferenceId = value;
        else if (key == QLatin1String("user_id"))
            hostUserId = value;
    }
    if (conferenceId.isEmpty() || hostUserId.isEmpty()) {
        *error = QStringLiteral("host sign-in failed: ") + answer;
        return false;
    }
    return true;
}

bool tst_MediaInterop::signInAsGuest(QString *error)
{
    QNetworkAccessManager network;
    QNetworkRequest request(service.url(QStringLiteral("cp/users/checkMobile.php")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply =
        network.post(request, QByteArray("action=verify_invitedGuest&password=5550123"));
    QElapsedTimer clock;
    clock.start();
    while (!reply->isFinished() && clock.elapsed() < 30000)
        QTest::qWait(20);
    const QString answer = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    // Without a match captured(1) is an empty string, so the one check below covers a refusal, an
    // unexpected answer and a request that timed out with no data.
    const auto match = QRegularExpression(QStringLiteral("user_id=(\\d+)")).match(answer);
    guestUserId = match.captured(1);
    if (guestUserId.isEmpty()) {
        *error = QStringLiteral("guest sign-in failed: ") + answer;
        return false;
    }
    return true;
}

std::unique_ptr<NetConnection> tst_MediaInterop::connectTo(const QString &server, QString *clientId)
{
    std::unique_ptr<NetConnection> connection(RtmpServices::createNetConnection());
    if (server == QLatin1String("nginx")) {
        connection->connect(nginx->appUrl());
    } else {
        // The service takes a host connect shortly after a sign-in, once the host's earlier
        // connection has ended on its side.
        QString why;
        if (!QTest::qWaitFor([&] { return signInAsHost(&why); }, 20000))
            return {};
        const std::string meeting = conferenceId.toStdString();
        // The arguments after the URL go by position: a display name, the conference, "true", the
        // user ID and the conference again. ourStreamsReadBack() builds the same five for ffprobe,
        // with "false" in third place and the guest's ID.
        connection->connect(QStringLiteral("rtmp://127.0.0.1:%1/conference").arg(service.rtmpPort),
                            {rtmp::amf::Value("Media Host"), rtmp::amf::Value(meeting),
                             rtmp::amf::Value("true"), rtmp::amf::Value(hostUserId.toStdString()),
                             rtmp::amf::Value(meeting)});
    }
    NetStatusEvent success;
    if (!waitForStatus(connection.get(), QString::fromLatin1(netstatus::connectSuccess), 20000,
                       &success))
        return {};
    // nginx gives no client ID (null): the test names the streams itself.
    const rtmp::amf::Value &given = success.info.get("clientid");
    // Only a string or a number is taken as an ID. For anything else a name is made from the
    // counter: the first such connection gets c1, the next c2. The counter does not move when the
    // server gives an ID.
    const QString id =
        given.isString() || given.isNumeric() ? QString::fromStdString(given.toText()) : QString();
    *clientId = id.isEmpty() ? QStringLiteral("c%1").arg(++publishCount) : id;
    return connection;
}

void tst_MediaInterop::ourStreamsReadBack_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("cameraResolution");
    QTest::addColumn<int>("cameraQuality");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("level");
    // Two servers with two camera layouts each make four rows. The level is written as ffprobe
    // reports it, ten times the H.264 level: 21 stands for 2.1 and 31 for 3.1.
    for (const char *server : {"nginx", "meeting-service"}) {
        QTest::addRow("%s, size 3 quality 1", server)
            << QString::fromLatin1(server) << 3 << 1 << QSize(480, 360) << 21;
        QTest::addRow("%s, size 9", server)
            << QString::fromLatin1(server) << 9 << 1 << QSize(1280, 720) << 31;
    }
}

// Publishes one camera and one microphone as two live streams, H.264 under the client ID and
// Sorenson video under the same name with _H263 added, then has ffprobe read each back while it is
// still being sent. The streams must stay open until both probes are done.
void tst_MediaInterop::ourStreamsReadBack()
{
    QFETCH(QString, server);
    QFETCH(int, cameraResolution);
    QFETCH(int, cameraQuality);
    QFETCH(QSize, size);
    QFETCH(int, level);
    if (server == QLatin1String("nginx") && !nginx)
        QSKIP(qPrintable(nginxWhy));
    if (server == QLatin1String("meeting-service") && !serviceWhy.isEmpty())
        QSKIP(qPrintable(serviceWhy));
    if (!media::VideoEncoder::h264Available())
        QSKIP("this FFmpeg has no libx264");

    QString clientId;
    std::unique_ptr<NetConnection> connection = connectTo(server, &clientId);
    QVERIFY(connection);

    // The camera mode, the encoder level and the expected frame rate all come from this one
    // object. The expected size and level come from the row instead, so a wrong layout table would
    // be noticed.
    const media::CaptureSettings capture =
        media::CaptureSettings::forLayout(cameraResolution, cameraQuality);
    media::SyntheticCamera camera;
    camera.setQuality(media::CaptureSettings::bandwidthLimit,
                      media::CaptureSettings::pictureQuality);
    camera.setMode(capture.width, capture.height, capture.frameRate);
    media::SyntheticMicrophone microphone;

    // nginx's live application keeps one stream per connection; the meeting service carries
    // both on one, as the client publishes them.
    std::unique_ptr<NetConnection> second;
    NetConnection *companionConnection = connection.get();
    if (server == QLatin1String("nginx")) {
        // The second connection exists only to carry the companion stream. Its own ID is dropped,
        // because both stream names are built from the first one, for example c1 and c1_H263.
        QString unused;
        second = connectTo(server, &unused);
        QVERIFY(second);
        companionConnection = second.get();
    }
    NetStream *main = RtmpServices::createNetStream(connection.get(), connection.get());
    NetStream *companion = RtmpServices::createNetStream(companionConnection, companionConnection);
    main->setBufferTime(0);
    companion->setBufferTime(0);
    auto *mainPublisher = media::StreamPublisher::ensure(main);
    auto *companionPublisher = media::StreamPublisher::ensure(companion);
    // Only the main publisher gets H.264 settings, and it gets them before publish(). The
    // companion is left at its default, for which the probe below expects flv1.
    QVERIFY(mainPublisher->setH264Settings(capture.h264Level));
    main->publish(clientId);
    companion->publish(clientId + QStringLiteral("_H263"));
    for (auto *publisher : {mainPublisher, companionPublisher}) {
        publisher->attachCamera(&camera);
        publisher->attachMicrophone(&microphone);
    }
    // ffprobe is started only once both streams have sent video, so that each name is live on the
    // server when it is asked for.
    QTRY_VERIFY_WITH_TIMEOUT(
        mainPublisher->videoTagsSent() > 0 && companionPublisher->videoTagsSent() > 0, 20000);

    QString rtmpConn;
    QString base;
    if (server == QLatin1String("nginx")) {
        base = nginx->appUrl() + QLatin1Char('/');
    } else {
        // The host is connected already; a second host connection would be refused.
        rtmpConn = QStringLiteral("S:Probe S:%1 S:false S:%2 S:%1").arg(conferenceId, guestUserId);
        base = QStringLiteral("rtmp://127.0.0.1:%1/conference/").arg(service.rtmpPort);
    }

    QString error;
    Probed mainProbe;
    // runProcess() pumps the event loop while ffprobe runs. This matters because the stream being
    // probed is published by this same process and would stall if the call simply blocked.
    QVERIFY2(probe(base + clientId, rtmpConn, &mainProbe, &error), qPrintable(error));
    QCOMPARE(mainProbe.video.value(QStringLiteral("codec_name")).toString(),
             QStringLiteral("h264"));
    // A substring is enough, since ffprobe may name the profile "Constrained Baseline" as well as
    // "Baseline".
    QVERIFY2(mainProbe.video.value(QStringLiteral("profile"))
                 .toString()
                 .contains(QLatin1String("Baseline")),
             qPrintable(mainProbe.video.value(QStringLiteral("profile")).toString()));
    QCOMPARE(mainProbe.video.value(QStringLiteral("level")).toInt(), level);
    QCOMPARE(mainProbe.video.value(QStringLiteral("width")).toInt(), size.width());
    QCOMPARE(mainProbe.video.value(QStringLiteral("height")).toInt(), size.height());
    // ffprobe writes the rate as a fraction, so 15 pictures a second would read "15/1".
    QCOMPARE(mainProbe.video.value(QStringLiteral("r_frame_rate")).toString(),
             QStringLiteral("%1/1").arg(capture.frameRate));
    QCOMPARE(mainProbe.audio.value(QStringLiteral("codec_name")).toString(),
             QStringLiteral("nellymoser"));
    // ffprobe gives the sample rate as a JSON string, unlike width and level. toInt() on it would
    // yield 0.
    QCOMPARE(mainProbe.audio.value(QStringLiteral("sample_rate")).toString(),
             QStringLiteral("16000"));

    Probed companionProbe;
    QVERIFY2(probe(base + clientId + QStringLiteral("_H263"), rtmpConn, &companionProbe, &error),
             qPrintable(error));
    QCOMPARE(companionProbe.video.value(QStringLiteral("codec_name")).toString(),
             QStringLiteral("flv1"));
    QCOMPARE(companionProbe.video.value(QStringLiteral("width")).toInt(), size.width());
    QCOMPARE(companionProbe.video.value(QStringLiteral("height")).toInt(), size.height());
    QCOMPARE(companionProbe.audio.value(QStringLiteral("codec_name")).toString(),
             QStringLiteral("nellymoser"));

    // The publishers were given the addresses of a camera and a microphone that live on this
    // stack, so they are detached before the streams close and the locals go.
    for (auto *publisher : {mainPublisher, companionPublisher}) {
        publisher->attachCamera(nullptr);
        publisher->attachMicrophone(nullptr);
    }
    main->close();
    companion->close();
    connection->close();
    if (second)
        second->close();
    // Gives the event loop a moment to handle the closes before the connection objects are
    // destroyed.
    QTest::qWait(100);
}

void tst_MediaInterop::ffmpegStreamsPlayFrameByFrame_data()
{
    // The sample rate is used both for the generated tone and for the encoder's output. It differs
    // by row because FLV does not allow every rate with every codec; Speex, for one, is 16 kHz
    // there.
    QTest::addColumn<QStringList>("codecArguments");
    QTest::addColumn<int>("sampleRate");
    QTest::newRow("H.264 and AAC")
        << QStringList{"-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", "-b:a", "64k"}
        << 44100;
    QTest::newRow("Sorenson and Nellymoser")
        << QStringList{"-c:v", "flv", "-q:v", "4", "-c:a", "nellymoser"} << 22050;
    QTest::newRow("Sorenson and Speex")
        << QStringList{"-c:v", "flv", "-q:v", "4", "-c:a", "libspeex"} << 16000;
}

// Renders numbered pictures to a raw file, starts playing a stream name nobody publishes yet, and
// then lets ffmpeg publish the file with a 500 Hz tone under that name. The numbers read from the
// shown pictures must be 0 to 53 without a gap, and the decoded sound must have the right pitch.
void tst_MediaInterop::ffmpegStreamsPlayFrameByFrame()
{
    QFETCH(QStringList, codecArguments);
    QFETCH(int, sampleRate);
    if (!nginx)
        QSKIP(qPrintable(nginxWhy));

    // The pictures carry our stamp strip, so that order and completeness can be read back.
    constexpr int frames = 54;
    constexpr int width = 320;
    constexpr int height = 240;
    const QString raw = dir.filePath(QStringLiteral("frames.yuv"));
    {
        // The inner scope closes the file, which writes out its buffer, before ffmpeg opens it.
        QFile file(raw);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // One yuv420p picture: 76800 bytes of Y, then 19200 each of U and V, 115200 in all. U
        // therefore starts at 76800 and V at 76800 * 5 / 4 = 96000.
        QByteArray picture(width * height * 3 / 2, Qt::Uninitialized);
        auto *y = reinterpret_cast<std::uint8_t *>(picture.data());
        for (int i = 0; i < frames; ++i) {
            media::TestPattern::renderInto(y, width, y + width * height, width / 2,
                                           y + width * height * 5 / 4, width / 2, width, height,
                                           std::uint32_t(i), i);
            file.write(picture);
        }
    }

    QString clientId;
    std::unique_ptr<NetConnection> connection = connectTo(QStringLiteral("nginx"), &clientId);
    QVERIFY(connection);
    // Spaces are removed because the name becomes part of a URL: "H.264 and AAC" turns into
    // ffH.264andAAC.
    const QString name =
        QStringLiteral("ff%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
    NetStream *stream = RtmpServices::createNetStream(connection.get(), connection.get());
    stream->setBufferTime(0.5);
    media::VideoSurface surface;
    surface.attachNetStream(stream);
    QList<std::uint32_t> shown;
    // A picture whose stamp cannot be read is not recorded, so damage shows up below as a missing
    // number.
    connect(&surface, &media::VideoSurface::frameShown, this, [&] {
        if (const auto stamp = media::TestPattern::read(surface.currentFrame()))
            shown.append(stamp->frameNumber);
    });
    // Sound is decoded here as well: a machine without an output device plays none.
    media::AudioDecoder sound;
    // Whatever rate the row uses, the decoder's output is 48000 Hz mono. The size check and
    // frequencyOf() below count on this.
    sound.setOutputFormat(48000, 1);
    QByteArray pcm;
    connect(stream, &NetStream::audioReceived, this,
            [&](quint32, const QByteArray &body) { pcm += sound.decode(body); });
    // Playing starts before ffmpeg publishes, and the short wait lets the request reach nginx. A
    // player that joined later could miss picture 0, which the test insists on.
    stream->play(name);
    QTest::qWait(300);

    // -re feeds the pictures at their natural pace instead of as fast as the disk allows. The sine
    // source has no end, so -t 3 stops the output; at 18 pictures a second that is exactly the 54
    // rendered.
    QStringList args{
        "-hide_banner", "-loglevel",
        "error",        "-re",
        "-f",           "rawvideo",
        "-pix_fmt",     "yuv420p",
        "-s",           QStringLiteral("%1x%2").arg(width).arg(height),
        "-r",           "18",
        "-i",           raw,
        "-f",           "lavfi",
        "-i",           QStringLiteral("sine=frequency=500:sample_rate=%1").arg(sampleRate),
        "-t",           "3",
        "-ac",          "1",
        "-ar",          QString::number(sampleRate)};
    args += codecArguments;
    args << "-f"
         << "flv" << nginx->streamUrl(name);
    BackgroundProcess ffmpeg;
    QString error;
    QVERIFY2(ffmpeg.start(QStringLiteral("ffmpeg"), args, &error), qPrintable(error));
    // This wait pumps the event loop too, so the player receives and shows pictures while ffmpeg
    // is still sending.
    QVERIFY2(ffmpeg.waitForFinished(60000), ffmpeg.readAllErrors().constData());
    QCOMPARE(ffmpeg.exitCode(), 0);

    // ffmpeg's exit does not mean that the last pictures are shown; buffered ones may still be
    // due, hence the further wait.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), frames, 20000);
    // With the count fixed at 54, a repeated, lost or swapped picture leaves at least one index
    // that does not match its number.
    for (int i = 0; i < frames; ++i)
        QCOMPARE(shown[i], std::uint32_t(i));
    QCOMPARE(surface.videoWidth(), width);
    QCOMPARE(surface.videoHeight(), height);
    // Nearly three seconds of the tone, decoded.
    QVERIFY2(pcm.size() > 48000 * 2 * 2, qPrintable(QString::number(pcm.size())));
    // The size check guarantees over 96000 samples, of which at least 72000, or 1.5 seconds, are
    // measured. One miscounted crossing then shifts the result by less than 0.7 Hz, so 25 Hz
    // leaves room for codec noise but not for a wrong sample rate.
    const double hz = frequencyOf(pcm, 48000);
    QVERIFY2(std::abs(hz - 500) < 25, qPrintable(QString::number(hz)));

    // The sound handler writes to locals of this function, so the stream is closed while they
    // still exist.
    stream->close();
    connection->close();
    QTest::qWait(100);
}

// The .moc include below is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(tst_MediaInterop)
#include "tst_MediaInterop.moc"
