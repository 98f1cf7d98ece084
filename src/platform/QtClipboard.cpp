/*
 * Checks for a QGuiApplication before touching the clipboard, which Qt offers only there;
 * otherwise text() returns an empty string.
 */
#include "QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtClipboard::setText(const QString &text)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::clipboard()->setText(text);
    }
}

QString QtClipboard::text() const
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return QGuiApplication::clipboard()->text();
    }
    return {};
}
