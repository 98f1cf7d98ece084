/*
 * Keeps the attendee list as a Qt list model in which the camera and microphone state stored for a
 * row is separate from the state its display shows. Joins, leaves and whole lists change `rows`
 * and `shown` together, index for index, while showHideCammicIcon writes only to `rows` and notes
 * the row in `stale`. forceRefreshOfAttendees later copies the differences to `shown` and
 * announces them. Lookups by client ID go through a hash that is rebuilt on demand after rows have
 * moved.
 */
#include "Views/renderers/AttendeesComponent.h"

#include "model/vocs/MediaRecord.h"
#include "model/vocs/UtilityClass.h"

#include <algorithm>

namespace {

// The macro only marks the text for translation; data() translates it each time a label is read.
constexpr const char *hostSuffix = QT_TRANSLATE_NOOP("AttendeesComponent", " (Host)");

// The comparison is exact and case-sensitive, so a null, an empty text or "TRUE" makes a guest.
bool isHostRow(const AttendeesComponent::AttendeeRow &row)
{
    return row.op == QLatin1String("true");
}

} // namespace

AttendeesComponent::AttendeesComponent(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("attendeesList"));
}

// The keys are parameters because a list numbers its fields ("NAME-0") while a single joining
// attendee has plain ones ("NAME").
AttendeesComponent::AttendeeRow AttendeesComponent::rowFrom(const rtmp::amf::Value &record,
                                                            const std::string &nameKey,
                                                            const std::string &idKey,
                                                            const std::string &operatorKey)
{
    const MediaRecord fields(record);
    AttendeeRow row;
    row.name = fields.text(nameKey);
    row.uid = fields.text(idKey);
    row.op = fields.text(operatorKey);
    // Name and ID are never null in a row; `op` may be, since isHostRow treats null like any other
    // text that is not "true".
    if (row.name.isNull())
        row.name = QStringLiteral("");
    if (row.uid.isNull())
        row.uid = QStringLiteral("");
    return row;
}

// A camera or microphone that nobody has reported yet counts as off.
AttendeesComponent::Shown AttendeesComponent::shownOf(const AttendeeRow &row)
{
    return {row.cam.value_or(false), row.mic.value_or(false)};
}

void AttendeesComponent::setDataProvider(const rtmp::amf::Value &attendeeList)
{
    const MediaRecord list(attendeeList);
    // A list cannot name more attendees than it has slots: a TOTAL beyond that is a broken or
    // hostile record, and trusting it would build a row for every index up to 2^31.
    const qint64 total = qBound<qint64>(0, list.wholeNumber("TOTAL"), qint64(list.slotCount()));

    std::vector<AttendeeRow> next;
    std::vector<AttendeeRow> hosts;
    next.reserve(size_t(total));
    for (qint64 i = 0; i < total; ++i) {
        const std::string index = std::to_string(i);
        AttendeeRow row =
            rowFrom(attendeeList, "NAME-" + index, "ID-" + index, "OPERATOR-" + index);
        if (isHostRow(row))
            hosts.push_back(std::move(row));
        else
            next.push_back(std::move(row));
    }
    // Each host goes to the top in turn, so several stand in reverse order of the list.
    std::vector<AttendeeRow> ordered(std::make_move_iterator(hosts.rbegin()),
                                     std::make_move_iterator(hosts.rend()));
    // Guests keep the order of the list: host A, guest B, host C, guest D become C, A, B, D.
    ordered.insert(ordered.end(), std::make_move_iterator(next.begin()),
                   std::make_move_iterator(next.end()));

    beginResetModel();
    // The noted row numbers belong to the old list and would point at other attendees in the new
    // one. `speakingIds` stays, because it is keyed by client ID.
    stale.clear();
    rows = std::move(ordered);
    shown.clear();
    shown.reserve(rows.size());
    for (const AttendeeRow &row : rows)
        shown.push_back(shownOf(row));
    indexStale = true;
    endResetModel();
    setCount(int(qMin<qint64>(total, std::numeric_limits<int>::max())));
    updateHeaderText();
}

void AttendeesComponent::addConnectedUser(const rtmp::amf::Value &attendee)
{
    AttendeeRow row = rowFrom(attendee, "NAME", "ID", "OPERATOR");
    // A new host goes above the hosts already there, which gives the same order as setDataProvider
    // does.
    const int index = isHostRow(row) ? 0 : int(rows.size());
    insertRow(index, std::move(row));
    setCount(count + 1);
    updateHeaderText();
}

void AttendeesComponent::removeDisconnectedUser(const rtmp::amf::Value &attendee)
{
    const QString id = MediaRecord(attendee).text("ID");
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].uid != id)
            continue;
        beginRemoveRows({}, int(i), int(i));
        // Later rows move up by one, so the noted numbers must follow: with 2 and 5 noted,
        // removing row 2 leaves 4.
        std::erase(stale, int(i));
        for (int &row : stale)
            row -= row > int(i) ? 1 : 0;
        rows.erase(rows.begin() + qsizetype(i));
        shown.erase(shown.begin() + qsizetype(i));
        // Set before endRemoveRows, so that a slot run by its signal that looks up a client ID
        // already gets a rebuilt index.
        indexStale = true;
        endRemoveRows();
        setCount(count - 1);
        updateHeaderText();
        return;
    }
}

