// Costs of the media pipeline on this machine, on the test pattern with sensor-like noise:
// - encoding one picture per layout size, H.264 (as published on the main stream) and Sorenson
//   (the companion), in CPU time of the whole process (x264 uses slice threads) and as the
//   share of one core at the layout's frame rate;
// - Nellymoser encoding of 20 ms of sound;
// - decoding and showing one 320x240 H.264 stream (decode, picture for the video sink, sink);
// - how many 320x240 tiles at 18 frames a second the players keep up with: every picture shown,
//   none later than 100 ms after its time.
// Prints; asserts nothing.

#include "media/AudioEncoder.h"
#include "media/CaptureSettings.h"
#include "media/StreamPlayer.h"
#include "media/TestPattern.h"
#include "media/VideoDecoder.h"
#include "media/VideoEncoder.h"
#include "media/VideoSurface.h"
#include "platform/rtmp/RecordingNetConnection.h"
#include "platform/rtmp/RecordingNetStream.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>
#include <QVideoSink>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The test pattern with sensor-like noise on every pixel below the stamp strip, so that the
// codecs work about as hard as on a camera's picture (a clean pattern is nearly free to code).
QVideoFrame busyPicture(int width, int height, std::uint32_t number, QRandomGenerator &random)
{
    QVideoFrame frame = media::TestPattern::render(width, height, number, 0);
    frame.map(QVideoFrame::ReadWrite);
    const int strip = media::TestPattern::stripRows * media::TestPattern::stripBlockHeight;
    for (int row = strip; row < height; ++row) {
        uchar *line = frame.bits(0) + row * frame.bytesPerLine(0);
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::clamp(int(line[x]) + int(random.bounded(25)) - 12, 16, 235));
    }
    frame.unmap();
    return frame;
}

std::vector<QVideoFrame> pictures(int width, int height, int count)
{
    QRandomGenerator random(7);
    std::vector<QVideoFrame> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(busyPicture(width, height, std::uint32_t(i), random));
    return frames;
}

void encode(benchmark::State &state, media::VideoEncoderSettings::Codec codec)
{
    const int row = int(state.range(0));
    const media::CaptureSettings capture = media::CaptureSettings::forLayout(row, 1);
    media::VideoEncoderSettings settings;
    settings.codec = codec;
    settings.width = capture.width;
    settings.height = capture.height;
    settings.frameRate = capture.frameRate;
    settings.quality = media::CaptureSettings::pictureQuality;
    settings.h264Level = codec == media::VideoEncoderSettings::Codec::H264 ? capture.h264Level : 0;
    media::VideoEncoder encoder;
    if (!encoder.open(settings)) {
        state.SkipWithError("encoder does not open");
        return;
    }
    const auto frames = pictures(capture.width, capture.height, capture.frameRate);
    std::uint32_t n = 0;
    qint64 bytes = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        const auto tags = encoder.encode(frames[n % frames.size()], n * 1000 / 18);
        for (const auto &tag : tags)
            bytes += tag.body.size();
        ++n;
    }
    const double cpuPerFrame = (processCpuMs() - cpuStart) / std::max<std::uint32_t>(1, n);
    state.counters["cpu_ms_per_frame"] = cpuPerFrame;
    state.counters["core_share_at_18fps"] = cpuPerFrame * 18 / 1000.0;
    state.counters["kbit_per_s_at_18fps"] =
        double(bytes) * 8 * 18 / 1000.0 / std::max<std::uint32_t>(1, n);
    state.SetLabel(QStringLiteral("%1x%2").arg(capture.width).arg(capture.height).toStdString());
}

void BM_EncodeH264(benchmark::State &state)
{
    if (!media::VideoEncoder::h264Available()) {
        state.SkipWithError("no libx264");
        return;
    }
    encode(state, media::VideoEncoderSettings::Codec::H264);
}
BENCHMARK(BM_EncodeH264)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeSorenson(benchmark::State &state)
{
    encode(state, media::VideoEncoderSettings::Codec::Sorenson);
}
BENCHMARK(BM_EncodeSorenson)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeNellymoser20ms(benchmark::State &state)
{
    media::AudioEncoder encoder;
    encoder.open(16000);
    QByteArray block(320 * 2, '\0');
    std::int64_t t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder.encode(block, 16000, t));
        t += 20;
    }
}
BENCHMARK(BM_EncodeNellymoser20ms)->Unit(benchmark::kMicrosecond);

// The tags of each picture (a key picture comes with its sequence header).
using Picture = std::vector<media::VideoEncoder::Tag>;

std::vector<Picture> encodedPictures(int width, int height, int count)
{
    media::VideoEncoderSettings settings;
    settings.codec = media::VideoEncoderSettings::Codec::H264;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 18;
    settings.h264Level = 20;
    media::VideoEncoder encoder;
    std::vector<Picture> pictures;
    if (!encoder.open(settings))
        return pictures;
    QRandomGenerator random(11);
    for (int i = 0; i < count; ++i) {
        const auto tags = encoder.encode(busyPicture(width, height, std::uint32_t(i), random),
                                         std::uint32_t(i * 1000 / 18));
        pictures.emplace_back(tags.begin(), tags.end());
    }
    return pictures;
}

