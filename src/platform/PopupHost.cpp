/*
 * Holds the open popups in a list whose order is the drawing order, and tells views of each change
 * through the model's begin and end calls. open() appends a popup or moves it to the end; close()
 * and dismiss() share takeOff() and differ only in whether the popup is deleted. Entries are
 * guarded pointers, so code that walks the list must expect null.
 */
#include "PopupHost.h"

namespace {

QHash<QString, QUrl> &qmlByClass()
{
    static QHash<QString, QUrl> table;
    return table;
}

} // namespace

PopupHost *PopupHost::instance()
{
    // Made on first use and never deleted, so its popups are not torn down by static destructors
    // at exit.
    static PopupHost *host = new PopupHost;
    return host;
}

PopupHost::PopupHost(QObject *parent) : QAbstractListModel(parent) {}

void PopupHost::registerPopupQml(const QString &className, const QUrl &qml)
{
    qmlByClass().insert(className, qml);
}

QUrl PopupHost::popupQml(const QObject *popup)
{
    if (!popup) {
        return {};
    }
    // A popup class without its own file is drawn by the nearest base class that has one.
    for (const QMetaObject *meta = popup->metaObject(); meta; meta = meta->superClass()) {
        // The name includes any namespace, so the class must be registered under its full name.
        const auto found = qmlByClass().constFind(QString::fromLatin1(meta->className()));
        if (found != qmlByClass().constEnd()) {
            return found.value();
        }
    }
    return {};
}

void PopupHost::open(QObject *popup)
{
    if (!popup) {
        return;
    }
    const qsizetype at = openPopups.indexOf(popup);
    if (at >= 0) {
        if (at == openPopups.size() - 1) {
            return;
        }
        // The model counts the target row before the move, the list after it: with three popups,
        // raising row 0 gives 3 here but index 2 in move().
        beginMoveRows({}, int(at), int(at), {}, int(openPopups.size()));
        openPopups.move(at, openPopups.size() - 1);
        endMoveRows();
        return;
    }
    popup->setParent(this);
    // A popup destroyed behind the host's back leaves the list at once.
    connect(popup, &QObject::destroyed, this, [this](QObject *gone) {
        for (qsizetype i = 0; i < openPopups.size(); ++i) {
            // The guarded pointer may already be null when destroyed() arrives, so a null entry
            // counts as the one that is gone.
            if (openPopups[i].isNull() || openPopups[i] == gone) {
                beginRemoveRows({}, int(i), int(i));
                openPopups.removeAt(i);
                endRemoveRows();
                emit countChanged();
                return;
            }
        }
    });
    beginInsertRows({}, int(openPopups.size()), int(openPopups.size()));
    openPopups.append(popup);
    endInsertRows();
    emit countChanged();
    emit opened(popup);
}

void PopupHost::close(QObject *popup)
{
    takeOff(popup, true);
}

void PopupHost::dismiss(QObject *popup)
{
    takeOff(popup, false);
}

void PopupHost::takeOff(QObject *popup, bool destroy)
{
    const qsizetype at = popup ? openPopups.indexOf(popup) : -1;
    if (at < 0) {
        return;
    }
    // Without this, a dismissed popup that is opened again would be connected twice.
    disconnect(popup, &QObject::destroyed, this, nullptr);
    beginRemoveRows({}, int(at), int(at));
    openPopups.removeAt(at);
    endRemoveRows();
    emit countChanged();
    // Sent after the row is gone but while the popup still exists, so handlers may read it and
    // isOpen() is already false.
    emit closed(popup);
    if (destroy)
        popup->deleteLater();
}

void PopupHost::closeAll()
{
    // Closes from the top down and looks at the list afresh each time, so a popup opened by a
    // closed() handler is closed too. Null entries are removed here because close() ignores null.
    while (!openPopups.isEmpty()) {
        QObject *last = openPopups.last();
        if (!last) {
            beginRemoveRows({}, int(openPopups.size() - 1), int(openPopups.size() - 1));
            openPopups.removeLast();
            endRemoveRows();
            emit countChanged();
            continue;
        }
        close(last);
    }
}

bool PopupHost::isOpen(const QObject *popup) const
{
    if (!popup) {
        return false;
    }
    for (const auto &p : openPopups) {
        if (p == popup) {
            return true;
        }
    }
    return false;
}

int PopupHost::count() const
{
    return int(openPopups.size());
}

QList<QObject *> PopupHost::popups() const
{
    QList<QObject *> list;
    for (const auto &p : openPopups) {
        if (p) {
            list.append(p);
        }
    }
    return list;
}

int PopupHost::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children.
    return parent.isValid() ? 0 : int(openPopups.size());
}

QVariant PopupHost::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    QObject *popup = openPopups.at(index.row());
    switch (role) {
    case PopupRole:
        return QVariant::fromValue(popup);
    case SourceRole:
        return popupQml(popup);
    default:
        return {};
    }
}

QHash<int, QByteArray> PopupHost::roleNames() const
{
    return {{PopupRole, "popup"}, {SourceRole, "source"}};
}
