#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The splash screen: the application's embedded splash picture, scaled to fill the window
// ("zoom"), shown for at least MINIMUM_TIME_MS from the start.
class DynamicSplash : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source CONSTANT)
    Q_PROPERTY(QString scaleMode READ scaleMode CONSTANT)
    Q_PROPERTY(int minimumTime READ minimumTime CONSTANT)

public:
    static constexpr int MINIMUM_TIME_MS = 3000;

    explicit DynamicSplash(QObject *parent = nullptr);

    QUrl source() const;
    QString scaleMode() const { return QStringLiteral("zoom"); }
    int minimumTime() const { return MINIMUM_TIME_MS; }
};
