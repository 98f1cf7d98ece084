/*
 * Builds service URLs from a switchable base and keeps the end-meeting page in step with that base
 * until a different page has been set.
 */
#include "model/vocs/ServicesUrl.h"

#include "platform/Settings.h"

// These initialisers run in the order written, so BASE_URL_STAGE1 must stay above BASE_URL, and
// BASE_URL above endMeetingURL.
QString ServicesUrl::BASE_URL_MAIN = Settings::instance().baseUrlMain();
QString ServicesUrl::BASE_URL_STAGE1 = Settings::instance().baseUrlStage1();
QString ServicesUrl::BASE_URL = ServicesUrl::BASE_URL_STAGE1;
QString ServicesUrl::endMeetingURL = ServicesUrl::BASE_URL + QLatin1String(ENDMEETING_URL);

QString ServicesUrl::url(const char *path)
{
    return BASE_URL + QString::fromUtf8(path);
}

QString ServicesUrl::url(const QString &path)
{
    return BASE_URL + path;
}

void ServicesUrl::setBaseUrl(const QString &baseUrl)
{
    // Compared before BASE_URL changes, because the default is computed from it; a custom page
    // fails the test and is kept.
    const bool followDefault = endMeetingURL == defaultEndMeetingUrl();
    BASE_URL = baseUrl;
    if (followDefault)
        endMeetingURL = defaultEndMeetingUrl();
}

QString ServicesUrl::defaultEndMeetingUrl()
{
    return BASE_URL + QLatin1String(ENDMEETING_URL);
}

void ServicesUrl::reset()
{
    BASE_URL_MAIN = Settings::instance().baseUrlMain();
    BASE_URL_STAGE1 = Settings::instance().baseUrlStage1();
    BASE_URL = BASE_URL_STAGE1;
    endMeetingURL = defaultEndMeetingUrl();
}
