#pragma once

#include <QMetaType>
#include <QString>

// Body of "sendInvitaionsEmails", built by the meeting screen.
struct InvitationRequest
{
    QString conference_id;
    QString emails;
    QString days;
    QString msg;
    QString host_email;
    QString host_name;
};

Q_DECLARE_METATYPE(InvitationRequest)
