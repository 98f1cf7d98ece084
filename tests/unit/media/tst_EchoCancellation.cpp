#include "SpeechSignals.h"
#include "media/VoiceProcessing.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using media::VoiceProcessing;
namespace ss = speechsignals;

namespace {

// The microphone's sound through the chain, frame by frame, each far-end frame given as it is
// played, right before the microphone frame captured at the same time.
ss::Sound process(VoiceProcessing &chain, const ss::Sound &farEnd, const ss::Sound &microphone)
{
    const std::vector<std::int16_t> far = ss::toPcm(farEnd);
    std::vector<std::int16_t> mic = ss::toPcm(microphone);
    const int frame = VoiceProcessing::frameSamples;
    for (std::size_t at = 0; at + std::size_t(frame) <= mic.size(); at += std::size_t(frame)) {
        chain.farEnd(far.data() + at);
        chain.nearEnd(mic.data() + at);
    }
    ss::Sound out(mic.size());
    for (std::size_t i = 0; i < mic.size(); ++i)
        out[i] = float(mic[i]) / 32768.0f;
    return out;
}

double db(double ratio)
{
    return 10.0 * std::log10(ratio + 1e-15);
}

} // namespace

// The client's voice chain on speech made with espeak-ng and sox, through an echo path of a
// phone on a table: the echo is gone after two seconds of far-end speech, and the near-end
// speaker still comes through while both talk.
class tst_EchoCancellation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void echoIsCancelled_data();
    void echoIsCancelled();

private:
    QTemporaryDir folder;
    ss::Sound farEnd;
    ss::Sound nearEnd;
};

void tst_EchoCancellation::initTestCase()
{
    QString missing;
    if (!ss::toolsPresent(&missing))
        QSKIP(qPrintable(missing +
                         QStringLiteral(" is missing (scripts/install-deps.sh installs it)")));
    QVERIFY(folder.isValid());
    farEnd = ss::farEndSpeech(folder.path(), 14.0);
    nearEnd = ss::nearEndSpeech(folder.path(), 6.0);
    QVERIFY(!farEnd.empty() && !nearEnd.empty());
}

void tst_EchoCancellation::echoIsCancelled_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("40 ms") << 40;
    QTest::newRow("100 ms") << 100;
    QTest::newRow("150 ms") << 150;
}

void tst_EchoCancellation::echoIsCancelled()
{
    QFETCH(int, delayMs);
    ss::EchoPath path;
    path.delayMs = delayMs;
    const ss::Sound echo = ss::throughEcho(farEnd, path);
    // Far end alone for 8 s, then the near end speaks over it for 6 s, about as loud at the
    // microphone as the echo.
    const std::size_t doubleTalk = std::size_t(8 * ss::rate);
    ss::Sound nearPart(farEnd.size(), 0.0f);
    for (std::size_t i = 0; i < nearEnd.size() && doubleTalk + i < nearPart.size(); ++i)
        nearPart[doubleTalk + i] = nearEnd[i] * 0.5f;
    const ss::Sound microphone = ss::add(echo, nearPart);

    std::unique_ptr<VoiceProcessing> chain = VoiceProcessing::create();
    const ss::Sound out = process(*chain, farEnd, microphone);

    const std::size_t settled = std::size_t(2 * ss::rate);
    const double erle = db(ss::meanSquare(microphone, settled, doubleTalk) /
                           ss::meanSquare(out, settled, doubleTalk));
    // Whether the near-end speaker comes through while both talk: the correlation of the sent
    // sound's 20 ms levels with the clean near-end speech's (envelopeCorrelation), beside the
    // same for the unprocessed microphone, where the echo blurs it.
    const double kept = ss::envelopeCorrelation(nearPart, out, doubleTalk, out.size());
    const double raw = ss::envelopeCorrelation(nearPart, microphone, doubleTalk, out.size());
    // And it keeps its loudness: a canceller that turns the near end down whenever the far end
    // talks (half duplex) fails here.
    const double nearLevel = db(ss::meanSquare(out, doubleTalk, out.size()) /
                                ss::meanSquare(nearPart, doubleTalk, out.size()));
    qInfo("%s, delay %d ms: ERLE after 2 s %.1f dB; near-end correlation in double talk %.2f "
          "(unprocessed microphone %.2f), its level %.1f dB",
          chain->libraryName(), delayMs, erle, kept, raw, nearLevel);
    QVERIFY2(nearLevel > -6.0, qPrintable(QString::number(nearLevel)));
    QVERIFY2(erle >= 20.0, qPrintable(QString::number(erle)));
    QVERIFY2(kept >= 0.7, qPrintable(QString::number(kept)));
}

QTEST_GUILESS_MAIN(tst_EchoCancellation)
#include "tst_EchoCancellation.moc"
