// How fast our client takes in a stream from nginx, beside ffmpeg reading the same recording
// with "-c copy -f null -" in the same run. nginx serves a recorded FLV; both readers ask for
// an hour of buffer, so nginx sends as fast as the reader takes it.
//
// Two measures each: "steady" from the first media byte to the end of the stream (ffmpeg's
// own -benchmark rtime, which starts after it opened and probed the input), and "whole" from
// the start of the connect (for ffmpeg: of the process) to the end.
//
// Beside the wall clock each reading records the CPU time the reader spent (ours: this
// process, every thread; ffmpeg: its own utime + stime) and the CPU time nginx spent sending.
// When nginx is busy for most of a reading, the sender bounds what either reader can take, and
// the reader's CPU per byte is what tells how much faster it could go.

#include "ExternalProcess.h"
#include "NginxRtmpServer.h"
#include "ProcessCpu.h"

#include "platform/rtmp/NetStream.h"
#include "platform/rtmp/RtmpNetConnection.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/types.h>

using namespace interop;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<NginxRtmpServer> nginx;
    QString file = QStringLiteral("recording.flv");
    qint64 fileBytes = 0;
    pid_t nginxPid = 0;
    QString error;

    bool setUp()
    {
        if (!dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        const QString vod = dir.filePath(QStringLiteral("vod"));
        QDir().mkpath(vod);
        const QString path = vod + QLatin1Char('/') + file;
        // 60 s of 720p Sorenson Spark at high quality: about 100 MB of video tags.
        const ProcessResult made =
            runProcess(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("testsrc2=size=1280x720:rate=30"), QStringLiteral("-t"),
                        QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("flv1"),
                        QStringLiteral("-q:v"), QStringLiteral("2"), QStringLiteral("-an"), path},
                       300000);
        if (!made.finished || made.exitCode != 0) {
            error = QStringLiteral("ffmpeg could not make the recording: ") +
                    QString::fromUtf8(made.err);
            return false;
        }
        fileBytes = QFileInfo(path).size();
        nginx = std::make_unique<NginxRtmpServer>(dir.filePath(QStringLiteral("nginx")));
        nginx->setVodFolder(vod);
        if (!nginx->start(&error))
            return false;
        nginxPid = pid_t(nginx->pid());
        return true;
    }
};

Fixture *fixture = nullptr;

struct Reading
{
    double steadySeconds = 0;
    double wholeSeconds = 0;
    double readerCpuSeconds = 0;
    double senderCpuSeconds = 0;
    qint64 bytes = 0;
    bool ok = false;
};

double ownCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// nginx runs as one process (master_process off) and names it in its pid file.
std::optional<double> senderCpuSeconds()
{
    const pid_t pid = fixture->nginxPid;
    if (pid <= 0)
        return std::nullopt;
    const auto cpu = ProcessCpu::read(pid);
    if (!cpu)
        return std::nullopt;
    return cpu->totalSeconds();
}

