#include "Conference.h"
#include "Views/components/LoginSelectionView.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/WebViewStartup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QUrl>

#include <memory>

int main(int argc, char *argv[])
{
    WebViewStartup::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tivora"));
    QGuiApplication::setApplicationName(QStringLiteral("conference"));
    QGuiApplication::setApplicationVersion(Settings::instance().appVersion());

    Conference conference;
    // The login selection screen is the first screen; the sign-in screens come with it.
    LoginSelectionView::registerScreens();
    conference.initialize();

    Conference::registerQmlTypes();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, &app,
        []() { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    if (engine->rootObjects().isEmpty()) {
        return 1;
    }
    conference.applicationComplete();
    QObject::connect(&conference, &Conference::exitRequested, &app, &QCoreApplication::quit);
    const int status = app.exec();

    // The drawing goes first, so that no binding outlives the objects it shows.
    engine.reset();
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
