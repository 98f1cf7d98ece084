/*
 * Writes accepted operations to calls instead of driving a page. install() makes the
 * EmbeddedPlayer factory produce these doubles and track them in the static made list.
 */
#include "platform/doubles/RecordingEmbeddedPlayer.h"

QList<RecordingEmbeddedPlayer *> RecordingEmbeddedPlayer::made;

void RecordingEmbeddedPlayer::install()
{
    made.clear();
    EmbeddedPlayer::setFactory([](QObject *parent) -> EmbeddedPlayer * {
        auto *player = new RecordingEmbeddedPlayer(parent);
        made.append(player);
        // A deleted player leaves the list, so no dangling pointer stays in made; the pointer is
        // only compared here, never dereferenced.
        QObject::connect(player, &QObject::destroyed, [player] { made.removeAll(player); });
        return player;
    });
}

bool RecordingEmbeddedPlayer::load(const QUrl &address)
{
    if (!isAllowedAddress(address))
        return false;
    loads.append(address);
    calls.append(QStringLiteral("load ") + address.toString());
    return true;
}

void RecordingEmbeddedPlayer::loadVideoById(const QString &videoId, double startSeconds)
{
    calls.append(QStringLiteral("loadVideoById %1 %2").arg(videoId).arg(startSeconds));
}

void RecordingEmbeddedPlayer::stopVideo()
{
    calls.append(QStringLiteral("stopVideo"));
}

void RecordingEmbeddedPlayer::setSize(int width, int height)
{
    size = QSize(width, height);
    calls.append(QStringLiteral("setSize %1 %2").arg(width).arg(height));
}

void RecordingEmbeddedPlayer::becomeReady()
{
    // Set before the signals, so that a directly connected slot asking isReady() already gets
    // true.
    readyNow = true;
    emit initialised();
    emit ready();
}
