/*
 * Passes an address on only when isAllowed() accepts it.
 */
#include "QtBrowser.h"

#include <QDesktopServices>

bool QtBrowser::openUrl(const QUrl &url)
{
    if (!isAllowed(url)) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}
