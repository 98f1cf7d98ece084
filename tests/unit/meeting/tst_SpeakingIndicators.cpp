// Who is speaking on the meeting screen: the levels of the meeting's sound drive the tile's
// speech level and the speaking marker of the attendee's row, and the "You are muted" hint
// follows the user's own microphone.
#include "SessionFixture.h"

#include "Views/components/AfterHostLoginView.h"
#include "Views/components/MutedHint.h"
#include "media/AudioMixer.h"
#include "media/MeetingSound.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/StreamRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/ScreenNavigator.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <numbers>

using rtmp::amf::Value;

namespace {

Value attendee(const char *name, const char *id)
{
    return Value::object({{"NAME", Value(name)}, {"ID", Value(id)}, {"OPERATOR", Value("false")}});
}

bool rowSpeaking(const AttendeesComponent *rows, const QString &uid)
{
    for (int i = 0; i < rows->rowCount(); ++i) {
        if (rows->data(rows->index(i), AttendeesComponent::UidRole).toString() == uid)
            return rows->data(rows->index(i), AttendeesComponent::SpeakingRole).toBool();
    }
    return false;
}

// Syllables of a buzzing voice with pauses, 20 ms at a time, as a decoder hands them over.
class Talker : public QObject
{
public:
    explicit Talker(std::shared_ptr<media::MixInput> into) : input(std::move(into))
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            constexpr int block = media::AudioMixer::sampleRate / 50;
            std::vector<std::int16_t> pcm(static_cast<std::size_t>(block), 0);
            for (int i = 0; i < block; ++i, ++at) {
                const int inSyllable = int(at % (media::AudioMixer::sampleRate / 4));
                if (talking && inSyllable < media::AudioMixer::sampleRate / 6)
                    pcm[std::size_t(i)] =
                        std::int16_t(8000 *
                                     std::sin(std::numbers::pi * inSyllable /
                                              (media::AudioMixer::sampleRate / 6.0)) *
                                     std::sin(2 * std::numbers::pi * 150.0 * double(at) /
                                              media::AudioMixer::sampleRate));
            }
            input->write(pcm.data(), block);
        });
        timer.start(20);
    }
    bool talking = true;

private:
    std::shared_ptr<media::MixInput> input;
    QTimer timer;
    std::int64_t at = 0;
};

} // namespace

class tst_SpeakingIndicators : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qDeleteAll(streams);
        streams.clear();
        fixture.tearDown();
    }

    void speechDrivesTheTileAndTheRow();
    void mutedHint();

private:
    SessionFixture fixture;
    QList<RecordingNetStream *> streams;
};

void tst_SpeakingIndicators::speechDrivesTheTileAndTheRow()
{
    fixture.setUp(true);
    UtilityClass::getInstance()->setClientID(QStringLiteral("me"));
    ScreenNavigator *navigator = ScreenNavigator::instance();
    navigator->pushView([] { return new QObject; });
    navigator->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(navigator->activeView());
    QVERIFY(meeting);
    for (const char *id : {"c7", "c8"}) {
        meeting->attendeesList()->addConnectedUser(attendee(id, id));
        auto *stream = new RecordingNetStream(nullptr);
        stream->setObjectName(QString::fromLatin1(id));
        streams.append(stream);
        StreamRecord record;
        record.name = QString::fromLatin1(id);
        record.stream = stream;
        record.cam = true;
        record.playNow = true;
        SessionFixture::send(NoticeBoard::NETSTREAM_RECEIVED, record);
    }
    QCOMPARE(meeting->videoComp()->items().size(), 2);
    auto *speaker = qobject_cast<VideoTile *>(meeting->videoComp()->at(0));
    auto *listener = qobject_cast<VideoTile *>(meeting->videoComp()->at(1));
    QCOMPARE(speaker->objectName(), QStringLiteral("c7"));

    media::MeetingSound &sound = media::MeetingSound::instance();
    QSignalSpy published(&sound, &media::MeetingSound::levelsChanged);
    auto voice = sound.join(QStringLiteral("c7"), {});
    auto quiet = sound.join(QStringLiteral("c8"), {});
    Talker talker(voice);
    QTRY_VERIFY_WITH_TIMEOUT(speaker->speaking(), 5000);
    QVERIFY(speaker->speechLevel() >= VideoTile::SPEAKING_LEVEL);
    QVERIFY(rowSpeaking(meeting->attendeesList(), QStringLiteral("c7")));
    // The other stream is in the mix too, but silent.
    QVERIFY(sound.streamLevels().contains(QStringLiteral("c8")));
    QVERIFY(!listener->speaking());
    QVERIFY(!rowSpeaking(meeting->attendeesList(), QStringLiteral("c8")));

    // Published at most ten times a second.
    published.clear();
    QTest::qWait(1000);
    QVERIFY2(published.size() <= 11, qPrintable(QString::number(published.size())));

    // Silence: the ring and the marker go after the last syllable.
    talker.talking = false;
    QTRY_VERIFY_WITH_TIMEOUT(!speaker->speaking(), 5000);
    QTRY_VERIFY(!rowSpeaking(meeting->attendeesList(), QStringLiteral("c7")));

    // A stream that leaves the mix leaves the levels with it.
    talker.talking = true;
    QTRY_VERIFY_WITH_TIMEOUT(speaker->speaking(), 5000);
    sound.leave(voice);
    QTRY_VERIFY_WITH_TIMEOUT(!sound.streamLevels().contains(QStringLiteral("c7")), 2000);
    QTRY_VERIFY(!speaker->speaking());
    QVERIFY(!rowSpeaking(meeting->attendeesList(), QStringLiteral("c7")));
    sound.leave(quiet);
}

void tst_SpeakingIndicators::mutedHint()
{
    MutedHint hint;
    QSignalSpy changes(&hint, &MutedHint::shownChanged);
    QCOMPARE(hint.text(), QStringLiteral("You are muted"));
    hint.update(false, false);
    QVERIFY(!hint.shown());
    // Speech with the microphone on: nothing to say.
    hint.update(true, true);
    QVERIFY(!hint.shown());
    QCOMPARE(changes.size(), 0);
    hint.update(false, true);
    QVERIFY(hint.shown());
    // It lingers a moment after the speech, then goes.
    hint.update(false, false);
    QVERIFY(hint.shown());
    QTRY_VERIFY_WITH_TIMEOUT(!hint.shown(), MutedHint::lingerMs + 2000);
    QCOMPARE(changes.size(), 2);
    // Switching the microphone on ends it at once.
    hint.update(false, true);
    QVERIFY(hint.shown());
    hint.update(true, true);
    QVERIFY(!hint.shown());
}

QTEST_MAIN(tst_SpeakingIndicators)
#include "tst_SpeakingIndicators.moc"
