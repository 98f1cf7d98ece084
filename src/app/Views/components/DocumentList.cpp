/*
 * Holds the rows of the document list for the view and keeps each row's tick next to its data.
 * Rows are swapped as a whole by replaceAll(), which resets the model, whereas a tick changes one
 * row in place and reports just that role.
 */
#include "Views/components/DocumentList.h"

DocumentList::DocumentList(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("documentCenterList"));
}

// Null for an index outside the list. Don't keep the pointer across replaceAll() or setSelected(),
// as both may move the rows.
const DocumentRow *DocumentList::row(int index) const
{
    if (index < 0 || index >= entries.size())
        return nullptr;
    return &entries.at(index);
}

void DocumentList::replaceAll(const QList<DocumentRow> &rows)
{
    const int before = count();
    beginResetModel();
    entries = rows;
    endResetModel();
    // A new listing of equal length still resets the view but leaves the count unannounced.
    if (before != count())
        emit countChanged();
}

// The result tells whether the row exists, not whether its tick changed; setting the same value
// again succeeds silently.
bool DocumentList::setSelected(int index, bool selected)
{
    if (index < 0 || index >= entries.size())
        return false;
    if (entries[index].selected != selected) {
        // Writing through the index detaches the list from any copy it shares data with, so the
        // list given to replaceAll() keeps its own ticks.
        entries[index].selected = selected;
        const QModelIndex at = this->index(index);
        emit dataChanged(at, at, {SelectedRole});
    }
    return true;
}

int DocumentList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DocumentList::data(const QModelIndex &index, int role) const
{
    const DocumentRow *r = index.isValid() ? row(index.row()) : nullptr;
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case ActualFileNameRole:
        return r->ActualFileName;
    case FileTypeRole:
        return r->FileType;
    case FileSizeRole:
        return r->FileSize;
    case UserNameRole:
        return r->UserName;
    case FileDateRole:
        return r->FileDate;
    case IsAdminRole:
        return r->isAdmin;
    case AdminFolderRole:
        return r->AdminFolder;
    case SelectedRole:
        return r->selected;
    case IsParentRole:
        // Worked out from the row on each request, not stored as a field here.
        return r->isParent();
    default:
        return {};
    }
}

QHash<int, QByteArray> DocumentList::roleNames() const
{
    // These strings are the names QML delegates bind to, so renaming one breaks its bindings
    // without a compile error.
    return {{ActualFileNameRole, "ActualFileName"},
            {FileTypeRole, "FileType"},
            {FileSizeRole, "FileSize"},
            {UserNameRole, "UserName"},
            {FileDateRole, "FileDate"},
            {IsAdminRole, "isAdmin"},
            {AdminFolderRole, "AdminFolder"},
            {SelectedRole, "selected"},
            {IsParentRole, "isParent"}};
}
