/*
 * Opens the meeting's remote shared objects on the current connection and turns their syncs into
 * session state, notifications and stream operations. A static table ties a base name to its
 * persistence, pointer field and handler; opening, releasing, lookup and the source check walk it,
 * while the guest rights and attendee objects are opened on demand and handled beside it. The
 * attendee list works as a poll: open, read one sync, release, and let a timer open it again while
 * private mode is on.
 */
#include "model/proxys/NetConnectionProxy.h"

#include "ApplicationFacade.h"
#include "model/vocs/AmfVariant.h"
#include "model/vocs/MediaRecord.h"
#include "model/vocs/NoticeBoard.h"
#include "model/vocs/ServicesUrl.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/RtmpServices.h"
#include "platform/rtmp/SharedObject.h"

#include <QSet>

using rtmp::amf::Value;

namespace {

// Calls f(key, value) for every slot of a shared object's data, in the order the server listed
// them. The data is an object; an ECMA array is accepted the same way.
template<class F>
void forEachSlot(const Value &data, F &&f)
{
    if (data.isObject()) {
        for (const Value::Member &member : data.asObject().members)
            f(member.first, member.second);
    } else if (data.isArray()) {
        for (const Value::Member &member : data.asArray().assoc)
            f(member.first, member.second);
    }
}

bool hasSlots(const Value &data)
{
    return (data.isObject() && !data.asObject().members.empty()) ||
           (data.isArray() && !data.asArray().assoc.empty());
}

} // namespace

// The rows hold pointers to members, so one static list serves whichever instance walks it. A new
// row is enough to have an object opened, released, found by name and accepted as a source.
const QList<NetConnectionProxy::SharedObjectSpec> &NetConnectionProxy::meetingSharedObjects()
{
    // In the order they are opened on every successful connect.
    static const QList<SharedObjectSpec> specs{
        {"privateModeSO", true, &NetConnectionProxy::privateModeSO,
         &NetConnectionProxy::onSyncronizationPrivateMode},
        {"streamsSO", false, &NetConnectionProxy::streamsSO,
         &NetConnectionProxy::onSyncronizationStreams},
        {"cammicSO", false, &NetConnectionProxy::cammicSO,
         &NetConnectionProxy::onSyncronizationCammic},
        {"hideAttendeesSO", true, &NetConnectionProxy::hideAttendeesSO,
         &NetConnectionProxy::onSyncronizationHideAttendees},
        {"documentCenterSO", true, &NetConnectionProxy::documentCenterSo,
         &NetConnectionProxy::onSyncronizationDocumentCenter},
        {"slidePresenterSO", true, &NetConnectionProxy::slidePresenterSo,
         &NetConnectionProxy::onSyncronizationSlidePresenter},
        {"layoutSO", true, &NetConnectionProxy::layoutSo,
         &NetConnectionProxy::onSyncronizationLayout},
        {"onOffSO", true, &NetConnectionProxy::onOffSo,
         &NetConnectionProxy::onSynchronizationOnOffMeeting},
        {"shareDesktopSO", false, &NetConnectionProxy::shareDesktopSo,
         &NetConnectionProxy::onSyncronizationShareDesktop},
        {"youTubeSO", true, &NetConnectionProxy::youTubeSo,
         &NetConnectionProxy::onSyncronizationYouTube},
    };
    return specs;
}

// Returns null without a connection or when no object could be had. The sync signal is wired
// before the object connects, so that the first sync finds its handler.
SharedObject *NetConnectionProxy::openSharedObject(const char *baseName, bool persistent,
                                                   SyncHandler handler)
{
    if (!connection)
        return nullptr;
    // The conference ID keeps meetings apart: layoutSO in conference 42 opens layoutSO-42.
    const QString name = QString::fromLatin1(baseName) + QLatin1Char('-') + conferenceId();
    SharedObject *object =
        RtmpServices::getRemoteSharedObject(name, connection->uri(), persistent, this);
    if (!object)
        return nullptr;
    connect(object, &SharedObject::sync, this,
            [this, handler](const SharedObjectChangeList &, const Value &data) {
                // The object's slots may change while the handler runs; it reads one snapshot.
                const Value snapshot = data;
                (this->*handler)(snapshot);
            });
    // Asynchronous errors of shared objects are ignored: nothing listens for them.
    object->connect(connection.data());
    // The client function may outlive the proxy or the object, hence the guarded pointers. Calls
    // pass only while the object still sits in one of the fields, which drops late ones from a
    // released object.
    QPointer<NetConnectionProxy> owner(this);
    QPointer<QObject> source(object);
    object->setClient([owner, source](const QString &handlerName, const QList<Value> &args) {
        if (owner && owner->isCurrentSource(source.data()))
            owner->callClient(handlerName, args);
    });
    return object;
}

