#include "StdinReader.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> accepting{false};

// Receives the lines on the main thread. Never deleted: the reading thread may still hold it
// when the run ends while input stays open.
QObject *sink()
{
    static QObject *object = new QObject;
    return object;
}

} // namespace

void StdinReader::start(LineHandler onLine, EndHandler onEnd)
{
    QObject *target = sink();
    accepting = true;
    std::thread([target, onLine = std::move(onLine), onEnd = std::move(onEnd)] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!accepting)
                return;
            QMetaObject::invokeMethod(
                target, [onLine, text = QString::fromStdString(line)] { onLine(text); },
                Qt::QueuedConnection);
        }
        if (accepting)
            QMetaObject::invokeMethod(
                target, [onEnd] { onEnd(); }, Qt::QueuedConnection);
    }).detach();
}

void StdinReader::stop()
{
    accepting = false;
}
