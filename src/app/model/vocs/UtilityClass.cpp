/*
 * Fills and derives the shared session state: sign-in and media-server texts are parsed into
 * records, an attendee list becomes an ordered ID list, and that list is turned into a
 * guest-rights map. addAttendeeIDs() has to run before addGuestRights(), which reads the stored
 * IDs, default rights and client ID as they are at that moment. Streams and the connection are
 * kept as guarded pointers, and setting the one already held emits nothing.
 */
#include "model/vocs/UtilityClass.h"

#include "Views/renderers/MyPopupComponent.h"

#include <QVariant>

#include <algorithm>
#include <stdexcept>

namespace {

// Up only while getInstance() runs the constructor, which throws at any other time.
bool constructing = false;

// TOTAL as a whole number; anything that is no number counts as 0.
qint64 wholeNumber(const QVariant &value)
{
    bool ok = false;
    qint64 n = 0;
    // Text is tried as an integer first, so large whole numbers keep their full precision. " 12 "
    // gives 12, while "12.7" fails that step, is read as a double and is cut to 12.
    if (value.userType() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        n = text.toLongLong(&ok);
        if (!ok) {
            const double d = text.toDouble(&ok);
            // Casting a double that does not fit qint64, or a NaN, is undefined, so the range is
            // checked first; "1e20" gives 0.
            n = ok && d > -1e15 && d < 1e15 ? static_cast<qint64>(d) : 0;
        }
    } else {
        const double d = value.toDouble(&ok);
        n = ok && d > -1e15 && d < 1e15 ? static_cast<qint64>(d) : 0;
    }
    return ok ? n : 0;
}

} // namespace

const QStringList &UtilityClass::guestRightNames()
{
    static const QStringList names = {
        QStringLiteral("VOIP"),
        QStringLiteral("LIVE_VIDEO"),
        QStringLiteral("NOTES"),
        QStringLiteral("UPLOAD_FILES"),
        QStringLiteral("DOWNLOAD_FILES"),
        QStringLiteral("WHITEBOARD"),
        QStringLiteral("COBROWSER"),
        QStringLiteral("RAISE_HAND"),
        QStringLiteral("RECORD"),
        QStringLiteral("DOCCENTER_LIVE_LINKS"),
        QStringLiteral("CHAT_ONLY_WITH_HOST"),
        QStringLiteral("PRIVATE_TEXT_CHAT"),
        QStringLiteral("TEXT_CHAT"),
    };
    return names;
}

UtilityClass *UtilityClass::getInstance()
{
    static UtilityClass *instance = [] {
        constructing = true;
        auto *state = new UtilityClass;
        constructing = false;
        return state;
    }();
    return instance;
}

UtilityClass::UtilityClass()
{
    if (!constructing)
        throw std::logic_error("Error: use getInstance instead");
}

UtilityClass::~UtilityClass() = default;

void UtilityClass::preserveSuccessLoginState(const QString &answer)
{
    KeyValueRecord record = KeyValueRecord::parse(answer);
    // A guest's conference_id is never taken over as received: session_id 55 with conference_id 10
    // is stored as 55, and without a session_id the key is removed.
    if (!host) {
        if (record.contains(QStringLiteral("session_id")))
            record.insert(QStringLiteral("conference_id"),
                          record.value(QStringLiteral("session_id")));
        else
            record.remove(QStringLiteral("conference_id"));
    }
    loginRecord = record;
    emit loginConfigurationChanged();
}

void UtilityClass::preserveMediaServerConfig(const QString &text)
{
    mediaServerRecord = KeyValueRecord::parse(text);
    emit mediaServerConfigChanged();
}

void UtilityClass::addAttendeeIDs(const QVariantMap &attendeeList)
{
    QStringList ids;
    // IDs beyond the record's own size cannot be present; the bound keeps a hostile TOTAL cheap.
    const qint64 total = std::min<qint64>(wholeNumber(attendeeList.value(QStringLiteral("TOTAL"))),
                                          attendeeList.size());
    // With TOTAL 3 but only ID-0 and ID-2 present, two IDs are stored, so a position in the list
    // need not match the number in the key. A negative or unreadable TOTAL leaves the list empty.
    for (qint64 k = 0; k < total; ++k) {
        const QString key = QStringLiteral("ID-") + QString::number(k);
        const auto it = attendeeList.constFind(key);
        if (it != attendeeList.constEnd())
            ids << it.value().toString();
    }
    attendeeIdList = ids;
}

void UtilityClass::addGuestRights()
{
    GuestRightsMap rights;
    for (const QString &id : std::as_const(attendeeIdList))
        rights.insert(id, defaultGuestRights);
    QVariantMap all;
    for (const QString &name : guestRightNames())
        all.insert(name, QStringLiteral("true"));
    // Inserted last so that it overwrites the default record when the own ID is also in the list:
    // IDs 7 and 9 with client ID 7 give two entries, 7 with all rights and 9 with the defaults.
    rights.insert(clientIdText, all);
    rightsByAttendee = rights;
    emit guestRightsArrayChanged();
}

void UtilityClass::setStream(const QString &name, QObject *stream)
{
    auto it = streams.find(name);
    // Looking the entry up first separates an unknown name from an entry that holds none: setting
    // none under an unknown name still adds an entry and emits.
    if (it != streams.end() && it->data() == stream)
        return;
    streams.insert(name, stream);
    emit streamsArrayChanged();
}

void UtilityClass::removeStream(const QString &name)
{
    if (streams.remove(name) > 0)
        emit streamsArrayChanged();
}

void UtilityClass::showAlert(const QString &title, const QString &message,
                             const QString &closeLabel)
{
    // The popup host owns the popup once it is shown.
    auto *popup = new MyPopupComponent;
    popup->show(title, message, closeLabel);
}

void UtilityClass::showMessage(const QString &title, const QString &message,
                               const QString &closeLabel, bool removeView)
{
    auto *popup = new MyPopupComponent;
    popup->showMessage(title, message, closeLabel, removeView);
}

NetConnection *UtilityClass::netConnection() const
{
    // Gives null both when nothing is set and once the connection object has been destroyed.
    return qobject_cast<NetConnection *>(connection.data());
}

void UtilityClass::setNetConnection(NetConnection *value)
{
    if (connection.data() == value)
        return;
    connection = value;
    emit netConnectionChanged();
}