void NetConnectionProxy::releaseSharedObject(QPointer<SharedObject> &object)
{
    if (!object)
        return;
    SharedObject *old = object.data();
    // Emptied before close(), so that code reached from the closing finds no current object and
    // isCurrentSource turns its calls away.
    object = nullptr;
    QObject::disconnect(old, nullptr, this, nullptr);
    old->close();
    // It may be the very object whose notice is being handled.
    old->deleteLater();
}

bool NetConnectionProxy::isCurrentSource(const QObject *source) const
{
    // Needed because unopened fields are null too: a source already deleted would otherwise match
    // the first empty field.
    if (!source)
        return false;
    if (source == connection.data())
        return true;
    for (const SharedObjectSpec &spec : meetingSharedObjects()) {
        if ((this->*spec.field).data() == source)
            return true;
    }
    return source == guestRightSo.data() || source == meetingAttendeesSO.data();
}

SharedObject *NetConnectionProxy::sharedObject(const QString &baseName) const
{
    for (const SharedObjectSpec &spec : meetingSharedObjects()) {
        if (baseName == QLatin1String(spec.baseName))
            return (this->*spec.field).data();
    }
    if (baseName == QLatin1String("guestRightsSO"))
        return guestRightSo.data();
    if (baseName == QLatin1String("meetingAttendeesSO"))
        return meetingAttendeesSO.data();
    return nullptr;
}

void NetConnectionProxy::openMeetingSharedObjects()
{
    // Objects of an earlier connection ended with it.
    releaseMeetingSharedObjects();
    for (const SharedObjectSpec &spec : meetingSharedObjects()) {
        if (!connection)
            return;
        this->*spec.field = openSharedObject(spec.baseName, spec.persistent, spec.handler);
    }
}

// The attendees timer is left alone; if it fires without a connection, openMeetingAttendees
// returns at once.
void NetConnectionProxy::releaseMeetingSharedObjects()
{
    for (const SharedObjectSpec &spec : meetingSharedObjects())
        releaseSharedObject(this->*spec.field);
    releaseSharedObject(guestRightSo);
    releaseSharedObject(meetingAttendeesSO);
}

// Also runs from the timer, by which time the connection may be down, hence the check. An object
// still open is replaced, to get a fresh first sync.
void NetConnectionProxy::openMeetingAttendees()
{
    if (!connection || !connection->isConnected())
        return;
    releaseSharedObject(meetingAttendeesSO);
    meetingAttendeesSO =
        openSharedObject("meetingAttendeesSO", true, &NetConnectionProxy::meetingAttendeesSynch);
}

void NetConnectionProxy::openGuestRights()
{
    if (!connection || !connection->isConnected())
        return;
    releaseSharedObject(guestRightSo);
    guestRightSo =
        openSharedObject("guestRightsSO", true, &NetConnectionProxy::onSyncronizationGuestRights);
}

// Only a host writes the layout, and onSyncronizationLayout ignores syncs on a host, so the host's
// own change does not come back as a command.
void NetConnectionProxy::updateLayout(const QString &layoutName)
{
    if (!state->isHost() || !layoutSo)
        return;
    layoutSo->setProperty(QStringLiteral("bigBoxVisible"), Value(layoutName.toStdString()));
}

void NetConnectionProxy::updateSlideSharedObject(const Value &list)
{
    // Anything but a list would replace (or, undefined, remove) the meeting's slide record.
    if (!list.isArray() || !slidePresenterSo)
        return;
    slidePresenterSo->setProperty(QStringLiteral("img"), list);
}

void NetConnectionProxy::onSyncronizationPrivateMode(const Value &data)
{
    state->setPrivateModeShowNrOfGuests(MediaRecord(data).isLooseTrue("showNrOfGuests"));
    sendNotification(NoticeBoard::UPDATE_ATTENDEES_HEADER_TEXT);
}

