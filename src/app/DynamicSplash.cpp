/*
 * Answers the fixed qrc address from which the splash picture loads.
 */
#include "DynamicSplash.h"

DynamicSplash::DynamicSplash(QObject *parent) : QObject(parent) {}

QUrl DynamicSplash::source() const
{
    return QUrl(QStringLiteral("qrc:/app/assets/splash.png"));
}
