/*
 * isAllowed() alone decides the return value and which list receives the address.
 */
#include "RecordingBrowser.h"

bool RecordingBrowser::openUrl(const QUrl &url)
{
    if (!isAllowed(url)) {
        refused.append(url);
        return false;
    }
    opened.append(url);
    return true;
}