void NetConnectionProxy::onSyncronizationStreams(const Value &data)
{
    // No value means that no list has come yet. The exchange leaves an empty list to be filled, so
    // the first sync only records names and neither welcomes nor removes anybody.
    std::optional<QStringList> previous = std::exchange(streamNames, QStringList());
    forEachSlot(data, [this](const std::string &, const Value &value) {
        const QString name = MediaRecord::toText(value);
        if (!name.isNull())
            streamNames->append(name);
    });
    if (!previous)
        return;
    welcomeNewcomers(*previous, *streamNames);

    // With a, b before and b, c now, the loop removes a: its view goes first, then the stream
    // behind it. Empty names, which the filling above lets through, are skipped.
    const QSet<QString> current(streamNames->cbegin(), streamNames->cend());
    for (const QString &name : std::as_const(*previous)) {
        if (name.isEmpty() || current.contains(name))
            continue;
        sendNotification(NoticeBoard::REMOVE_CAM_VIEW, name);
        streams->dropPlayStream(name);
    }
}

// Each slot maps a stream name to two words, microphone first: "null camera" gives audio false and
// video true. value() yields an empty string for a missing word, so a short text reads as off.
void NetConnectionProxy::onSyncronizationCammic(const Value &data)
{
    state->setCammicSO(cammicSO.data());
    forEachSlot(data, [this](const std::string &key, const Value &value) {
        const QStringList words = MediaRecord::toText(value).split(QLatin1Char(' '));
        const bool audio = words.value(0) == QLatin1String("microphone");
        const bool video = words.value(1) == QLatin1String("camera");
        // PlaybackStreamController::addStream takes no name and reads it from the state, so this
        // must be set for each slot before that call.
        state->setStreamName(QString::fromStdString(key));
        sendNotification(NoticeBoard::CHANGE_CAMMIC_ICON,
                         Value::object({{"name", Value(key)}, {"mic", audio}, {"cam", video}}));
        streams->addStream(video, audio);
    });
}

// In private mode the list is polled through meetingAttendeesSO, otherwise the server is asked for
// it. A timer pending when the mode goes off needs no stopping, because attendeesTimerFired checks
// the flag stored here.
void NetConnectionProxy::onSyncronizationHideAttendees(const Value &data)
{
    const bool on = MediaRecord(data).isTextTrue("HIDE_ATTENDEES");
    state->setIsPrivateModeOn(on);
    if (on)
        openMeetingAttendees();
    else
        callServer("sendListOfAttendees", sessionRecord());
}

// Handles one round of the poll. The indices of non-hosts depend on the number of hosts, so a
// first pass counts and a second one numbers. Slots 7: @A, 8: -B, 9: @C give two hosts and the
// indices 0 for 7, 2 for 8 and 1 for 9, with TOTAL 3. The first character is cut from each name,
// so -B becomes B.
void NetConnectionProxy::meetingAttendeesSynch(const Value &data)
{
    stopAttendeesTimer();

    struct Entry
    {
        // Points into the synced data instead of copying the key, so entries must not outlive it;
        // they are cleared before the object is released.
        const std::string *key;
        QString value;
        bool host;
    };
    std::vector<Entry> entries;
    qint32 hosts = 0;
    forEachSlot(data, [&](const std::string &key, const Value &value) {
        QString text = MediaRecord::toText(value);
        const bool host = text.startsWith(QLatin1Char('@'));
        hosts += host ? 1 : 0;
        entries.push_back({&key, std::move(text), host});
    });

    // Hosts take the indices from 0, everybody else from the number of hosts on, each group in
    // the order of the slots.
    Value list = Value::object();
    std::vector<Value::Member> &members = list.mutableObject().members;
    // Three slots per attendee, plus TOTAL and the forceRedrawOfIcons added later: three attendees
    // need 11.
    members.reserve(entries.size() * 3 + 2);
    qint32 nextHost = 0;
    qint32 nextOther = hosts;
    for (const Entry &entry : entries) {
        const std::string index = std::to_string(entry.host ? nextHost++ : nextOther++);
        members.emplace_back("ID-" + index, Value(*entry.key));
        members.emplace_back("NAME-" + index, Value(entry.value.mid(1).toStdString()));
        members.emplace_back("OPERATOR-" + index, Value(entry.host ? "true" : "false"));
    }
    members.emplace_back("TOTAL", Value(qint32(entries.size())));
    entries.clear();

    releaseSharedObject(meetingAttendeesSO);

    const QStringList before = state->attendeeIDs();
    state->addAttendeeIDs(AmfVariant::toVariantMap(list));
    welcomeNewcomers(before, state->attendeeIDs());
    // Set after the conversion above, so that the flag reaches the listeners of the notice but not
    // the stored attendee data.
    list.set("forceRedrawOfIcons", true);
    sendNotification(NoticeBoard::POPULATE_ATTENDEES_LIST, list);

    // Schedules the next round whatever the mode; turning private mode off before it fires ends
    // the polling.
    attendeesTimer = PlatformServices::timers()->singleShot(ATTENDEES_TIMER_INTERVAL_MS, this,
                                                            [this] { attendeesTimerFired(); });
}

