#pragma once

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in; it needs
// none of their declarations.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

#include <QMetaType>
#include <QString>

// A status report of a connection, a stream or a shared object: the code decides, the info
// object carries every member the server sent (clientid, details, ...).
struct NetStatusEvent
{
    QString code;
    QString level; // "status", "error" or "warning"
    QString description;
    rtmp::amf::Value info; // an object; code, level and description are members too

    static NetStatusEvent make(const QString &code, const QString &level,
                               const QString &description = {},
                               rtmp::amf::Value extraInfo = rtmp::amf::Value::object());
    // Reads code, level and description from an info object as a server sends it.
    static NetStatusEvent fromInfo(const rtmp::amf::Value &info);
};

Q_DECLARE_METATYPE(NetStatusEvent)

namespace netstatus {
inline constexpr const char *connectSuccess = "NetConnection.Connect.Success";
inline constexpr const char *connectFailed = "NetConnection.Connect.Failed";
inline constexpr const char *connectRejected = "NetConnection.Connect.Rejected";
inline constexpr const char *connectClosed = "NetConnection.Connect.Closed";
inline constexpr const char *levelStatus = "status";
inline constexpr const char *levelError = "error";
} // namespace netstatus
