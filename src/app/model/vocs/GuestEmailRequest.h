#pragma once

#include <QMetaType>
#include <QString>

// Body of "sendGuestEmail": `emails` holds the chosen guests' addresses joined by ",".
struct GuestEmailRequest
{
    QString conference_id;
    QString emails;
    QString msg;
    QString host_email;
    QString host_name;
};

Q_DECLARE_METATYPE(GuestEmailRequest)
