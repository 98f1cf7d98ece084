#pragma once

#include <QString>

#include <memory>

class Conference;
class QQmlApplicationEngine;
class QQuickWindow;

// The client's start-up and end as every platform runs them, shared by main() and the start-up
// benchmark so that what is timed is what people run:
//   ClientStartup::beforeApplication(); QGuiApplication app(...); ClientStartup::nameApplication();
//   ClientStartup client; if (!client.load()) return 1; return client.exec();
class ClientStartup
{
public:
    // The web engine's attributes, wanted before any application object exists.
    static void beforeApplication();
    // The names under which settings and stores are kept.
    static void nameApplication();

    ClientStartup();
    // The drawing goes first, so that no binding outlives the objects it shows.
    ~ClientStartup();

    // Makes the conference with its first screens and loads its drawing; false when the
    // drawing cannot be made.
    bool load();
    // Runs the event loop until the conference asks to end.
    int exec();

    Conference &conference() const { return *conferenceObject; }
    QQuickWindow *window() const;

private:
    std::unique_ptr<Conference> conferenceObject;
    std::unique_ptr<QQmlApplicationEngine> engine;
};
