/*
 * Holds the guest rights check boxes and the two editors built on them. RightsCheckList turns a
 * record of "true" and "false" texts into boxes with tick, and back with writeInto. The popup
 * edits the meeting-wide record and commits it only on OK, while the per-guest tool stores and
 * sends a guest's record at every tap. Both react to the tapped signal, which comes from toggle
 * alone, so boxes set by code trigger no further handling. Both editors keep their results in the
 * shared UtilityClass state.
 */
#include "Views/components/GuestRights.h"

#include "model/vocs/MediaRecord.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QUrl>

#include <algorithm>

using rtmp::amf::Value;

// Only a string that is exactly "true" grants a right. A missing field, a boolean true or the text
// "TRUE" all count as not granted.
bool GuestRights::granted(const QVariantMap &record, const QString &field)
{
    const QVariant value = record.value(field);
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1String("true");
}

namespace {

struct BoxSpec
{
    const char *field;
    const char *name;
    const char *label;
};

// In the order both editors show them.
constexpr BoxSpec allBoxes[] = {
    {"VOIP", "chbVoice", QT_TRANSLATE_NOOP("RightsCheckList", "Voice")},
    {"LIVE_VIDEO", "chbLiveVideo", QT_TRANSLATE_NOOP("RightsCheckList", "Live video")},
    {"NOTES", "chbNote", QT_TRANSLATE_NOOP("RightsCheckList", "Notes")},
    {"UPLOAD_FILES", "chbUploadFile", QT_TRANSLATE_NOOP("RightsCheckList", "Upload files")},
    {"DOWNLOAD_FILES", "chbDownFile", QT_TRANSLATE_NOOP("RightsCheckList", "Download files")},
    {"WHITEBOARD", "chbWhiteBoard", QT_TRANSLATE_NOOP("RightsCheckList", "Whiteboard")},
    {"COBROWSER", "chbCoBrowser", QT_TRANSLATE_NOOP("RightsCheckList", "Co-browser")},
    {"RAISE_HAND", "chbRaiseHand", QT_TRANSLATE_NOOP("RightsCheckList", "Raise hand")},
    {"RECORD", "chbRecord", QT_TRANSLATE_NOOP("RightsCheckList", "Record")},
    {"DOCCENTER_LIVE_LINKS", "chbDocCenter",
     QT_TRANSLATE_NOOP("RightsCheckList", "Document centre live links")},
    {"CHAT_ONLY_WITH_HOST", "chbHostChat",
     QT_TRANSLATE_NOOP("RightsCheckList", "Chat only with the host")},
    {"PRIVATE_TEXT_CHAT", "chbPrivateChat",
     QT_TRANSLATE_NOOP("RightsCheckList", "Private text chat")},
    {"TEXT_CHAT", "chbTextChat", QT_TRANSLATE_NOOP("RightsCheckList", "Text chat")},
};

} // namespace

// The table has thirteen entries and each kind leaves out one, which gives twelve boxes in table
// order. Field names in the table must match the record's keys, since tick and writeInto look
// rights up by them.
RightsCheckList::RightsCheckList(Kind kind, QObject *parent) : QAbstractListModel(parent)
{
    const char *left = kind == Kind::MeetingWide ? "COBROWSER" : "CHAT_ONLY_WITH_HOST";
    for (const BoxSpec &spec : allBoxes) {
        if (qstrcmp(spec.field, left) == 0)
            continue;
        rows.push_back({QString::fromLatin1(spec.field), QString::fromLatin1(spec.name),
                        tr(spec.label), false});
    }
}

// Overwrites every box, so a field missing from the record ends up unticked rather than keeping
// its earlier state. Does not emit tapped, so loading a record is not taken for a user's change.
void RightsCheckList::tick(const QVariantMap &record)
{
    for (Box &box : rows)
        box.checked = GuestRights::granted(record, box.field);
    if (!rows.empty())
        emit dataChanged(index(0), index(int(rows.size()) - 1), {CheckedRole});
}

void RightsCheckList::writeInto(QVariantMap &record) const
{
    for (const Box &box : rows)
        record.insert(box.field, GuestRights::text(box.checked));
}

