// Independent RTMP peers against the media server of meeting-service: ffmpeg publishes H.264
// and AAC with the five connect arguments, rtmpdump plays the stream (AMF0 connections both),
// and ffprobe checks the file that rtmpdump wrote.
#include "MeetingServiceProcess.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The slots run in declaration order after initTestCase, which starts one service and creates one
// meeting that the later slots share. A transfer row signs the host in, publishes with ffmpeg,
// records with rtmpdump and then judges the recorded file, so the service is checked only through
// what outside programs see.
class tst_ServiceInterop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ffmpegToRtmpdump_data();
    void ffmpegToRtmpdump();
    void refusedWithoutArguments();

private:
    // Builds the values in the order both tools send them after the connect object. The S: prefix
    // makes each an AMF0 string, so the host flag travels as the text "true" or "false", not as a
    // boolean. ffmpeg gets the list joined by spaces, so a name containing a space would split
    // into two arguments; rtmpdump gets one -C per value.
    QStringList connectArguments(const QString &name, bool host) const
    {
        return {QStringLiteral("S:") + name, QStringLiteral("S:") + conferenceId,
                host ? QStringLiteral("S:true") : QStringLiteral("S:false"),
                QStringLiteral("S:") + (host ? hostUserId : guestUserId),
                QStringLiteral("S:") + conferenceId};
    }
    // The service takes a host connect only shortly after the host's verified sign-in.
    QString signInHost()
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(service.url(QStringLiteral("cp/users/checkMobile.php")));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        auto *reply = manager.post(
            request, QByteArray("action=verify_host&username=interop&password=pw-interop"));
        // The spy is attached before the event loop runs again, so the finished signal cannot slip
        // by. If nothing arrives within 30 seconds the body is empty, and the caller's comparison
        // with status=1 simply fails and is retried.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(30000);
        const auto answer = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        // Keeps only the first field of the answer: "status=1&a=b" becomes "status=1".
        return answer.section(QLatin1Char('&'), 0, 0);
    }

    // Declared before the service so that it is destroyed after it: the directory holds the
    // service's data as well as the recordings.
    QTemporaryDir dir;
    MeetingServiceProcess service;
    QString conferenceId;
    QString hostUserId;
    QString guestUserId;
};

void tst_ServiceInterop::initTestCase()
{
    // A skip raised in initTestCase skips the whole test class, so a machine lacking one of the
    // tools reports a skip and not a failure.
    for (const char *tool : {"ffmpeg", "ffprobe", "rtmpdump"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        }
    }
    QVERIFY(dir.isValid());
    QVERIFY2(service.start(dir.filePath(QStringLiteral("data"))), qPrintable(service.errorText));
    // The host's name and password must stay the same as those posted by signInHost, or the
    // publisher's sign-in never succeeds.
    const auto meeting =
        service.control("POST", "/meetings",
                        {{"title", "Interop"},
                         {"host", QJsonObject{{"username", "interop"}, {"password", "pw-interop"}}},
                         {"guest_code", "4433221"}});
    conferenceId = meeting.value("conference_id").toString();
    hostUserId = QString::number(meeting.value("host_user_id").toInteger());
    guestUserId = QString::number(meeting.value("guest_user_id").toInteger());
    QVERIFY(!conferenceId.isEmpty());
}

void tst_ServiceInterop::ffmpegToRtmpdump_data()
{
    QTest::addColumn<QStringList>("codecs");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    // The columns hold the encoder options and then the codec names ffprobe reports, which can
    // differ from the encoder's: libx264 is reported as h264, flv as flv1. At 15 frames a second,
    // -g 15 gives a key frame about once a second, so a player joining midway soon has a picture
    // it can decode.
    QTest::newRow("h264 and aac") << QStringList{"-c:v",       "libx264",  "-preset",  "veryfast",
                                                 "-profile:v", "baseline", "-pix_fmt", "yuv420p",
                                                 "-g",         "15",       "-c:a",     "aac"}
                                  << "h264"
                                  << "aac";
    QTest::newRow("sorenson and nellymoser")
        << QStringList{"-c:v", "flv", "-g", "15", "-c:a", "nellymoser", "-ar", "22050"} << "flv1"
        << "nellymoser";
}

