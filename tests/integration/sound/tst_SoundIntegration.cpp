// Three conference-headless clients in one meeting of meeting-service. A's synthetic microphone
// speaks (espeak-ng speech, made at test time, with pauses); B's and C's say nothing but hear
// their own loudspeaker, as a phone without a headset does (the synthetic microphone's echo
// loop, 60 ms away). B runs the voice chain as every client does by default, C has it switched
// off, as a headset user would. B's mix carries A's speech and B's state shows A speaking
// within 300 ms of it being played; what comes back to A from B is far below what A sent,
// while C's echo, uncancelled, comes back loud (so the loop is really there). Before A's
// microphone is on, A's screen says "You are muted" while A speaks.

#include "HeadlessMeeting.h"
#include "SpeechSignals.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace ss = speechsignals;

namespace {

constexpr int EVENT_MS = 30000;

QJsonObject soundOf(const QJsonObject &state)
{
    return state.value(QStringLiteral("shown"))
        .toObject()
        .value(QStringLiteral("sound"))
        .toObject();
}

QJsonObject heard(const QJsonObject &state, const QString &stream)
{
    return soundOf(state).value(QStringLiteral("streams")).toObject().value(stream).toObject();
}

bool rowSpeaking(const QJsonObject &state, const QString &uid)
{
    const QJsonArray rows = state.value(QStringLiteral("shown"))
                                .toObject()
                                .value(QStringLiteral("attendees"))
                                .toArray();
    for (const QJsonValue &row : rows) {
        if (row.toObject().value(QStringLiteral("uid")).toString() == uid)
            return row.toObject().value(QStringLiteral("speaking")).toBool();
    }
    return false;
}

double meanDb(const std::vector<double> &dbs)
{
    double power = 0;
    for (double db : dbs)
        power += std::pow(10.0, db / 10.0);
    return dbs.empty() ? -120.0 : 10.0 * std::log10(power / double(dbs.size()) + 1e-15);
}

} // namespace

class tst_SoundIntegration : public QObject, private HeadlessMeeting
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void speechIsHeardShownAndItsEchoRemoved();

private:
    QString clientSettings(const QString &name, const QString &lines);

    QTemporaryDir data;
    QString baseSettings;
};

void tst_SoundIntegration::initTestCase()
{
    QString missing;
    if (!ss::toolsPresent(&missing))
        QSKIP(qPrintable(missing +
                         QStringLiteral(" is missing (scripts/install-deps.sh installs it)")));
    QVERIFY(data.isValid());
    QVERIFY2(start(data.path(), {}, QStringLiteral("[media]\nsyntheticMicrophone=true\n")),
             qPrintable(errorText));
    baseSettings = settingsFile;

    // A's voice: 3 s of speech, then 2 s of the room, over and over.
    const ss::Sound speech = ss::farEndSpeech(data.path(), 3.0);
    QVERIFY(!speech.empty());
    ss::Sound turn = speech;
    turn.resize(speech.size() + std::size_t(2 * ss::rate), 0.0f);
    QVERIFY(ss::writeWav(data.filePath(QStringLiteral("speech.wav")), turn));
    QVERIFY(ss::writeWav(data.filePath(QStringLiteral("quiet.wav")), ss::Sound(ss::rate, 0.0f)));
}

void tst_SoundIntegration::cleanupTestCase()
{
    endClients(8000);
    stop();
}