int RightsCheckList::rowOf(const QString &field) const
{
    for (int i = 0; i < int(rows.size()); ++i) {
        if (rows[std::size_t(i)].field == field)
            return i;
    }
    return -1;
}

bool RightsCheckList::isChecked(const QString &field) const
{
    const int row = rowOf(field);
    return row >= 0 && rows[std::size_t(row)].checked;
}

// Quiet when the field has no box here or already has that state. Without a tapped signal, the
// popup can change other boxes from its own tapped handler without calling itself again.
void RightsCheckList::setChecked(const QString &field, bool checked)
{
    const int row = rowOf(field);
    if (row < 0 || rows[std::size_t(row)].checked == checked)
        return;
    rows[std::size_t(row)].checked = checked;
    emit dataChanged(index(row), index(row), {CheckedRole});
}

void RightsCheckList::toggle(int row)
{
    if (row < 0 || row >= int(rows.size()))
        return;
    Box &box = rows[std::size_t(row)];
    box.checked = !box.checked;
    emit dataChanged(index(row), index(row), {CheckedRole});
    // Sent after the flip, because the handlers read the new state from the boxes.
    emit tapped(box.field);
}

int RightsCheckList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant RightsCheckList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Box &box = rows[std::size_t(index.row())];
    switch (role) {
    case FieldRole:
        return box.field;
    case NameRole:
        return box.name;
    case Qt::DisplayRole:
    case LabelRole:
        return box.label;
    case CheckedRole:
        return box.checked;
    default:
        return {};
    }
}

QHash<int, QByteArray> RightsCheckList::roleNames() const
{
    return {{FieldRole, "field"},
            {NameRole, "boxName"},
            {LabelRole, "label"},
            {CheckedRole, "checked"}};
}

GuestRightsPopup::GuestRightsPopup(QObject *parent)
    : QObject(parent), boxes(new RightsCheckList(RightsCheckList::Kind::MeetingWide, this))
{
    connect(boxes, &RightsCheckList::tapped, this, &GuestRightsPopup::chatExclusivity);
    // The box is placed from the view size, so it must be placed again when that changes; a closed
    // popup waits until show centres it.
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this, [this] {
        if (open)
            center();
    });
}

void GuestRightsPopup::registerQml()
{
    PopupHost::registerPopupQml(
        QStringLiteral("GuestRightsPopup"),
        QUrl(QStringLiteral("qrc:/app/Views/components/GuestRightsPopup.qml")));
}

void GuestRightsPopup::show(const QString &title, const QString &closeLabel,
                            const QVariantMap &record)
{
    heading = title;
    closeText = closeLabel;
    emit contentChanged();
    // The boxes are filled before the popup opens, so it never appears with the ticks of an
    // earlier showing.
    boxes->tick(record);
    PopupHost::instance()->open(this);
    if (!open) {
        open = true;
        emit openChanged();
    }
    center();
}

// Keeps host-only chat and the two other chat rights from being ticked together. Ticking host-only
// clears private and text chat; ticking either of those clears host-only. Unticking host-only
// leaves the other two as they are, so all three may be off.
void GuestRightsPopup::chatExclusivity(const QString &field)
{
    if (field == QLatin1String("CHAT_ONLY_WITH_HOST")) {
        if (boxes->isChecked(field)) {
            boxes->setChecked(QStringLiteral("PRIVATE_TEXT_CHAT"), false);
            boxes->setChecked(QStringLiteral("TEXT_CHAT"), false);
        }
    } else if (field == QLatin1String("PRIVATE_TEXT_CHAT") || field == QLatin1String("TEXT_CHAT")) {
        if (boxes->isChecked(QStringLiteral("PRIVATE_TEXT_CHAT")) ||
            boxes->isChecked(QStringLiteral("TEXT_CHAT")))
            boxes->setChecked(QStringLiteral("CHAT_ONLY_WITH_HOST"), false);
    }
}

