#pragma once

#include "model/vocs/PresentationEntry.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>

// The presentation drop-down: one row per entry, shown by its name.
class PresentationList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, UrlRole, TotalSlidesRole };
    using QAbstractListModel::QAbstractListModel;

    void reset(QList<PresentationEntry> entries);
    const PresentationEntry &entry(int row) const { return rows.at(row); }
    const QList<PresentationEntry> &entries() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<PresentationEntry> rows;
};

// The page-number drop-down: "Slide n" for each slide, with its 0-based number.
class PageList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { SlideNumberRole = Qt::UserRole + 1, NameRole };
    using QAbstractListModel::QAbstractListModel;

    void fill(int pages);
    void clear() { fill(0); }
    int slideNumber(int row) const { return row; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    int pages = 0;
};

// The thumbnail strip: one page per arrived picture, its size and whether its frame is marked.
class ThumbnailList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        PictureKeyRole = Qt::UserRole + 1,
        ImageWidthRole,
        ImageHeightRole,
        FrameWidthRole,
        MarkedRole,
    };
    struct Page
    {
        QString pictureKey;
        QSizeF image;
        qreal frameWidth = 0;
        bool marked = false;
    };
    using QAbstractListModel::QAbstractListModel;

    void reset(QList<Page> pages);
    void mark(int row);
    const QList<Page> &pages() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Page> rows;
};

// The lines on the annotation layer, in layer pixels, drawn by the QML over the slide. The
// last line grows point by point while a finger draws it.
class StrokeList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { ColorRole = Qt::UserRole + 1, PointsRole };
    struct Line
    {
        QColor color;
        QList<QPointF> points;
    };
    using QAbstractListModel::QAbstractListModel;

    void begin(const QColor &color, QPointF start);
    void extend(QPointF point);
    void add(Line line);
    void clear();
    const QList<Line> &lines() const { return rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Line> rows;
};
