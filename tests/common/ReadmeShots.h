#pragma once

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QtGlobal>

// The README's pictures of the main screens come from the UI tests: with the environment
// variable CONFERENCE_README_SHOTS naming a folder, a test that reaches such a screen keeps
// it there as <screen>-phone.png (360x640) or <screen>-tablet.png (1280x800). Any other window
// size keeps nothing, so that one call after a shot serves every row of a test's size table;
// without the variable nothing is grabbed at all and the test runs as it always does.
namespace ReadmeShots {

inline QString sizeName(const QSize &size)
{
    if (size == QSize(360, 640))
        return QStringLiteral("phone");
    if (size == QSize(1280, 800))
        return QStringLiteral("tablet");
    return {};
}

inline void keep(QQuickWindow *window, const QString &screen)
{
    const QString folder = qEnvironmentVariable("CONFERENCE_README_SHOTS");
    if (folder.isEmpty() || !window)
        return;
    const QString size = sizeName(window->size());
    if (size.isEmpty())
        return;
    const QImage image = window->grabWindow();
    if (image.isNull() || !QDir().mkpath(folder) ||
        !image.save(
            QDir(folder).filePath(screen + QLatin1Char('-') + size + QStringLiteral(".png")))) {
        qWarning("ReadmeShots: could not keep %s-%s in %s", qPrintable(screen), qPrintable(size),
                 qPrintable(folder));
    }
}

} // namespace ReadmeShots