void tst_ServiceInterop::ffmpegToRtmpdump()
{
    QFETCH(QStringList, codecs);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);

    // The first letter of the row's tag picks the stream name: "h264 and aac" gives interop-1, the
    // other row interop-2. With separate names, one row's stream cannot satisfy the other row's
    // wait.
    const QString name =
        QStringLiteral("interop-%1").arg(QTest::currentDataTag()[0] == 'h' ? 1 : 2);
    const QString base = QStringLiteral("rtmp://127.0.0.1:%1/conference").arg(service.rtmpPort);
    // The previous row's publisher may still be connected on the service's side.
    QTRY_COMPARE_WITH_TIMEOUT(signInHost(), QStringLiteral("status=1"), 20000);
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -re feeds the generated picture and tone at real-time speed; without it the 30 seconds of
    // media would be sent in a burst and could be over before the player joins.
    publisher.start(QStringLiteral("ffmpeg"),
                    QStringList{"-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-f",
                                "lavfi", "-i", "testsrc=size=320x240:rate=15", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=44100", "-t", "30"} +
                        codecs +
                        QStringList{"-f", "flv", "-rtmp_conn",
                                    connectArguments("Publisher", true).join(' '),
                                    base + '/' + name});
    QVERIFY(publisher.waitForStarted(10000));
    // The player starts only once the service lists the stream, so a slow publisher is not
    // mistaken for a failed playback.
    QTRY_VERIFY_WITH_TIMEOUT(service.control("GET", "/streams?conference_id=" + conferenceId)
                                 .value("streams")
                                 .toArray()
                                 .contains(name),
                             20000);

    const QString file = dir.filePath(name + QStringLiteral(".flv"));
    QProcess player;
    player.setProcessChannelMode(QProcess::MergedChannels);
    QStringList playerArguments = {"-r", base, "--playpath", name, "--live", "-o", file, "-q"};
    for (const auto &argument : connectArguments(QStringLiteral("Viewer"), false)) {
        playerArguments << "-C" << argument;
    }
    player.start(QStringLiteral("rtmpdump"), playerArguments);
    QVERIFY(player.waitForStarted(10000));
    // A live stream has no end of its own, so about four seconds are recorded and the player is
    // then stopped, before the publisher. Both are stopped by a signal, so their exit codes are
    // not checked; the file is the evidence.
    QTest::qWait(4000);
    player.terminate();
    player.waitForFinished(10000);
    publisher.terminate();
    publisher.waitForFinished(10000);

    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0", file});
    QVERIFY(probe.waitForFinished(30000));
    // The csv=p=0 format prints one bare name per stream, so "h264\naac\n" becomes the list h264,
    // aac. The order of the streams does not matter to the checks below.
    const auto found =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(found.contains(videoCodec), qPrintable(found.join(',')));
    QVERIFY2(found.contains(audioCodec), qPrintable(found.join(',')));

    QTRY_VERIFY_WITH_TIMEOUT(!service.control("GET", "/streams?conference_id=" + conferenceId)
                                  .value("streams")
                                  .toArray()
                                  .contains(name),
                             20000);
}

void tst_ServiceInterop::refusedWithoutArguments()
{
    // A plain player without the meeting's arguments gets nothing.
    const QString file = dir.filePath(QStringLiteral("refused.flv"));
    QProcess player;
    player.setProcessChannelMode(QProcess::MergedChannels);
    player.start(QStringLiteral("rtmpdump"),
                 {"-r", QStringLiteral("rtmp://127.0.0.1:%1/conference").arg(service.rtmpPort),
                  "--playpath", "interop-1", "--live", "-o", file, "-q"});
    // The player has to give up by itself: one that still hangs after 30 seconds fails here.
    QVERIFY(player.waitForFinished(30000));
    QVERIFY(player.exitCode() != 0);
    // rtmpdump may leave no file or a bare FLV header, which takes 13 bytes with its first tag
    // size. The limit of 100 bytes allows that but no real media.
    QVERIFY(!QFileInfo(file).exists() || QFileInfo(file).size() < 100);
}

QTEST_GUILESS_MAIN(tst_ServiceInterop)
#include "tst_ServiceInterop.moc"
