/*
 * Turns the service's address-book answer into rows and serves them to QML as a flat list model.
 * New content passes through replace(), which resets the model, while ticking changes rows in
 * place and reports just the checked role. The ticks live in the rows themselves, so replacing the
 * content forgets them, and checkedEmails() reads them back.
 */
#include "Views/components/AddressBookList.h"

AddressBookList::AddressBookList(QObject *parent) : QAbstractListModel(parent) {}

QList<AddressBookRow> AddressBookList::parse(const QString &answer)
{
    QList<AddressBookRow> rows;
    if (answer.isEmpty())
        return rows;
    const QString recordSeparator = QStringLiteral("\r\n\r\n\r\n");
    const QString lineSeparator = QStringLiteral("\r\n");
    for (const QString &record : answer.split(recordSeparator)) {
        // A separator at the end (or doubled) stands for no guest; it must not show one.
        if (record.isEmpty())
            continue;
        const QStringList lines = record.split(lineSeparator);
        AddressBookRow row;
        // The number of lines decides the form: "A\r\nB\r\nC" gives name A, email B and days C,
        // while "B\r\nC" gives email B and days C with no name. With one line or four, the row is
        // still appended, with its fields empty.
        if (lines.size() == 2) {
            row.email = lines.at(0);
            row.days = lines.at(1);
        } else if (lines.size() == 3) {
            row.name = lines.at(0);
            row.email = lines.at(1);
            row.days = lines.at(2);
        }
        rows.append(row);
    }
    return rows;
}

void AddressBookList::setDataProvider(const QString &answer)
{
    replace(parse(answer));
}

void AddressBookList::clear()
{
    replace({});
}

void AddressBookList::replace(const QList<AddressBookRow> &rows)
{
    // Compared before the list is overwritten, since afterwards the old size is gone. Replacing
    // five rows by five others resets the model without countChanged.
    const bool countChanges = rows.size() != list.size();
    beginResetModel();
    list = rows;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void AddressBookList::setChecked(int row, bool checked)
{
    // Ignored while the list is disabled, for a row outside the list, and when the tick already
    // has that value, so views get no needless update.
    if (!active || row < 0 || row >= list.size() || list[row].checked == checked)
        return;
    list[row].checked = checked;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {CheckedRole});
}

void AddressBookList::selectAll()
{
    // An empty list has no first or last index to put in the signal below.
    if (list.isEmpty())
        return;
    for (AddressBookRow &row : list)
        row.checked = true;
    // One signal covers the whole range, from row 0 to the last, instead of one per row.
    emit dataChanged(index(0), index(int(list.size()) - 1), {CheckedRole});
}

QStringList AddressBookList::checkedEmails() const
{
    QStringList emails;
    for (const AddressBookRow &row : list) {
        if (row.checked && !row.email.isEmpty())
            emails.append(row.email);
    }
    return emails;
}

void AddressBookList::setEnabled(bool enabled)
{
    if (active == enabled)
        return;
    active = enabled;
    emit enabledChanged();
}

int AddressBookList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(list.size());
}

QVariant AddressBookList::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and out-of-range indexes, so the access to the list below stays within
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AddressBookRow &row = list.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case EmailRole:
    case Qt::DisplayRole:
        return row.email;
    case DaysRole:
        return row.days;
    case CheckedRole:
        return row.checked;
    default:
        return {};
    }
}

QHash<int, QByteArray> AddressBookList::roleNames() const
{
    // These names are how a QML delegate reaches the roles.
    return {{NameRole, "name"}, {EmailRole, "email"}, {DaysRole, "days"}, {CheckedRole, "checked"}};
}
