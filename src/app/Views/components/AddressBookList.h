#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

// One guest of the address book, as its row shows it; `name` is empty when the service does not
// know it, and all three are empty for a record of an unknown form.
struct AddressBookRow
{
    QString name;
    QString email;
    QString days;
    bool checked = false;

    bool operator==(const AddressBookRow &o) const
    {
        return name == o.name && email == o.email && days == o.days && checked == o.checked;
    }
};

// The rows of the address-book popup (`addressBookList`), each drawn by a dataGroupRenderer.
class AddressBookList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, EmailRole, DaysRole, CheckedRole };

    explicit AddressBookList(QObject *parent = nullptr);

    // The rows of an address-book answer, in answer order (records apart by CR LF CR LF CR LF,
    // lines by CR LF); an empty answer has none.
    static QList<AddressBookRow> parse(const QString &answer);

    // Replaces every row with those of the answer, all unticked.
    void setDataProvider(const QString &answer);
    void clear();
    QList<AddressBookRow> rows() const { return list; }

    Q_INVOKABLE void setChecked(int row, bool checked);
    void selectAll();
    // The addresses of the ticked rows, in row order; a row without an address names no one.
    QStringList checkedEmails() const;

    bool enabled() const { return active; }
    void setEnabled(bool enabled);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void enabledChanged();

private:
    void replace(const QList<AddressBookRow> &rows);

    QList<AddressBookRow> list;
    bool active = true;
};
