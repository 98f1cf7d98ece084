#pragma once

#include "mvc/Proxy.h"

#include <QObject>
#include <QString>

// The host's slide presentations: the list (a link of the host's start-up chain) and deletion.
class PresentSlideProxy : public QObject, public mvc::Proxy
{
    Q_OBJECT

public:
    static constexpr const char *NAME = "presentSlideProxy";

    PresentSlideProxy();

    // Its answer sends "saveMediaServerUrl", "presentSlideResultComplete" (answer text) and
    // "getPresentVideoData", in that order. A failure sends nothing.
    void getPresenterSlides();
    // The answer is not examined and reports nothing.
    void deletepresentation(const QString &presentationID);

    // Lower-case hex MD5 of hash prefix, operator ID and hash suffix.
    static QString hashID(const QString &opID);
    static QString listQuery(const QString &opID);
    static QString deleteQuery(const QString &opID, const QString &presentationID);
};
