/*
 * Reads, extends and shortens the conference's list of online-video links by posting queries to
 * three service addresses, with the conference ID looked up in the login configuration for each
 * request. The answers to reading and adding come back in callbacks that send a notification;
 * removal reports nothing. Adding and removing treat the link differently: add accepts text that
 * is already percent-encoded, while remove takes raw text.
 */
#include "model/proxys/PresentVideoProxy.h"

#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServiceRequest.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"

#include <QPointer>

#include <cctype>

namespace {

QString enc(const QString &value)
{
    return MyURLService::encodeURIComponent(value);
}

QString conferenceId()
{
    return UtilityClass::getInstance()->loginConfiguration().value(QStringLiteral("conference_id"));
}

// Text that is already a URI component (only unreserved characters and %XX) goes in as it is;
// anything else is encoded here, so that no value can add or split a field.
QString encodedOnce(const QString &text)
{
    // "a%20b" passes the loop and goes out unchanged, while "a b" fails at the space and is
    // encoded whole. Letters and digits count only below code 128, because isLetterOrNumber also
    // accepts letters such as é.
    static const QString unreserved = QStringLiteral("-_.!~*'()");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            // The length test comes first so that at() stays in range: for "%4" the index is 0 and
            // the size 2, so 0 + 2 >= 2 sends the text to enc.
            if (i + 2 >= text.size() || !isxdigit(text.at(i + 1).toLatin1()) ||
                !isxdigit(text.at(i + 2).toLatin1()))
                return enc(text);
            i += 2;
        } else if (!(c.isLetterOrNumber() && c.unicode() < 128) && !unreserved.contains(c)) {
            return enc(text);
        }
    }
    return text;
}

QString post()
{
    return QLatin1String(MyURLService::SERVICEMETHOD_POST);
}

} // namespace

PresentVideoProxy::PresentVideoProxy() : mvc::Proxy(NAME) {}

QString PresentVideoProxy::listQuery(const QString &conferenceId)
{
    return QStringLiteral("conference_id=") + enc(conferenceId);
}

QString PresentVideoProxy::addQuery(const QVariantMap &link, const QString &conferenceId)
{
    // The meeting screen has encoded both texts already; encoding them again would change them.
    return QStringLiteral("url=") + encodedOnce(link.value(QStringLiteral("url")).toString()) +
           QStringLiteral("&name=") + encodedOnce(link.value(QStringLiteral("name")).toString()) +
           QStringLiteral("&conference_id=") + enc(conferenceId);
}

QString PresentVideoProxy::removeQuery(const QString &link, const QString &conferenceId)
{
    // Encoding is unconditional here, so a link that already holds "%20" would go out with
    // "%2520".
    return QStringLiteral("url=") + enc(link) + QStringLiteral("&conference_id=") +
           enc(conferenceId);
}

void PresentVideoProxy::getPresentVideoData()
{
    QPointer<PresentVideoProxy> self(this);
    ServiceRequest::send(this, ServicesUrl::url(ServicesUrl::VIDEO_PRESENT_PATH),
                         listQuery(conferenceId()), post(), [self](const QString &answer) {
                             if (self)
                                 self->sendNotification(NoticeBoard::POPULATE_PRESENT_VIDEO_RESULT,
                                                        answer);
                         });
}

void PresentVideoProxy::addOnlineVideo(const QVariantMap &link)
{
    // Each add overwrites this field without waiting for earlier answers, so the callback captures
    // its own copy of link.
    addedVideoObject = link;
    QPointer<PresentVideoProxy> self(this);
    // Each answer reports the link of its own request, even when adds overlap.
    ServiceRequest::send(this, ServicesUrl::url(ServicesUrl::ADD_VIDEO_PATH),
                         addQuery(link, conferenceId()), post(), [self, link](const QString &) {
                             if (self)
                                 self->sendNotification(NoticeBoard::VIDEO_LINK_ADDED, link);
                         });
}

void PresentVideoProxy::removeVideoUrl(const QString &link)
{
    ServiceRequest::send(this, ServicesUrl::url(ServicesUrl::REMOVE_VIDEO_PATH),
                         removeQuery(link, conferenceId()), post(), {});
}