Reading readWithOurClient()
{
    Reading reading;
    QElapsedTimer whole;
    QElapsedTimer steady;
    const double cpuBefore = ownCpuSeconds();
    const double senderBefore = senderCpuSeconds().value_or(0);
    whole.start();
    RtmpNetConnection connection;
    std::unique_ptr<NetStream> stream;
    QEventLoop loop;
    bool ended = false;
    auto finish = [&] {
        if (!ended) {
            ended = true;
            reading.steadySeconds = double(steady.nsecsElapsed()) / 1e9;
            reading.wholeSeconds = double(whole.nsecsElapsed()) / 1e9;
            loop.quit();
        }
    };
    QObject::connect(
        &connection, &NetConnection::netStatus, &loop, [&](const NetStatusEvent &event) {
            if (event.code == QLatin1String(netstatus::connectSuccess)) {
                stream.reset(connection.createStream());
                QObject::connect(stream.get(), &NetStream::videoReceived, &loop,
                                 [&](quint32, const QByteArray &body) {
                                     if (reading.bytes == 0)
                                         steady.start();
                                     reading.bytes += body.size();
                                 });
                QObject::connect(
                    stream.get(), &NetStream::audioReceived, &loop,
                    [&](quint32, const QByteArray &body) { reading.bytes += body.size(); });
                QObject::connect(
                    stream.get(), &NetStream::netStatus, &loop, [&](const NetStatusEvent &s) {
                        if (s.code == QLatin1String("NetStream.Play.Stop") && reading.bytes > 0)
                            finish();
                    });
                stream->setClient([&](const QString &handler, const QList<rtmp::amf::Value> &args) {
                    if (handler == QLatin1String("onPlayStatus") && !args.isEmpty() &&
                        args.first().get("code").toText() == "NetStream.Play.Complete")
                        finish();
                });
                stream->setBufferTime(3600);
                stream->play(fixture->file);
            } else {
                loop.quit();
            }
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    connection.connect(
        fixture->nginx->appUrl().replace(QLatin1String("/live"), QLatin1String("/vod")));
    loop.exec();
    reading.readerCpuSeconds = ownCpuSeconds() - cpuBefore;
    reading.senderCpuSeconds = senderCpuSeconds().value_or(0) - senderBefore;
    reading.ok = ended && reading.bytes > 0;
    return reading;
}

Reading readWithFfmpeg()
{
    Reading reading;
    QElapsedTimer whole;
    const double senderBefore = senderCpuSeconds().value_or(0);
    whole.start();
    const ProcessResult result = runProcess(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-benchmark"),
         QStringLiteral("-rtmp_buffer"), QStringLiteral("3600000"), QStringLiteral("-i"),
         fixture->nginx->vodUrl(fixture->file), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        120000);
    reading.wholeSeconds = double(whole.nsecsElapsed()) / 1e9;
    const QString log = QString::fromUtf8(result.err);
    const QRegularExpressionMatch rtime =
        QRegularExpression(QStringLiteral("rtime=([0-9.]+)s")).match(log);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("video:([0-9]+)kB audio:([0-9]+)kB")).match(log);
    reading.senderCpuSeconds = senderCpuSeconds().value_or(0) - senderBefore;
    const QRegularExpressionMatch times =
        QRegularExpression(QStringLiteral("utime=([0-9.]+)s stime=([0-9.]+)s")).match(log);
    if (times.hasMatch())
        reading.readerCpuSeconds = times.captured(1).toDouble() + times.captured(2).toDouble();
    if (rtime.hasMatch())
        reading.steadySeconds = rtime.captured(1).toDouble();
    if (size.hasMatch())
        reading.bytes = (size.captured(1).toLongLong() + size.captured(2).toLongLong()) * 1024;
    reading.ok = result.finished && result.exitCode == 0 && rtime.hasMatch() && reading.bytes > 0;
    if (!reading.ok)
        std::fprintf(stderr, "bench_rtmpqt: ffmpeg: %s\n", qPrintable(log.right(600)));
    return reading;
}

void report(benchmark::State &state, Reading (*read)(), bool steady)
{
    if (!fixture) {
        state.SkipWithError("no fixture");
        return;
    }
    qint64 bytes = 0;
    double readerCpu = 0;
    double senderCpu = 0;
    for (auto _ : state) {
        const Reading reading = read();
        if (!reading.ok) {
            state.SkipWithError("the read did not complete");
            return;
        }
        state.SetIterationTime(steady ? reading.steadySeconds : reading.wholeSeconds);
        bytes += reading.bytes;
        readerCpu += reading.readerCpuSeconds;
        senderCpu += reading.senderCpuSeconds;
    }
    state.SetBytesProcessed(bytes);
    // Summed over the iterations, since /proc counts nginx's time in 10 ms ticks.
    if (bytes > 0) {
        state.counters["reader_cpu_ms_per_100MB"] = readerCpu * 1e3 * 1e8 / double(bytes);
        // What nginx needs to send 100 MB bounds every reader: 50 ms means 2 GB/s at most.
        state.counters["nginx_cpu_ms_per_100MB"] = senderCpu * 1e3 * 1e8 / double(bytes);
    }
}

void BM_OurClientSteady(benchmark::State &state)
{
    report(state, readWithOurClient, true);
}
void BM_FfmpegSteady(benchmark::State &state)
{
    report(state, readWithFfmpeg, true);
}
void BM_OurClientWhole(benchmark::State &state)
{
    report(state, readWithOurClient, false);
}
void BM_FfmpegWhole(benchmark::State &state)
{
    report(state, readWithFfmpeg, false);
}

BENCHMARK(BM_OurClientSteady)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegSteady)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurClientWhole)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegWhole)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!NginxRtmpServer::available(&why) || !programExists(QStringLiteral("ffmpeg"))) {
        std::fprintf(stderr, "bench_rtmpqt: skipped: %s\n",
                     qPrintable(why.isEmpty() ? QStringLiteral("ffmpeg is missing") : why));
        return 0;
    }
    Fixture setup;
    if (!setup.setUp()) {
        std::fprintf(stderr, "bench_rtmpqt: %s\n", qPrintable(setup.error));
        return 1;
    }
    fixture = &setup;
    std::fprintf(stderr, "bench_rtmpqt: recording of %lld bytes served by nginx\n",
                 static_cast<long long>(setup.fileBytes));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture = nullptr;
    return 0;
}
