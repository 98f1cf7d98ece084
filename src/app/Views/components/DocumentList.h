#pragma once

#include "model/vocs/DocumentRow.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the document centre's list (`documentCenterList`), as its row displays
// (`DocumentCenterRenderer`) read them.
class DocumentList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ActualFileNameRole = Qt::UserRole + 1,
        FileTypeRole,
        FileSizeRole,
        UserNameRole,
        FileDateRole,
        IsAdminRole,
        AdminFolderRole,
        SelectedRole,
        IsParentRole,
    };

    explicit DocumentList(QObject *parent = nullptr);

    int count() const { return int(entries.size()); }
    const QList<DocumentRow> &rows() const { return entries; }
    const DocumentRow *row(int index) const;

    void replaceAll(const QList<DocumentRow> &rows);
    // False when there is no such row.
    bool setSelected(int index, bool selected);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<DocumentRow> entries;
};