QString tst_SoundIntegration::clientSettings(const QString &name, const QString &lines)
{
    QFile base(baseSettings);
    if (!base.open(QIODevice::ReadOnly))
        return {};
    const QString path = data.filePath(name + QStringLiteral(".ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The base ends in the [media] group.
    file.write(base.readAll() + lines.toUtf8());
    return path;
}

void tst_SoundIntegration::speechIsHeardShownAndItsEchoRemoved()
{
    const Meeting meeting = createMeeting();
    settingsFile =
        clientSettings(QStringLiteral("a"), QStringLiteral("syntheticMicrophoneFile=%1\n")
                                                .arg(data.filePath(QStringLiteral("speech.wav"))));
    HeadlessClient *a = joinHost(meeting, QStringLiteral("a"));
    QVERIFY(a);
    const QString echoing =
        QStringLiteral("syntheticMicrophoneFile=%1\nsyntheticMicrophoneEchoMs=60\n")
            .arg(data.filePath(QStringLiteral("quiet.wav")));
    settingsFile = clientSettings(QStringLiteral("b"), echoing);
    HeadlessClient *b = joinGuest(meeting, QStringLiteral("b"), QStringLiteral("Bea"));
    QVERIFY(b);
    settingsFile =
        clientSettings(QStringLiteral("c"), echoing + QStringLiteral("voiceProcessing=false\n"));
    HeadlessClient *c = joinGuest(meeting, QStringLiteral("c"), QStringLiteral("Cy"));
    QVERIFY(c);
    settingsFile = baseSettings;

    a->send(QStringLiteral("call updateGuestRights '{\"VOIP\":\"true\",\"TEXT_CHAT\":\"true\"}'"));
    for (HeadlessClient *guest : {b, c}) {
        const QJsonObject allowed = guest->stateWhere(
            [](const QJsonObject &s) { return s.value(QStringLiteral("allowAudio")).toBool(); },
            EVENT_MS);
        QVERIFY(allowed.value(QStringLiteral("allowAudio")).toBool());
    }
    // A speaks with the microphone still off: the screen says so, and nothing is sent.
    const QJsonObject hinted = a->stateWhere(
        [](const QJsonObject &s) { return soundOf(s).value(QStringLiteral("mutedHint")).toBool(); },
        EVENT_MS);
    QVERIFY2(soundOf(hinted).value(QStringLiteral("mutedHint")).toBool(),
             qPrintable(QJsonDocument(soundOf(hinted)).toJson(QJsonDocument::Compact)));
    QHash<HeadlessClient *, QString> ids;
    for (HeadlessClient *client : {a, b, c}) {
        ids.insert(client, clientIdOf(client));
        client->send(QStringLiteral("call startStream mic on"));
    }
    QVERIFY(!soundOf(a->stateWhere(
                         [](const QJsonObject &s) {
                             return !soundOf(s).value(QStringLiteral("mutedHint")).toBool();
                         },
                         EVENT_MS))
                 .value(QStringLiteral("mutedHint"))
                 .toBool());
    QVERIFY(soundOf(b->state()).value(QStringLiteral("voiceProcessing")).toBool());
    QVERIFY(!soundOf(c->state()).value(QStringLiteral("voiceProcessing")).toBool());

    // B's mix carries A's speech, loud (a tenth of a second of it within 40 dB of full scale),
    // and B's state shows A speaking.
    const QString aId = ids.value(a);
    const QJsonObject speaking = b->stateWhere(
        [&](const QJsonObject &s) {
            const QJsonObject level = heard(s, aId);
            return level.value(QStringLiteral("speaking")).toBool() &&
                   level.value(QStringLiteral("db")).toDouble() > -40;
        },
        EVENT_MS);
    QVERIFY2(heard(speaking, aId).value(QStringLiteral("db")).toDouble() > -40,
             qPrintable(QJsonDocument(soundOf(speaking)).toJson(QJsonDocument::Compact)));

    // How soon after A's speech is played does B show it: watch a few turns from a pause on,
    // so that each start of speech is seen as it comes.
    int starts = 0;
    bool wasSpeaking = true;
    qint64 lastSince = 0;
    QElapsedTimer watch;
    watch.start();
    while (starts < 3 && watch.elapsed() < 30000) {
        const QJsonObject state = b->state();
        const QJsonObject level = heard(state, aId);
        const bool now = level.value(QStringLiteral("speaking")).toBool();
        const qint64 since = level.value(QStringLiteral("speakingSinceMs")).toInteger();
        if (now && !wasSpeaking && since != lastSince) {
            const qint64 shownAfter =
                soundOf(state).value(QStringLiteral("nowMs")).toInteger() - since;
            qInfo("A's speech shown as speaking on B %lld ms after it was played", shownAfter);
            QVERIFY2(shownAfter >= 0 && shownAfter <= 300, qPrintable(QString::number(shownAfter)));
            ++starts;
            lastSince = since;
        }
        wasSpeaking = now;
    }
    QCOMPARE(starts, 3);
    // The attendee row shows it too, apart from the microphone icon; and on A's own screen
    // A's own row, from A's microphone.
    QVERIFY(rowSpeaking(
        b->stateWhere([&](const QJsonObject &s) { return rowSpeaking(s, aId); }, EVENT_MS), aId));
    const QJsonObject own =
        a->stateWhere([&](const QJsonObject &s) { return rowSpeaking(s, aId); }, EVENT_MS);
    QVERIFY2(rowSpeaking(own, aId),
             qPrintable(QJsonDocument(
                            QJsonObject{{"rows", own.value("shown").toObject().value("attendees")},
                                        {"mic", soundOf(own).value("microphone")},
                                        {"publishAudio", own.value("publishAudio")}})
                            .toJson(QJsonDocument::Compact)));

    // What A sends, and what comes back to A from B (cancelled) and from C (not), over a few
    // turns of A's speech, the cancellers having heard A for a while already.
    std::vector<double> sent, fromB, fromC;
    watch.restart();
    while (watch.elapsed() < 8000) {
        const QJsonObject state = a->state();
        const QJsonObject sound = soundOf(state);
        sent.push_back(sound.value(QStringLiteral("microphone"))
                           .toObject()
                           .value(QStringLiteral("db"))
                           .toDouble(-120));
        fromB.push_back(heard(state, ids.value(b)).value(QStringLiteral("db")).toDouble(-120));
        fromC.push_back(heard(state, ids.value(c)).value(QStringLiteral("db")).toDouble(-120));
        a->pump(100);
    }
    const double sentDb = meanDb(sent);
    const double backFromB = meanDb(fromB);
    const double backFromC = meanDb(fromC);
    qInfo(
        "A sent %.1f dBFS; back from B (echo cancelled) %.1f dBFS, from C (no canceller) %.1f dBFS",
        sentDb, backFromB, backFromC);
    QVERIFY(sentDb > -40);
    QVERIFY2(backFromB <= sentDb - 20, qPrintable(QString::number(sentDb - backFromB)));
    // The loop is real: without the canceller the echo comes back well above that.
    QVERIFY2(backFromC > sentDb - 15, qPrintable(QString::number(sentDb - backFromC)));
}

QTEST_GUILESS_MAIN(tst_SoundIntegration)
#include "tst_SoundIntegration.moc"