void NetConnectionProxy::attendeesTimerFired()
{
    attendeesTimer = 0;
    if (state->isPrivateModeOn())
        openMeetingAttendees();
}

void NetConnectionProxy::stopAttendeesTimer()
{
    if (attendeesTimer) {
        PlatformServices::timers()->stop(attendeesTimer);
        attendeesTimer = 0;
    }
}

bool NetConnectionProxy::isAttendeesTimerPending() const
{
    return attendeesTimer && PlatformServices::timers()->isActive(attendeesTimer);
}

void NetConnectionProxy::onSyncronizationDocumentCenter(const Value &)
{
    sendNotification(ApplicationFacade::GET_UPLOADED_DOCUMENTS);
}

// Hosts skip this. The others get the img list, or a notice without a body when the slot holds no
// list, so listeners must cope with both.
void NetConnectionProxy::onSyncronizationSlidePresenter(const Value &data)
{
    if (state->isHost())
        return;
    const Value &img = data.get("img");
    if (img.isArray())
        sendNotification(NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED, img);
    else
        sendNotification(NoticeBoard::SLIDE_PRESENTER_OPTION_CHANGED);
}

void NetConnectionProxy::onSyncronizationLayout(const Value &data)
{
    if (state->isHost())
        return;
    sendNotification(NoticeBoard::CHANGE_SCREEN_LAYOUT, data);
}

// An empty sync, or one without a true ENDED, does nothing. END_URL counts only together with a
// true END_CHECK; in the other cases the default address is used.
void NetConnectionProxy::onSynchronizationOnOffMeeting(const Value &data)
{
    const MediaRecord record(data);
    if (!hasSlots(data) || !record.isLooseTrue("ENDED"))
        return;
    state->setIsLogoutClick(true);
    ServicesUrl::endMeetingURL = record.has("END_URL") && record.isLooseTrue("END_CHECK")
                                     ? record.text("END_URL")
                                     : ServicesUrl::defaultEndMeetingUrl();
    // Stays without a value when there is no END_MESSAGE slot, which keeps a missing message apart
    // from an empty one.
    std::optional<QString> message;
    if (record.has("END_MESSAGE"))
        message = record.text("END_MESSAGE");
    endTheMeeting(message);
}

void NetConnectionProxy::onSyncronizationShareDesktop(const Value &data)
{
    if (!hasSlots(data))
        return;
    const MediaRecord record(data);
    // The flag is the text true or false; a Boolean value or any other text changes nothing.
    const Value &broadcasting = record.slot("broadcasting");
    if (!broadcasting.isString())
        return;
    if (broadcasting.asString() == "true") {
        const QString name = record.text("streamName");
        const StreamRecord desktop =
            streams->addShareDesktopStream(name.isNull() ? QStringLiteral("") : name);
        sendNotification(NoticeBoard::PLAY_SHARE_SCREEN_STREAM, desktop);
    } else if (broadcasting.asString() == "false") {
        streams->removeShareDesktopStream();
        sendNotification(NoticeBoard::STOP_SHARE_SCREEN_STREAM);
    }
}

void NetConnectionProxy::onSyncronizationYouTube(const Value &data)
{
    if (state->isHost())
        return;
    sendNotification(NoticeBoard::UPDATE_VIDEO_STATUS, data);
}

// The rights are stored before addGuestRights runs, and both come before the notice, which carries
// the raw data rather than the converted map.
void NetConnectionProxy::onSyncronizationGuestRights(const Value &data)
{
    state->setGuestRights(AmfVariant::toVariantMap(data));
    state->addGuestRights();
    sendNotification(NoticeBoard::SET_GUEST_RIGHTS, data);
}