void GuestRightsPopup::buttonClose()
{
    if (!open)
        return;
    // The host's own record changes at once; fields without a box keep their values.
    UtilityClass *state = UtilityClass::getInstance();
    // Starting from the present record keeps the fields that have no box, such as COBROWSER, which
    // the meeting-wide list leaves out.
    QVariantMap record = state->guestRights();
    boxes->writeInto(record);
    state->setGuestRights(record);
    state->setUpdateGuestRights(record);
    // Closing comes last, so whoever handles closed(true) finds both records already stored.
    close(true);
}

void GuestRightsPopup::btnClose()
{
    close(false);
}

void GuestRightsPopup::close(bool committed)
{
    if (!open)
        return;
    // Cleared before the signals go out, so a handler that closes the popup again returns at the
    // guard and closed is emitted once per opening.
    open = false;
    emit openChanged();
    emit closed(committed);
    PopupHost::instance()->close(this);
}

void GuestRightsPopup::setHeight(qreal height)
{
    // qFuzzyCompare is unreliable when a value is zero, hence the added 1 on both sides. Skipping
    // equal heights also stops the chain of geometryChanged and a new height from going round.
    if (height < 0 || qFuzzyCompare(height + 1, box.height() + 1))
        return;
    box.setHeight(height);
    center();
}

// The width is half the screen, but at least 300 and never above nine tenths of the screen. A
// screen 1000 wide gives 500 at x 250, one 400 wide gives 300, and one 300 wide gives 270. The
// height stays as set, and y stops at 0 when the box is taller than the screen.
void GuestRightsPopup::center()
{
    const QSizeF screen = ScreenNavigator::instance()->viewSize();
    const qreal width = qMin(screen.width() * 0.9, qMax<qreal>(300, screen.width() * 0.5));
    box = QRectF((screen.width() - width) / 2, qMax<qreal>(0, (screen.height() - box.height()) / 2),
                 width, box.height());
    emit geometryChanged();
}

GuestRightsRows::GuestRightsRows(QObject *parent) : QAbstractListModel(parent) {}

void GuestRightsRows::reset(std::vector<Row> list)
{
    beginResetModel();
    rows = std::move(list);
    endResetModel();
}

void GuestRightsRows::insert(int index, Row row)
{
    // Clamped so that the row number announced to the views is the place where the row really
    // goes.
    index = std::clamp(index, 0, int(rows.size()));
    beginInsertRows({}, index, index);
    rows.insert(rows.begin() + index, std::move(row));
    endInsertRows();
}

void GuestRightsRows::removeAt(int index)
{
    if (index < 0 || index >= int(rows.size()))
        return;
    beginRemoveRows({}, index, index);
    rows.erase(rows.begin() + index);
    endRemoveRows();
}

int GuestRightsRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant GuestRightsRows::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.name;
    case UidRole:
        return row.uid;
    case OperatorRole:
        return row.op;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuestRightsRows::roleNames() const
{
    return {{NameRole, "name"}, {UidRole, "uid"}, {OperatorRole, "operator"}};
}

GuestRightsTool::GuestRightsTool(QObject *parent)
    : QObject(parent), rows(new GuestRightsRows(this)),
      boxes(new RightsCheckList(RightsCheckList::Kind::PerGuest, this))
{
    connect(boxes, &RightsCheckList::tapped, this, &GuestRightsTool::boxTapped);
}

