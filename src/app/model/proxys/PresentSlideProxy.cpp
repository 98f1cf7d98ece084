/*
 * Posts two requests to one service address, one that lists an operator's slide presentations and
 * one that deletes a presentation, each carrying the operator ID and a hash derived from it.
 * Listing has follow-up work: its answer or failure arrives in a callback, which sends
 * notifications in a fixed order and so hands control to the next step. Deleting sends no
 * notification.
 */
#include "model/proxys/PresentSlideProxy.h"

#include "ApplicationFacade.h"
#include "model/vocs/MyURLService.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServiceRequest.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/Settings.h"

#include <QCryptographicHash>
#include <QPointer>

namespace {

QString enc(const QString &value)
{
    return MyURLService::encodeURIComponent(value);
}

QString operatorId()
{
    return UtilityClass::getInstance()->loginConfiguration().value(QStringLiteral("opID"));
}

} // namespace

PresentSlideProxy::PresentSlideProxy() : mvc::Proxy(NAME) {}

QString PresentSlideProxy::hashID(const QString &opID)
{
    const Settings &settings = Settings::instance();
    // The three parts are joined without a separator and hashed as UTF-8 bytes, so prefix "a", ID
    // "7" and suffix "b" give the digest of "a7b".
    const QByteArray text = (settings.hashPrefix() + opID + settings.hashSuffix()).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

QString PresentSlideProxy::listQuery(const QString &opID)
{
    return QStringLiteral("hashID=") + enc(hashID(opID)) +
           QStringLiteral("&action=enumeratePresentations&opID=") + enc(opID);
}

QString PresentSlideProxy::deleteQuery(const QString &opID, const QString &presentationID)
{
    return QStringLiteral("hashID=") + enc(hashID(opID)) + QStringLiteral("&presentationID=") +
           enc(presentationID) + QStringLiteral("&action=deletePresentation&opID=") + enc(opID);
}

void PresentSlideProxy::getPresenterSlides()
{
    // Guards against the proxy being destroyed before the answer comes: QPointer turns null with
    // its QObject, and the callbacks then stop.
    QPointer<PresentSlideProxy> self(this);
    ServiceRequest::send(
        this, ServicesUrl::url(ServicesUrl::SLIDE_PRESENTER), listQuery(operatorId()),
        QLatin1String(MyURLService::SERVICEMETHOD_POST),
        [self](const QString &answer) {
            if (!self)
                return;
            // Each of these is handled fully before the next is sent.
            self->sendNotification(NoticeBoard::SAVE_MEDIA_SERVER_URL);
            // A receiver of the notification may have destroyed the proxy, so the pointer is
            // tested anew before each further send.
            if (!self)
                return;
            self->sendNotification(NoticeBoard::PRESENT_SLIDE_RESULT, answer);
            if (!self)
                return;
            self->sendNotification(ApplicationFacade::GET_PRESENT_VIDEO_DATA);
        },
        [self](const QString &) {
            // The meeting does not need the decks: it goes on without any.
            if (!self)
                return;
            self->sendNotification(NoticeBoard::SAVE_MEDIA_SERVER_URL);
            if (!self)
                return;
            self->sendNotification(ApplicationFacade::GET_PRESENT_VIDEO_DATA);
        });
}

void PresentSlideProxy::deletepresentation(const QString &presentationID)
{
    ServiceRequest::send(this, ServicesUrl::url(ServicesUrl::SLIDE_PRESENTER),
                         deleteQuery(operatorId(), presentationID),
                         QLatin1String(MyURLService::SERVICEMETHOD_POST), {});
}
