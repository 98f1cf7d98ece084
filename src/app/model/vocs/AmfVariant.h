#pragma once

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QVariant>

#include <any>

// Converts between the media server's AMF values and the QVariant forms that the session
// state and QML use. Objects become QVariantMap (whose keys are sorted, so the wire order of
// slots is lost on the way), dense arrays QVariantList, dates QDateTime in UTC.
class AmfVariant
{
public:
    static QVariant toVariant(const rtmp::amf::Value &value);
    static QVariantMap toVariantMap(const rtmp::amf::Value &value);
    static rtmp::amf::Value fromVariant(const QVariant &value);

    // A record handed over in a notification body: an rtmp::amf::Value as it stands, or a
    // QVariantMap / QVariantList / QVariant / QString converted; undefined for anything else.
    static rtmp::amf::Value fromBody(const std::any &body);
};