namespace {

QString textOr(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

// Reads the attendees from numbered fields, NAME-0, ID-0, OPERATOR-0 and so on up to TOTAL, and
// skips numbers without an ID. The fixed upper limit bounds the loop however large TOTAL is.
void GuestRightsTool::setListDataProvider(const Value &attendeeList)
{
    const MediaRecord list(attendeeList);
    std::vector<GuestRightsRows::Row> made;
    std::size_t hosts = 0;
    const qint64 total = list.wholeNumber("TOTAL");
    for (qint64 i = 0; i < total && i < 100000; ++i) {
        const std::string n = std::to_string(i);
        if (!list.has("ID-" + n))
            continue;
        GuestRightsRows::Row row{textOr(list.text("NAME-" + n)), list.text("ID-" + n),
                                 textOr(list.text("OPERATOR-" + n))};
        if (row.op == QLatin1String("true")) {
            row.name += GuestRightsTool::tr(" (Host)");
            // Hosts go after the hosts already found and before all guests, each group in its
            // order of arrival: guest A, host B, guest C, host D becomes B, D, A, C.
            made.insert(made.begin() + std::ptrdiff_t(hosts++), std::move(row));
        } else {
            made.push_back(std::move(row));
        }
    }
    rows->reset(std::move(made));
    // The selection is a row number in the old list, so it cannot be kept for the new one.
    reset();
}

void GuestRightsTool::addConnectedUser(const Value &user)
{
    const MediaRecord record(user);
    GuestRightsRows::Row row{textOr(record.text("NAME")), textOr(record.text("ID")),
                             textOr(record.text("OPERATOR"))};
    const int at = row.op == QLatin1String("true") ? 0 : int(rows->rowsShown().size());
    rows->insert(at, std::move(row));
    // The selected attendee moves down when a host is put in at row 0, so the index follows: 2
    // becomes 3. A guest added at the end shifts nothing, and with no selection the -1 is below
    // any row.
    if (selected >= at) {
        ++selected;
        emit selectionChanged();
    }
}

void GuestRightsTool::removeDisconnectedUser(const Value &user)
{
    const QString id = MediaRecord(user).text("ID");
    const auto &shown = rows->rowsShown();
    for (int i = 0; i < int(shown.size()); ++i) {
        if (shown[std::size_t(i)].uid != id)
            continue;
        // This changes the vector that shown refers to, so the loop must end after it. Only the
        // first row with that ID is removed.
        rows->removeAt(i);
        if (selected == i)
            reset();
        else if (selected > i) {
            // A row above the selected one has gone: with row 3 selected and row 1 removed, the
            // same attendee is now row 2.
            --selected;
            emit selectionChanged();
        }
        return;
    }
}

void GuestRightsTool::rowTapped(int index)
{
    const auto &shown = rows->rowsShown();
    if (index < 0 || index >= int(shown.size()))
        return;
    const UtilityClass *state = UtilityClass::getInstance();
    const UtilityClass::GuestRightsMap table = state->guestRightsArray();
    const QString uid = shown[std::size_t(index)].uid;
    // An attendee without an entry has what everyone has.
    boxes->tick(table.contains(uid) ? table.value(uid) : state->guestRights());
    selected = index;
    boxesShown = true;
    emit selectionChanged();
}

// Builds the selected guest's record from nothing: the twelve boxes, host-only chat fixed to
// "false" because this panel has no box for it, and the ID. The record then replaces the guest's
// entry in the shared table, so the next rowTapped shows it, and goes out whole in the signal.
void GuestRightsTool::boxTapped()
{
    const auto &shown = rows->rowsShown();
    if (selected < 0 || selected >= int(shown.size()))
        return;
    const QString uid = shown[std::size_t(selected)].uid;
    QVariantMap record;
    boxes->writeInto(record);
    record.insert(QStringLiteral("CHAT_ONLY_WITH_HOST"), GuestRights::text(false));
    record.insert(QStringLiteral("ID"), uid);
    UtilityClass *state = UtilityClass::getInstance();
    // The table is changed as a local copy, so it has to be set back to take effect.
    UtilityClass::GuestRightsMap table = state->guestRightsArray();
    table.insert(uid, record);
    state->setGuestRightsArray(table);
    emit updateSingleGuestRights(record);
}

void GuestRightsTool::reset()
{
    if (selected == -1 && !boxesShown)
        return;
    selected = -1;
    boxesShown = false;
    emit selectionChanged();
}

// On a screen 500 high with 400 available, the boxes get 240; from 600 up the height is -1. The
// comparison adds 2 because adding 1 would turn -1 into zero, where qFuzzyCompare does not work.
void GuestRightsTool::size(qreal screenHeight, qreal availableHeight)
{
    const qreal height =
        screenHeight < SMALL_SCREEN_HEIGHT ? availableHeight * SMALL_SCREEN_SHARE : -1;
    if (qFuzzyCompare(height + 2, boxesHeight + 2))
        return;
    boxesHeight = height;
    emit sizingChanged();
}
