#pragma once

#include <QUrl>

// Opens pages in the device's browser. Only http and https addresses are ever opened,
// whatever a server or a message holds; anything else is refused.
class Browser
{
public:
    virtual ~Browser() = default;

    // Returns false when the address was refused or could not be handed to the browser.
    virtual bool openUrl(const QUrl &url) = 0;

    // The one rule every implementation applies before opening.
    static bool isAllowed(const QUrl &url)
    {
        const QString scheme = url.scheme().toLower();
        return url.isValid() && !url.host().isEmpty() &&
               (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    }
};
