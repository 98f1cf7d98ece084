#pragma once

#include "mvc/Proxy.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// The meeting's list of online-video links on the web service.
class PresentVideoProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "presentVideoProxy";

    PresentVideoProxy();

    // Its answer sends "populatePresentSlideResult" with the answer text.
    void getPresentVideoData();
    // link: "url" and "name", already percent-encoded by the meeting screen and sent as they
    // are. Its answer sends "videoLinkAdded" with this very link object.
    void addOnlineVideo(const QVariantMap &link);
    // link: the link as text; encoded here. The answer reports nothing.
    void removeVideoUrl(const QString &link);

    // The link object passed to the last add.
    QVariantMap addedVideoObject;

    static QString listQuery(const QString &conferenceId);
    static QString addQuery(const QVariantMap &link, const QString &conferenceId);
    static QString removeQuery(const QString &link, const QString &conferenceId);
};