void AttendeesComponent::showHideCammicIcon(bool mic, bool cam, const QString &clientId)
{
    indexRows();
    // Equal keys stand next to each other in a QMultiHash, so the loop reaches every row with this
    // ID and stops at the first other key.
    for (auto it = byUid.constFind(clientId); it != byUid.cend() && it.key() == clientId; ++it) {
        AttendeeRow &row = rows[size_t(it.value())];
        row.mic = mic;
        row.cam = cam;
        // Noted without checking for a change or a duplicate; the refresh sorts out both.
        stale.push_back(it.value());
    }
}

void AttendeesComponent::forceRefreshOfAttendees()
{
    // Rebuilding a display that would show the same is not seen: only the rows whose camera or
    // microphone was set since are looked at, so one change in a meeting of a thousand costs
    // one row, not a thousand.
    std::sort(stale.begin(), stale.end());
    // std::unique drops only neighbouring duplicates, hence the sort before it: 7, 3, 7 becomes 3,
    // 7.
    stale.erase(std::unique(stale.begin(), stale.end()), stale.end());
    for (int i : stale) {
        if (i < 0 || size_t(i) >= rows.size())
            continue;
        const Shown now = shownOf(rows[size_t(i)]);
        // A microphone switched on and off again between two refreshes ends up here and causes no
        // signal.
        if (now.cam == shown[size_t(i)].cam && now.mic == shown[size_t(i)].mic)
            continue;
        shown[size_t(i)] = now;
        emit dataChanged(index(i), index(i), {CamRole, MicRole});
    }
    stale.clear();
}

void AttendeesComponent::updateHeaderText()
{
    const UtilityClass *state = UtilityClass::getInstance();
    const QString next = state->isPrivateModeOn() && !state->privateModeShowNrOfGuests()
                             ? tr("Attendees")
                             : tr("Attendees (%1)").arg(count);
    if (next == header)
        return;
    header = next;
    emit headerTextChanged();
}

QVariantMap AttendeesComponent::shownRow(int row) const
{
    QVariantMap out;
    const QModelIndex at = index(row);
    const QHash<int, QByteArray> names = roleNames();
    // Reading through data() gives the camera and microphone as shown, not as stored. A row out of
    // range yields every name with an invalid value.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return out;
}

void AttendeesComponent::insertRow(int at, AttendeeRow row)
{
    beginInsertRows({}, at, at);
    // Noted rows at or below the new one move down: inserting at 1 turns 0, 1, 4 into 0, 2, 5.
    for (int &stored : stale)
        stored += stored >= at ? 1 : 0;
    shown.insert(shown.begin() + at, shownOf(row));
    rows.insert(rows.begin() + at, std::move(row));
    indexStale = true;
    endInsertRows();
}

void AttendeesComponent::setCount(int value)
{
    if (value == count)
        return;
    count = value;
    emit attendeeCountChanged();
}

void AttendeesComponent::indexRows() const
{
    // The rebuild waits for the first lookup, so a run of joins and leaves costs one rebuild
    // instead of one each.
    if (!indexStale)
        return;
    byUid.clear();
    byUid.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        byUid.insert(rows[i].uid, int(i));
    indexStale = false;
}

int AttendeesComponent::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant AttendeesComponent::data(const QModelIndex &at, int role) const
{
    if (!at.isValid() || at.row() < 0 || size_t(at.row()) >= rows.size())
        return {};
    const AttendeeRow &row = rows[size_t(at.row())];
    switch (role) {
    case NameRole:
        return row.name;
    case Qt::DisplayRole:
    case LabelRole:
        return isHostRow(row) ? row.name + tr(hostSuffix) : row.name;
    case UidRole:
        return row.uid;
    case IsHostRole:
        return isHostRow(row);
    case CamRole:
        // Taken from `shown`, so a change stays invisible until the refresh, even if a view reads
        // the row again.
        return shown[size_t(at.row())].cam;
    case MicRole:
        return shown[size_t(at.row())].mic;
    case SpeakingRole:
        return speakingIds.contains(row.uid);
    default:
        return {};
    }
}

QHash<int, QByteArray> AttendeesComponent::roleNames() const
{
    return {{NameRole, "name"},        {LabelRole, "label"}, {UidRole, "uid"},
            {IsHostRole, "isHost"},    {CamRole, "cam"},     {MicRole, "mic"},
            {SpeakingRole, "speaking"}};
}

void AttendeesComponent::setSpeaking(const QString &clientId, bool speaking)
{
    // A repeated report changes nothing. An ID without a row is still remembered, so an attendee
    // whose row comes later shows as speaking at once.
    if (clientId.isEmpty() || speakingIds.contains(clientId) == speaking)
        return;
    if (speaking)
        speakingIds.insert(clientId);
    else
        speakingIds.remove(clientId);
    indexRows();
    for (auto it = byUid.constFind(clientId); it != byUid.cend() && it.key() == clientId; ++it)
        emit dataChanged(index(it.value()), index(it.value()), {SpeakingRole});
}
