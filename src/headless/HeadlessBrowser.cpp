/*
 * Asks isAllowed() about the address, prints a browser or browserRefused line and returns that
 * same decision.
 */
#include "HeadlessBrowser.h"

#include "JsonLines.h"

#include <QJsonObject>

bool HeadlessBrowser::openUrl(const QUrl &url)
{
    const bool allowed = isAllowed(url);
    JsonLines::event(allowed ? QStringLiteral("browser") : QStringLiteral("browserRefused"),
                     {{QStringLiteral("url"), url.toString()}});
    return allowed;
}
