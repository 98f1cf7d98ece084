#pragma once

// Speech and echo paths for the sound tests and benchmarks, made at run time: espeak-ng speaks
// a sentence in two voices (the far end and the near end), sox turns it into 16 kHz mono 16-bit
// sound, and the echo path of a phone held in a room is applied here: the loudspeaker's delay,
// an attenuation, a decaying room response, a mild loudspeaker non-linearity, and background
// noise.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace speechsignals {

constexpr int rate = 16000;
using Sound = std::vector<float>;

inline bool toolsPresent(QString *missing = nullptr)
{
    for (const char *tool : {"espeak-ng", "sox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (missing)
                *missing = QString::fromLatin1(tool);
            return false;
        }
    }
    return true;
}

inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Reads the samples of a WAV file written by sox as 16-bit mono.
inline Sound readWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (data < 0 || data + 8 > bytes.size())
        return {};
    const qsizetype start = data + 8;
    Sound out;
    for (qsizetype at = start; at + 1 < bytes.size(); at += 2)
        out.push_back(float(qint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8)) / 32768.0f);
    return out;
}

inline bool writeWav(const QString &path, const Sound &sound)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    auto le32 = [](QByteArray &b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](QByteArray &b, std::uint16_t v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    QByteArray header("RIFF");
    const auto dataBytes = std::uint32_t(sound.size() * 2);
    le32(header, 36 + dataBytes);
    header.append("WAVEfmt ");
    le32(header, 16);
    le16(header, 1);
    le16(header, 1);
    le32(header, rate);
    le32(header, rate * 2);
    le16(header, 2);
    le16(header, 16);
    header.append("data");
    le32(header, dataBytes);
    QByteArray body(qsizetype(dataBytes), Qt::Uninitialized);
    for (std::size_t i = 0; i < sound.size(); ++i) {
        const auto v =
            qint16(std::lround(std::clamp(sound[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
        body[qsizetype(2 * i)] = char(v & 0xff);
        body[qsizetype(2 * i + 1)] = char((v >> 8) & 0xff);
    }
    return file.write(header) == header.size() && file.write(body) == body.size();
}

// A sentence in a voice, at least seconds long (the sentence repeated), peak at -3 dBFS.
inline Sound speak(const QString &folder, const QString &voice, const QString &text, double seconds)
{
    const QString spoken = QDir(folder).filePath(voice + QStringLiteral("-raw.wav"));
    const QString converted = QDir(folder).filePath(voice + QStringLiteral("-16k.wav"));
    if (!run(QStringLiteral("espeak-ng"),
             {QStringLiteral("-v"), voice, QStringLiteral("-s"), QStringLiteral("150"),
              QStringLiteral("-w"), spoken, text}) ||
        !run(QStringLiteral("sox"),
             {spoken, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), converted,
              QStringLiteral("norm"), QStringLiteral("-3")}))
        return {};
    const Sound once = readWav(converted);
    if (once.empty())
        return {};
    Sound out;
    const auto wanted = std::size_t(seconds * rate);
    while (out.size() < wanted)
        out.insert(out.end(), once.begin(), once.end());
    out.resize(wanted);
    return out;
}

inline Sound farEndSpeech(const QString &folder, double seconds)
{
    return speak(folder, QStringLiteral("en-us+m3"),
                 QStringLiteral("The quarterly figures are in, and the northern region did "
                                "better than we planned. Let us look at the costs next."),
                 seconds);
}

inline Sound nearEndSpeech(const QString &folder, double seconds)
{
    return speak(folder, QStringLiteral("en-gb+f4"),
                 QStringLiteral("Sorry to interrupt, could you go back one slide? I have a "
                                "question about the second column."),
                 seconds);
}

struct EchoPath
{
    int delayMs = 100;
    // Of the direct sound, in dB (the loudspeaker is louder at the microphone than a voice).
    double gainDb = -6;
    // Time for the room's response to fall by 60 dB.
    int reverbMs = 120;
    // How hard the loudspeaker's cone compresses loud sound (0: linear).
    double nonLinearity = 0.3;
    double noiseDb = -55;
    unsigned seed = 7;
};

// What the microphone hears of the far end through the path (noise included).
inline Sound throughEcho(const Sound &farEnd, const EchoPath &path)
{
    std::mt19937 random(path.seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    // The room: the direct sound, then a tail of reflections decaying exponentially.
    const int delay = path.delayMs * rate / 1000;
    const int tail = path.reverbMs * rate / 1000;
    std::vector<float> response(std::size_t(delay + tail), 0.0f);
    response[std::size_t(delay)] = 1.0f;
    const double decay = std::log(1000.0) / std::max(tail, 1);
    for (int i = 1; i < tail; ++i)
        response[std::size_t(delay + i)] = float(0.3 * std::exp(-decay * i) * gauss(random));
    const float gain = float(std::pow(10.0, path.gainDb / 20.0));
    const float noise = float(std::pow(10.0, path.noiseDb / 20.0));

    Sound driven(farEnd.size());
    for (std::size_t i = 0; i < farEnd.size(); ++i) {
        const double x = farEnd[i];
        driven[i] = path.nonLinearity > 0 ? float(std::tanh(x * (1.0 + path.nonLinearity)) /
                                                  std::tanh(1.0 + path.nonLinearity))
                                          : float(x);
    }
    Sound out(farEnd.size(), 0.0f);
    for (std::size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (std::size_t k = std::size_t(delay); k < response.size() && k <= i; ++k) {
            if (response[k] != 0.0f)
                sum += double(response[k]) * driven[i - k];
        }
        out[i] = float(sum) * gain + noise * gauss(random);
    }
    return out;
}

inline Sound add(const Sound &a, const Sound &b)
{
    Sound out(std::max(a.size(), b.size()), 0.0f);
    for (std::size_t i = 0; i < a.size(); ++i)
        out[i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i)
        out[i] += b[i];
    return out;
}

inline std::vector<std::int16_t> toPcm(const Sound &sound)
{
    std::vector<std::int16_t> out(sound.size());
    for (std::size_t i = 0; i < sound.size(); ++i)
        out[i] =
            std::int16_t(std::lround(std::clamp(sound[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
    return out;
}

inline double meanSquare(const Sound &s, std::size_t from, std::size_t to)
{
    double sum = 0;
    to = std::min(to, s.size());
    for (std::size_t i = from; i < to; ++i)
        sum += double(s[i]) * s[i];
    return to > from ? sum / double(to - from) : 0;
}

// Pearson correlation of a and b over [from, to), b shifted by the best lag within maxLag.
inline double bestCorrelation(const Sound &a, const Sound &b, std::size_t from, std::size_t to,
                              int maxLag)
{
    double best = 0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
        std::size_t n = 0;
        for (std::size_t i = from; i + std::size_t(lag) < std::min({to, a.size(), b.size()}); ++i) {
            const double x = a[i];
            const double y = b[i + std::size_t(lag)];
            sa += x;
            sb += y;
            sab += x * y;
            saa += x * x;
            sbb += y * y;
            ++n;
        }
        if (n < 2)
            continue;
        const double cov = sab - sa * sb / double(n);
        const double va = saa - sa * sa / double(n);
        const double vb = sbb - sb * sb / double(n);
        if (va > 0 && vb > 0)
            best = std::max(best, cov / std::sqrt(va * vb));
    }
    return best;
}

// How well the loudness of a clean speaker over time survives in a processed sound: the
// correlation of their 20 ms frame levels (dB), over the frames where the clean speaker talks.
// Gain changes and a phase shift leave it high; cutting the speaker out or drowning him in echo
// brings it down.
inline double envelopeCorrelation(const Sound &clean, const Sound &processed, std::size_t from,
                                  std::size_t to)
{
    const std::size_t frame = rate / 50;
    to = std::min({to, clean.size(), processed.size()});
    std::vector<double> a;
    std::vector<double> b;
    double loudest = -200;
    for (std::size_t at = from; at + frame <= to; at += frame)
        loudest = std::max(loudest, 10 * std::log10(meanSquare(clean, at, at + frame) + 1e-12));
    for (std::size_t at = from; at + frame <= to; at += frame) {
        const double level = 10 * std::log10(meanSquare(clean, at, at + frame) + 1e-12);
        if (level < loudest - 30)
            continue;
        a.push_back(level);
        b.push_back(10 * std::log10(meanSquare(processed, at, at + frame) + 1e-12));
    }
    if (a.size() < 2)
        return 0;
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= double(a.size());
    mb /= double(b.size());
    double cov = 0, va = 0, vb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        cov += (a[i] - ma) * (b[i] - mb);
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[i] - mb) * (b[i] - mb);
    }
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

} // namespace speechsignals
