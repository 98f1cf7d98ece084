/*
 * Brings the client up and takes it down in a fixed order around the Qt application object. load()
 * makes the conference, registers screens and QML types, and only then loads the QML that uses
 * them. The destructor goes the other way and drops the engine before the conference.
 */
#include "ClientStartup.h"

#include "Conference.h"
#include "Views/components/LoginSelectionView.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"
#include "platform/Settings.h"
#include "platform/WebViewStartup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

void ClientStartup::beforeApplication()
{
    WebViewStartup::initialize();
}

void ClientStartup::nameApplication()
{
    QGuiApplication::setOrganizationName(QStringLiteral("Tivora"));
    QGuiApplication::setApplicationName(QStringLiteral("conference"));
    QGuiApplication::setApplicationVersion(Settings::instance().appVersion());
}

ClientStartup::ClientStartup() = default;

// The conference is a member and so still exists while this body runs.
ClientStartup::~ClientStartup()
{
    engine.reset();
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    // The event loop has ended by now, so objects waiting in deleteLater() are deleted here by
    // hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ClientStartup::load()
{
    conferenceObject = std::make_unique<Conference>();
    // The login selection screen is the first screen; the sign-in screens come with it.
    LoginSelectionView::registerScreens();
    conferenceObject->initialize();

    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlApplicationEngine>();
    // The queued connection delays the exit until the event loop runs; a failure already visible
    // after load() is caught by the check for root objects below.
    QObject::connect(
        engine.get(), &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
        []() { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    if (engine->rootObjects().isEmpty()) {
        return false;
    }
    conferenceObject->applicationComplete();
    QObject::connect(conferenceObject.get(), &Conference::exitRequested,
                     QCoreApplication::instance(), &QCoreApplication::quit);
    return true;
}

int ClientStartup::exec()
{
    return QCoreApplication::exec();
}

// Null before load() and when the root object is not a window.
QQuickWindow *ClientStartup::window() const
{
    return engine && !engine->rootObjects().isEmpty()
               ? qobject_cast<QQuickWindow *>(engine->rootObjects().first())
               : nullptr;
}
