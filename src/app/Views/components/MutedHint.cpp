/*
 * Turns reports of microphone state and speech into one flag: each report of speech while muted
 * restarts a single-shot timer, so the hint goes 2000 ms after the last one.
 */
#include "Views/components/MutedHint.h"

#include <QTimer>

MutedHint::MutedHint(QObject *parent) : QObject(parent), linger(new QTimer(this))
{
    linger->setSingleShot(true);
    linger->setInterval(lingerMs);
    connect(linger, &QTimer::timeout, this, [this] { setShown(false); });
}

void MutedHint::update(bool microphoneOn, bool speaking)
{
    if (microphoneOn) {
        linger->stop();
        setShown(false);
        return;
    }
    if (speaking) {
        setShown(true);
        linger->start();
    }
}

void MutedHint::setShown(bool on)
{
    if (isShown == on)
        return;
    isShown = on;
    emit shownChanged();
}
