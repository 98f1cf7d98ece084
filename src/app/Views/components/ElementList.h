#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMultiHash>
#include <QPointer>
#include <QString>

// An ordered container of screen elements (camera tiles, the webcam strip, ...) that elements
// move in and out of, drawn by a Repeater or list view over the roles "element" and "name".
// The container never owns what it holds: one owner keeps each element alive while it moves,
// so that a tile's video surface survives every move. An element that is destroyed leaves
// the container by itself.
class ElementList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ElementRole = Qt::UserRole + 1, NameRole };

    explicit ElementList(QObject *parent = nullptr);

    int count() const { return elements.size(); }
    Q_INVOKABLE QObject *at(int index) const;
    QObject *first() const { return at(0); }
    QList<QObject *> items() const;

    // By object name, the name the Parts give elements (a tile is named by its stream).
    QObject *find(const QString &name) const;
    bool contains(const QString &name) const { return find(name) != nullptr; }
    bool contains(const QObject *element) const { return indexOf(element) >= 0; }
    int indexOf(const QObject *element) const;

    // Adding an element that is already held moves it to the new place.
    void append(QObject *element);
    void insert(int index, QObject *element);
    // Removes every element of that name; false when there was none.
    bool removeByName(const QString &name);
    bool remove(QObject *element);
    // Empties the container and hands what it held over, in order.
    QList<QObject *> takeAll();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    void removeAt(int index);
    void forget(QObject *element);

    QList<QPointer<QObject>> elements;
    // By name, as the meeting asks for tiles by stream name at every change notice; names of
    // held elements do not change.
    QMultiHash<QString, QObject *> byName;
};
