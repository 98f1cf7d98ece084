/*
 * Runs the client core without a window: it installs the headless browser, starts a
 * HeadlessRunner, feeds it script lines and stays in the event loop until the runner's finished
 * signal supplies the exit status. Lines from a file are all added before the loop starts; lines
 * from standard input arrive while it runs.
 */
#include "HeadlessBrowser.h"
#include "HeadlessRunner.h"
#include "JsonLines.h"
#include "StdinReader.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <memory>

// conference-headless [SCRIPT | -]: the client core driven by a script (see HeadlessRunner),
// read from the named file or, without one or with "-", from standard input.
int main(int argc, char *argv[])
{
    // Nothing is drawn; the core still wants a GUI application for screens and the clipboard.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tivora"));
    QGuiApplication::setApplicationName(QStringLiteral("conference-headless"));

    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() > 1 || args.contains(QStringLiteral("--help"))) {
        std::fputs("usage: conference-headless [SCRIPT | -]\n", stderr);
        return 64;
    }

    PlatformServices::setBrowser(std::make_shared<HeadlessBrowser>());
    HeadlessRunner runner;
    QObject::connect(&runner, &HeadlessRunner::finished, &app, [](int status) {
        StdinReader::stop();
        QCoreApplication::exit(status);
    });
    runner.start();

    const QString script = args.value(0, QStringLiteral("-"));
    if (script == QLatin1String("-")) {
        StdinReader::start([&runner](const QString &line) { runner.addLine(line); },
                           [&runner] { runner.endOfInput(); });
    } else {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            JsonLines::event(
                QStringLiteral("error"),
                {{QStringLiteral("message"), QStringLiteral("cannot read the script ") + script}});
            return 2;
        }
        // readLine leaves the newline at the end of the text, whereas lines from standard input
        // arrive without one.
        while (!file.atEnd())
            runner.addLine(QString::fromUtf8(file.readLine()));
        runner.endOfInput();
    }

    const int status = app.exec();
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    // The event loop has ended and no longer carries out deleteLater, so pending deletions are
    // sent by hand while the application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
