/*
 * Builds status events from two directions: make() assembles an info object from separate strings,
 * while fromInfo() pulls the strings out of a received value. Both leave info as an object,
 * whatever kind of value they were given.
 */
#include "NetStatusEvent.h"

namespace {

// A value that is not a string gives an empty QString; a numeric code, for example, is not
// converted.
QString text(const rtmp::amf::Value &v)
{
    return v.isString() ? QString::fromStdString(v.asString()) : QString();
}

} // namespace

NetStatusEvent NetStatusEvent::make(const QString &code, const QString &level,
                                    const QString &description, rtmp::amf::Value extraInfo)
{
    NetStatusEvent event;
    event.code = code;
    event.level = level;
    event.description = description;
    if (!extraInfo.isObject())
        extraInfo = rtmp::amf::Value::object();
    rtmp::amf::Value info =
        rtmp::amf::Value::object({{"level", level.toStdString()}, {"code", code.toStdString()}});
    if (!description.isEmpty())
        info.set("description", description.toStdString());
    for (const auto &[key, value] : extraInfo.asObject().members) {
        // The explicit arguments win: from extra info with code "X" and clientid "7" only clientid
        // is taken over. A description in the extra info is skipped even when the argument is
        // empty.
        if (key != "level" && key != "code" && key != "description")
            info.set(key, value);
    }
    event.info = info;
    return event;
}

NetStatusEvent NetStatusEvent::fromInfo(const rtmp::amf::Value &info)
{
    NetStatusEvent event;
    event.code = text(info.get("code"));
    event.level = text(info.get("level"));
    event.description = text(info.get("description"));
    if (info.isObject()) {
        event.info = info;
    } else {
        // Some servers send the info as an ECMA array; the consumers read it as an object.
        event.info = rtmp::amf::Value::object(
            info.isArray() ? info.asArray().assoc : std::vector<rtmp::amf::Value::Member>{});
    }
    return event;
}
