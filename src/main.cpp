#include "Conference.h"
#include "platform/Settings.h"
#include "platform/WebViewStartup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

#if __has_include("Views/components/LoginSelectionView.h")
#include "Views/components/LoginSelectionView.h"
#define CONFERENCE_FIRST_SCREEN_BUILT 1
#endif

int main(int argc, char *argv[])
{
    WebViewStartup::initialize();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Tivora"));
    QGuiApplication::setApplicationName(QStringLiteral("conference"));
    QGuiApplication::setApplicationVersion(Settings::instance().appVersion());
    // Skins draw every control themselves; the plain style leaves them room to.
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    Conference conference;
#if defined(CONFERENCE_FIRST_SCREEN_BUILT)
    Conference::registerScreenQml(
        QStringLiteral("LoginSelectionView"),
        QUrl(QStringLiteral("qrc:/app/Views/components/LoginSelectionView.qml")));
    Conference::setFirstScreenFactory([]() -> QObject * { return new LoginSelectionView; });
    LoginSelectionView::registerScreens();
#endif
    conference.initialize();

    Conference::registerQmlTypes();
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        []() { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    conference.applicationComplete();
    QObject::connect(&conference, &Conference::exitRequested, &app, &QCoreApplication::quit);
    return app.exec();
}
