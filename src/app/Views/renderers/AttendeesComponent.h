#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

// moc of Qt 6.4 cannot parse the C++20 concepts that the AMF headers pull in.
#ifndef Q_MOC_RUN
#include "rtmp/amf/Value.h"
#endif

// The attendees pod: a header with the number of attendees and one row per attendee, hosts
// first, with the camera and microphone each of them publishes. The rows are what the row
// displays (`attendeesItemrenderer`) show, as a list model: a display reads its row when it is
// built, so a changed camera or microphone shows only once the displays are rebuilt
// (forceRefreshOfAttendees).
class AttendeesComponent : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString headerText READ headerText NOTIFY headerTextChanged)
    Q_PROPERTY(int attendeeCount READ attendeeCount NOTIFY attendeeCountChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        LabelRole,
        UidRole,
        IsHostRole,
        CamRole,
        MicRole,
        SpeakingRole
    };

    struct AttendeeRow
    {
        QString name;
        QString uid;
        QString op; // "operator": "true" for a host
        std::optional<bool> cam;
        std::optional<bool> mic;
    };

    explicit AttendeesComponent(QObject *parent = nullptr);

    // Replaces every row from an attendee list (TOTAL, NAME-i, ID-i, OPERATOR-i).
    void setDataProvider(const rtmp::amf::Value &attendeeList);
    // One attendee (NAME, ID, OPERATOR) joined: a host's row goes to the top, a guest's to the end.
    void addConnectedUser(const rtmp::amf::Value &attendee);
    // Removes the first row of that attendee's ID; a leave for no row changes nothing.
    void removeDisconnectedUser(const rtmp::amf::Value &attendee);
    void showHideCammicIcon(bool mic, bool cam, const QString &clientId);
    void forceRefreshOfAttendees();
    // Who is heard speaking now, by client ID; apart from the camera and microphone icons, and
    // shown at once.
    void setSpeaking(const QString &clientId, bool speaking);
    const QSet<QString> &speakingClientIds() const { return speakingIds; }
    void updateHeaderText();

    QString headerText() const { return header; }
    int attendeeCount() const { return count; }
    const std::vector<AttendeeRow> &attendeeRows() const { return rows; }
    // A row as its display shows it now.
    QVariantMap shownRow(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void headerTextChanged();
    void attendeeCountChanged();

private:
    struct Shown
    {
        bool cam = false;
        bool mic = false;
    };
    static AttendeeRow rowFrom(const rtmp::amf::Value &record, const std::string &nameKey,
                               const std::string &idKey, const std::string &operatorKey);
    static Shown shownOf(const AttendeeRow &row);
    void insertRow(int index, AttendeeRow row);
    void setCount(int value);
    void indexRows() const;

    std::vector<AttendeeRow> rows;
    // What each row's display shows of the camera and microphone, read when it was built.
    std::vector<Shown> shown;
    int count = 0;
    QString header = QStringLiteral("Attendees (0)");
    // Rows whose camera or microphone changed since their display was built, in no order.
    std::vector<int> stale;
    QSet<QString> speakingIds;
    // Rows by uid, made again after rows move.
    mutable QMultiHash<QString, int> byUid;
    mutable bool indexStale = true;
};
