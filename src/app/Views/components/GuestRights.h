#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <vector>

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

// The rights of a GuestRightsRecord. A right is granted exactly when its field holds the text
// "true"; writers store "true" or "false".
namespace GuestRights {
bool granted(const QVariantMap &record, const QString &field);
inline bool granted(const QVariantMap &record, const char *field)
{
    return granted(record, QString::fromLatin1(field));
}
inline QString text(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace GuestRights

// Twelve check boxes, one per right, as the popup and the per-guest panel show them.
class RightsCheckList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { FieldRole = Qt::UserRole + 1, NameRole, LabelRole, CheckedRole };

    struct Box
    {
        QString field;
        QString name; // the check box's name, "chbVoice" ...
        QString label;
        bool checked = false;
    };

    // The meeting-wide popup's twelve boxes (host-only chat, no co-browser) or the per-guest
    // panel's (co-browser, no host-only chat).
    enum class Kind { MeetingWide, PerGuest };
    explicit RightsCheckList(Kind kind, QObject *parent = nullptr);

    void tick(const QVariantMap &record);
    // Writes the boxes into the record as "true" or "false"; other fields stay.
    void writeInto(QVariantMap &record) const;
    bool isChecked(const QString &field) const;
    void setChecked(const QString &field, bool checked);
    int rowOf(const QString &field) const;
    const std::vector<Box> &boxes() const { return rows; }

    // A tap on a box: flips it, then tells which.
    Q_INVOKABLE void toggle(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void tapped(const QString &field);

private:
    std::vector<Box> rows;
};

// The host's popup of the meeting-wide rights. OK writes the boxes into the record and keeps
// it as the pending record; every close tells the screen, which asks for the update.
class GuestRightsPopup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString closeLabel READ closeLabel NOTIFY contentChanged)
    Q_PROPERTY(RightsCheckList *checkBoxes READ checkBoxes CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(qreal x READ x NOTIFY geometryChanged)
    Q_PROPERTY(qreal y READ y NOTIFY geometryChanged)
    Q_PROPERTY(qreal width READ width NOTIFY geometryChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY geometryChanged)

public:
    explicit GuestRightsPopup(QObject *parent = nullptr);
    static void registerQml();

    // Opens over the current screen, modal and centred, the boxes ticked from the record.
    void show(const QString &title, const QString &closeLabel, const QVariantMap &record);
    // OK: commit and close.
    Q_INVOKABLE void buttonClose();
    // Close without committing.
    Q_INVOKABLE void btnClose();

    QString title() const { return heading; }
    QString closeLabel() const { return closeText; }
    RightsCheckList *checkBoxes() const { return boxes; }
    bool isOpen() const { return open; }
    qreal x() const { return box.x(); }
    qreal y() const { return box.y(); }
    qreal width() const { return box.width(); }
    qreal height() const { return box.height(); }
    void setHeight(qreal height);

signals:
    void closed(bool committed);
    void contentChanged();
    void openChanged();
    void geometryChanged();

private:
    void chatExclusivity(const QString &field);
    void center();
    void close(bool committed);

    QString heading;
    QString closeText;
    RightsCheckList *boxes;
    bool open = false;
    QRectF box;
};

// One row of the per-guest panel's list.
class GuestRightsRows : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { NameRole = Qt::UserRole + 1, UidRole, OperatorRole };
    struct Row
    {
        QString name;
        QString uid;
        QString op;
    };

    explicit GuestRightsRows(QObject *parent = nullptr);
    void reset(std::vector<Row> rows);
    void insert(int index, Row row);
    void removeAt(int index);
    const std::vector<Row> &rowsShown() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<Row> rows;
};

// The host's per-guest rights panel: the attendees (lstGuestRights) and, for the tapped one,
// the twelve boxes (singleGuestRightList). Each tap on a box sends that guest's whole record.
class GuestRightsTool : public QObject
{
    Q_OBJECT
    Q_PROPERTY(GuestRightsRows *lstGuestRights READ lstGuestRights CONSTANT)
    Q_PROPERTY(RightsCheckList *singleGuestRightList READ singleGuestRightList CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(
        bool singleGuestRightListVisible READ singleGuestRightListVisible NOTIFY selectionChanged)
    Q_PROPERTY(
        qreal singleGuestRightListHeight READ singleGuestRightListHeight NOTIFY sizingChanged)

public:
    // Below this screen height the boxes take a share of the height instead of their own.
    static constexpr qreal SMALL_SCREEN_HEIGHT = 600;
    static constexpr qreal SMALL_SCREEN_SHARE = 0.6;

    explicit GuestRightsTool(QObject *parent = nullptr);

    void setListDataProvider(const rtmp::amf::Value &attendeeList);
    void addConnectedUser(const rtmp::amf::Value &user);
    void removeDisconnectedUser(const rtmp::amf::Value &user);

    // A tap on a row shows that attendee's boxes.
    Q_INVOKABLE void rowTapped(int index);
    // Clears the selection and hides the boxes.
    void reset();
    // The screen's height and the height left for the panel; -1 means the boxes' own height.
    void size(qreal screenHeight, qreal availableHeight);

    GuestRightsRows *lstGuestRights() const { return rows; }
    RightsCheckList *singleGuestRightList() const { return boxes; }
    int selectedIndex() const { return selected; }
    bool singleGuestRightListVisible() const { return boxesShown; }
    qreal singleGuestRightListHeight() const { return boxesHeight; }

signals:
    // The whole per-guest record after a tap on a box.
    void updateSingleGuestRights(const QVariantMap &record);
    void selectionChanged();
    void sizingChanged();

private:
    void boxTapped();

    GuestRightsRows *rows;
    RightsCheckList *boxes;
    int selected = -1;
    bool boxesShown = false;
    qreal boxesHeight = -1;
};
