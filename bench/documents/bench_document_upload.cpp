// What a user waits for and what the device spends when a file goes into the document centre:
// the upload of a 50 MB file through the client's own upload (the one the meeting screen
// starts) to the local meeting service, beside `curl -F` of the same file with the same fields
// in the same run; how often the progress group moves; and the client's resident memory at
// rest and at its peak during the upload. Prints the figures; asserts nothing.
//
//   bench_document_upload [--megabytes=50] [--runs=3]
#include "MeetingServiceProcess.h"

#include "Views/components/DocumentUpload.h"
#include "model/proxys/DocumentCenterProxy.h"
#include "model/vocs/KeyValueRecord.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKb()
{
    // The upload runs inside this process, so its own status file shows the client's memory. A
    // line such as "VmRSS:   12345 kB" gives 12345; -1 means the file or the line was not found.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Sorts its own copy. With an even count the upper of the two middle values is taken: 10, 20, 30,
// 40 gives index 2, so 30. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Run
{
    double seconds = 0;
    int reports = 0;
    std::vector<double> stepGapsMs; // between changes of the shown percentage
    long peakKb = 0;
    // Stays false unless the upload reports completion, so a failed one is printed as FAILED.
    bool ok = false;
};

Run clientUpload(const QString &path)
{
    // Everything the handlers below capture by reference lives in this call, which does not return
    // until the local event loop has been told to quit by completed or failed.
    Run run;
    DocumentUpload upload;
    QEventLoop loop;
    QElapsedTimer clock;
    // No percentage seen yet. The first one sets the mark without recording a gap, so 0, 1, 2
    // leaves two gaps.
    int shown = -1;
    double lastStep = 0;
    QTimer sampler;
    // Catches memory peaks between progress reports, as far as the event loop gets to turn.
    sampler.setInterval(5);
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { run.peakKb = std::max(run.peakKb, residentKb()); });
    QObject::connect(&upload, &DocumentUpload::progress, [&](qint64 sent, qint64 total) {
        ++run.reports;
        run.peakKb = std::max(run.peakKb, residentKb());
        const int percent = DocumentUpload::percentOf(sent, total);
        // Several reports within the same percent make one step, and a jump from 3 to 5 is one
        // step too.
        if (percent != shown) {
            const double now = clock.nsecsElapsed() / 1e6;
            if (shown >= 0)
                run.stepGapsMs.push_back(now - lastStep);
            shown = percent;
            lastStep = now;
        }
    });
    QObject::connect(&upload, &DocumentUpload::completed, [&] {
        run.ok = true;
        loop.quit();
    });
    QObject::connect(&upload, &DocumentUpload::failed, [&](const QString &fault) {
        std::fprintf(stderr, "upload failed: %s\n", qPrintable(fault));
        loop.quit();
    });
    sampler.start();
    // Started before start(), so whatever the upload prepares there is part of the measured time.
    clock.start();
    upload.start(path);
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    return run;
}

double curlUpload(const QString &path, bool *ok)
{
    // The body goes to /dev/null and -w prints the status code, so stdout holds exactly "200" when
    // the upload was accepted; -sS silences the progress meter but keeps error messages.
    QStringList arguments{QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                          QStringLiteral("-w"), QStringLiteral("%{http_code}")};
    // The fields come from the same function as the client's, so both uploads carry the same form.
    const WebRequest::Fields fields = DocumentCenterProxy::uploadFields();
    for (const auto &field : fields)
        arguments << QStringLiteral("-F") << field.first + QLatin1Char('=') + field.second;
    // The @ makes curl send the content of the file as a file part instead of the path as text.
    arguments << QStringLiteral("-F") << QStringLiteral("Filedata=@") + path
              << DocumentCenterProxy::scriptUrl();
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), arguments);
    curl.waitForFinished(600000);
    // Covers the start of the curl process as well as the transfer. Read before the result is
    // checked, so a failed run has a time too.
    const double seconds = clock.nsecsElapsed() / 1e9;
    *ok = curl.exitCode() == 0 && curl.readAllStandardOutput() == "200";
    return seconds;
}

