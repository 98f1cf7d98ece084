#pragma once

#include "rtmp/amf/Value.h"

#include <QJsonValue>
#include <QVariant>

#include <any>

// Notification bodies written as JSON for the runner's output. Secrets never appear: the
// credentials of a sign-in are written without their password.
class BodyJson
{
public:
    static QJsonValue fromAny(const std::any &body);
    static QJsonValue fromAmf(const rtmp::amf::Value &value);
    static QJsonValue fromVariant(const QVariant &value);
};
