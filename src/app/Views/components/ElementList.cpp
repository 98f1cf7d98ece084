/*
 * Keeps an ordered list of guarded pointers beside a hash from object name to element, and reports
 * each change to the views as row or reset notices. Additions go through insert and single
 * removals through removeAt, which change list and hash together between the begin and end calls.
 * Each held element's destroyed signal leads to forget, which drops it when it dies while still
 * held; elements that leave earlier are disconnected.
 */
#include "Views/components/ElementList.h"

ElementList::ElementList(QObject *parent) : QAbstractListModel(parent) {}

QObject *ElementList::at(int index) const
{
    return index >= 0 && index < elements.size() ? elements.at(index).data() : nullptr;
}

QList<QObject *> ElementList::items() const
{
    QList<QObject *> out;
    out.reserve(elements.size());
    for (const QPointer<QObject> &element : elements)
        out.append(element.data());
    return out;
}

// The hash gives elements of one name in no useful order, so the lowest list index decides: with
// matches at 4 and 1, the one at 1 is returned. Null when nothing matches.
QObject *ElementList::find(const QString &name) const
{
    // The first of that name in the container's order.
    QObject *found = nullptr;
    int at = int(elements.size());
    for (auto it = byName.constFind(name); it != byName.cend() && it.key() == name; ++it) {
        const int index = indexOf(it.value());
        if (index >= 0 && index < at) {
            at = index;
            found = it.value();
        }
    }
    return found;
}

int ElementList::indexOf(const QObject *element) const
{
    if (!element)
        return -1;
    for (int i = 0; i < elements.size(); ++i) {
        if (elements.at(i).data() == element)
            return i;
    }
    return -1;
}

void ElementList::append(QObject *element)
{
    insert(elements.size(), element);
}

// The index counts places before the move. With A, B, C held, inserting A at 3 first removes it,
// lowers the index to 2 and gives B, C, A. A null element is ignored and an index out of range is
// clamped to the nearest end.
void ElementList::insert(int index, QObject *element)
{
    if (!element)
        return;
    const int existing = indexOf(element);
    if (existing >= 0) {
        removeAt(existing);
        if (existing < index)
            --index;
    }
    index = qBound(0, index, int(elements.size()));
    beginInsertRows({}, index, index);
    elements.insert(index, element);
    byName.insert(element->objectName(), element);
    endInsertRows();
    connect(element, &QObject::destroyed, this, &ElementList::forget, Qt::UniqueConnection);
    emit countChanged();
}

bool ElementList::removeByName(const QString &name)
{
    // A copy of the matches, because remove changes byName during the loop.
    const QList<QObject *> named = byName.values(name);
    for (QObject *element : named)
        remove(element);
    return !named.isEmpty();
}

bool ElementList::remove(QObject *element)
{
    const int index = indexOf(element);
    if (index < 0)
        return false;
    removeAt(index);
    return true;
}

QList<QObject *> ElementList::takeAll()
{
    QList<QObject *> taken = items();
    if (elements.isEmpty())
        return taken;
    beginResetModel();
    // The elements live on with the caller, so their later destruction must not reach forget.
    for (const QPointer<QObject> &element : std::as_const(elements)) {
        if (element)
            disconnect(element.data(), &QObject::destroyed, this, &ElementList::forget);
    }
    elements.clear();
    byName.clear();
    endResetModel();
    emit countChanged();
    // A slot whose object is already destroyed yields null; the caller gets only live elements.
    taken.removeAll(nullptr);
    return taken;
}

void ElementList::removeAt(int index)
{
    QObject *element = elements.at(index).data();
    beginRemoveRows({}, index, index);
    elements.removeAt(index);
    if (element)
        byName.remove(element->objectName(), element);
    endRemoveRows();
    if (element && indexOf(element) < 0)
        disconnect(element, &QObject::destroyed, this, &ElementList::forget);
    emit countChanged();
}

void ElementList::forget(QObject *element)
{
    // The pointer has already cleared itself; find the slot by that.
    for (int i = int(elements.size()) - 1; i >= 0; --i) {
        if (!elements.at(i) || elements.at(i).data() == element) {
            beginRemoveRows({}, i, i);
            elements.removeAt(i);
            // The object is half gone: its name can no longer be read.
            for (auto it = byName.begin(); it != byName.end();) {
                if (it.value() == element)
                    it = byName.erase(it);
                else
                    ++it;
            }
            endRemoveRows();
            emit countChanged();
        }
    }
}

int ElementList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(elements.size());
}

QVariant ElementList::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which at returns null, so the lookup is harmless before the
    // validity check.
    QObject *element = at(index.row());
    if (!index.isValid() || !element)
        return {};
    switch (role) {
    case ElementRole:
        return QVariant::fromValue(element);
    case NameRole:
    case Qt::DisplayRole:
        return element->objectName();
    default:
        return {};
    }
}

QHash<int, QByteArray> ElementList::roleNames() const
{
    return {{ElementRole, "element"}, {NameRole, "name"}};
}