void BM_DecodeAndShow320x240(benchmark::State &state)
{
    if (!media::VideoEncoder::h264Available()) {
        state.SkipWithError("no libx264");
        return;
    }
    // Ten seconds, starting with a key picture, played round and round.
    const auto stream = encodedPictures(320, 240, 180);
    media::VideoDecoder decoder;
    QVideoSink sink;
    std::size_t next = 0;
    const double cpuStart = processCpuMs();
    int shown = 0;
    for (auto _ : state) {
        for (const auto &tag : stream[next]) {
            for (const auto &picture : decoder.decode(tag.body, tag.timestampMs)) {
                sink.setVideoFrame(picture.frame);
                ++shown;
            }
        }
        next = (next + 1) % stream.size();
    }
    const double cpuPerFrame = (processCpuMs() - cpuStart) / std::max(1, shown);
    state.counters["cpu_ms_per_frame"] = cpuPerFrame;
    state.counters["core_share_at_18fps"] = cpuPerFrame * 18 / 1000.0;
}
BENCHMARK(BM_DecodeAndShow320x240)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Plays `tiles` streams of 320x240 at 18 fps for `seconds` through players and surfaces as the
// meeting screen has them; true when every tile showed every picture and none late.
struct TileRun
{
    bool keptUp = false;
    double lateP95Ms = 0;
    double shownShare = 0;
};

TileRun playTiles(int tiles, int seconds, const std::vector<Picture> &pictures)
{
    RecordingNetConnection connection;
    std::vector<RecordingNetStream *> streams;
    std::vector<std::unique_ptr<media::VideoSurface>> surfaces;
    std::vector<std::unique_ptr<QVideoSink>> sinks;
    std::vector<double> lateness;
    std::vector<int> shown(std::size_t(tiles), 0);
    std::vector<qint64> sentAt;
    QElapsedTimer clock;
    for (int i = 0; i < tiles; ++i) {
        auto *stream = new RecordingNetStream(&connection, &connection);
        stream->setBufferTime(0);
        stream->play(QStringLiteral("tile%1").arg(i));
        streams.push_back(stream);
        auto surface = std::make_unique<media::VideoSurface>();
        auto sink = std::make_unique<QVideoSink>();
        surface->setVideoSink(sink.get());
        surface->attachNetStream(stream);
        QObject::connect(surface.get(), &media::VideoSurface::frameShown, surface.get(), [&, i] {
            // Pictures come in order: the n-th shown is the n-th sent.
            const int n = shown[std::size_t(i)]++;
            if (n < int(sentAt.size()))
                lateness.push_back(double(clock.elapsed() - sentAt[std::size_t(n)]));
        });
        surfaces.push_back(std::move(surface));
        sinks.push_back(std::move(sink));
    }
    // Every tile gets the same pictures at the same time, as from a server.
    const int total = seconds * 18;
    clock.start();
    int sent = 0;
    QTimer pacer;
    pacer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pacer, &QTimer::timeout, [&] {
        while (sent < total && clock.elapsed() >= qint64(sent) * 1000 / 18) {
            const Picture &picture = pictures[std::size_t(sent) % pictures.size()];
            sentAt.push_back(clock.elapsed());
            for (RecordingNetStream *stream : streams) {
                for (const auto &tag : picture)
                    stream->emitVideo(std::uint32_t(sent * 1000 / 18), tag.body);
            }
            ++sent;
        }
        if (sent >= total)
            pacer.stop();
    });
    pacer.start(5);
    while (clock.elapsed() < qint64(seconds) * 1000 + 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pacer.stop();
    TileRun run;
    int minimum = total;
    for (int count : shown)
        minimum = std::min(minimum, count);
    run.shownShare = double(minimum) / total;
    std::sort(lateness.begin(), lateness.end());
    run.lateP95Ms =
        lateness.empty() ? 0 : lateness[std::size_t(double(lateness.size() - 1) * 0.95)];
    run.keptUp = minimum >= total && run.lateP95Ms < 100;
    surfaces.clear();
    return run;
}

void tileCount()
{
    if (!media::VideoEncoder::h264Available())
        return;
    // Six seconds of pictures, from a key frame, repeated as needed.
    const auto pictures = encodedPictures(320, 240, 18 * 6);
    std::printf(
        "\n320x240 tiles at 18 fps (6 s each; every picture shown, p95 lateness < 100 ms):\n");
    int best = 0;
    for (int tiles = 1; tiles <= 256; tiles = tiles < 8    ? tiles + 1
                                              : tiles < 64 ? tiles + 8
                                                           : tiles + 32) {
        const TileRun run = playTiles(tiles, 6, pictures);
        std::printf("  %2d tiles: %s (fewest shown %.1f %%, p95 lateness %.0f ms)\n", tiles,
                    run.keptUp ? "kept up" : "fell behind", run.shownShare * 100, run.lateP95Ms);
        std::fflush(stdout);
        if (!run.keptUp)
            break;
        best = tiles;
    }
    std::printf("  most tiles kept up: %d\n", best);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tileCount();
    return 0;
}
