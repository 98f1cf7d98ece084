#pragma once

#include <QObject>
#include <QString>

class QTimer;

// "You are muted": a short hint while the user speaks with his microphone off, from the
// microphone's own level (the microphone is heard, never sent, while it is off). It goes a
// moment after the speech stops, or at once when the microphone is switched on.
class MutedHint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    static constexpr int lingerMs = 2000;

    explicit MutedHint(QObject *parent = nullptr);

    bool shown() const { return isShown; }
    QString text() const { return QStringLiteral("You are muted"); }

    // What the hint follows: whether the microphone is sent, and whether it hears speech.
    void update(bool microphoneOn, bool speaking);

signals:
    void shownChanged();

private:
    void setShown(bool on);

    bool isShown = false;
    QTimer *linger;
};