int option(const QStringList &args, const QString &name, int fallback)
{
    for (const QString &arg : args) {
        if (arg.startsWith(QStringLiteral("--") + name + QLatin1Char('=')))
            return arg.section(QLatin1Char('='), 1).toInt();
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Needs the application object, from which applicationDirPath() gets the place of the program;
    // the default is the directory above it.
    if (qEnvironmentVariableIsEmpty("CONFERENCE_BINARY_DIR"))
        qputenv("CONFERENCE_BINARY_DIR", QCoreApplication::applicationDirPath().toUtf8() + "/..");
    const QStringList args = app.arguments();
    const int megabytes = option(args, QStringLiteral("megabytes"), 50);
    const int runs = option(args, QStringLiteral("runs"), 3);

    QTemporaryDir dir;
    MeetingServiceProcess service;
    if (!dir.isValid() || !service.start(dir.filePath(QStringLiteral("service")))) {
        std::fprintf(stderr, "cannot start meeting-service: %s\n", qPrintable(service.errorText));
        return 1;
    }
    const QJsonObject meeting = service.control(
        "POST", QStringLiteral("/meetings"),
        {{QStringLiteral("title"), QStringLiteral("Upload")},
         {QStringLiteral("host"), QJsonObject{{QStringLiteral("username"), "benchhost"},
                                              {QStringLiteral("password"), "bench-secret-pw"}}}});
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(true);
    // Stands in for a sign-in: the host's ids are put into the shared state as a login answer
    // would carry them. toVariant() is there because the user id may be a JSON number, for which
    // toString() alone gives an empty string.
    state->setLoginConfiguration(KeyValueRecord::parse(
        QStringLiteral("status=1&user_id=%1&conference_id=%2")
            .arg(meeting.value(QStringLiteral("host_user_id")).toVariant().toString(),
                 meeting.value(QStringLiteral("conference_id")).toString())));
    // Has to be set before the first upload asks for the service's address.
    ServicesUrl::setBaseUrl(service.baseUrl());

    const QString path = dir.filePath(QStringLiteral("upload.bin"));
    {
        // The inner scope closes the file, and so writes out its buffer, before anything uploads
        // it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, '\0');
        // Bytes 17, 148, 23 and so on: as 131 is odd, each run of 256 holds every byte value once,
        // so the content is the same in every run but not uniform.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + 17);
        for (int i = 0; i < megabytes; ++i)
            file.write(block);
    }
    // Decimal megabytes for the throughput: 50 MiB is 52.4 MB.
    const double mb = megabytes * 1048576.0 / 1e6;

    std::printf("document upload of %d MiB to meeting-service on loopback, %d runs\n", megabytes,
                runs);
    for (int i = 0; i < runs; ++i) {
        // Read anew before each run, so memory kept from an earlier upload counts as rest and not
        // as growth.
        const long restingKb = residentKb();
        const Run client = clientUpload(path);
        bool curlOk = false;
        const double curlSeconds = curlUpload(path, &curlOk);
        const double gaps = median(client.stepGapsMs);
        const double maxGap =
            client.stepGapsMs.empty()
                ? 0
                : *std::max_element(client.stepGapsMs.begin(), client.stepGapsMs.end());
        // The gaps lie between steps, hence one step more than gaps.
        std::printf("run %d: client %.2f s (%.0f MB/s)%s, curl -F %.2f s (%.0f MB/s)%s; "
                    "%d progress reports, %zu steps of the percentage, median %.1f ms apart, "
                    "longest %.1f ms; resident %ld MB at rest, peak %ld MB (+%ld kB)\n",
                    i + 1, client.seconds, mb / client.seconds, client.ok ? "" : " FAILED",
                    curlSeconds, mb / curlSeconds, curlOk ? "" : " FAILED", client.reports,
                    client.stepGapsMs.size() + 1, gaps, maxGap, restingKb / 1024,
                    client.peakKb / 1024, client.peakKb - restingKb);
        std::fflush(stdout);
    }
    return 0;
}
