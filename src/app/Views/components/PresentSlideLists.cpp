/*
 * Feeds four flat lists to the QML views: presentations, slide numbers, thumbnails and strokes.
 * Replacing a whole list goes through a model reset, which makes the views rebuild their rows,
 * while moving the thumbnail mark or drawing a stroke announces just the rows concerned. The count
 * property has its own signal, which the code emits after the model has finished changing, so that
 * a handler reads the new size.
 */
#include "Views/components/PresentSlideLists.h"

void PresentationList::reset(QList<PresentationEntry> entries)
{
    beginResetModel();
    rows = std::move(entries);
    endResetModel();
    emit countChanged();
}

int PresentationList::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant PresentationList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PresentationEntry &entry = rows.at(index.row());
    // Points at the chosen optional, so that the absent case is handled once below: a missing
    // field gives an invalid QVariant, not an empty string.
    const std::optional<QString> *field = nullptr;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        field = &entry.name;
        break;
    case IdRole:
        field = &entry.id;
        break;
    case UrlRole:
        field = &entry.url;
        break;
    case TotalSlidesRole:
        field = &entry.totalSlides;
        break;
    default:
        return {};
    }
    return field->has_value() ? QVariant(**field) : QVariant();
}

QHash<int, QByteArray> PresentationList::roleNames() const
{
    return {{IdRole, "id"}, {NameRole, "name"}, {UrlRole, "url"}, {TotalSlidesRole, "totalSlides"}};
}

void PageList::fill(int count)
{
    beginResetModel();
    // A negative count is taken as zero, so fill(-1) leaves an empty list.
    pages = qMax(0, count);
    endResetModel();
    emit countChanged();
}

int PageList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : pages;
}

QVariant PageList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // The number is 0-based but the label counts from one: row 0 gives 0 and "Slide 1".
    if (role == SlideNumberRole)
        return index.row();
    if (role == NameRole || role == Qt::DisplayRole)
        return tr("Slide %1").arg(index.row() + 1);
    return {};
}

QHash<int, QByteArray> PageList::roleNames() const
{
    return {{SlideNumberRole, "slideNumber"}, {NameRole, "name"}};
}

void ThumbnailList::reset(QList<Page> pages)
{
    beginResetModel();
    rows = std::move(pages);
    endResetModel();
    emit countChanged();
}

// Leaves at most one row marked. Going from row 2 to row 5 notifies those two rows alone; a row
// outside the list, such as -1, just removes the mark.
void ThumbnailList::mark(int row)
{
    for (int i = 0; i < rows.size(); ++i) {
        const bool marked = i == row;
        if (rows[i].marked == marked)
            continue;
        rows[i].marked = marked;
        emit dataChanged(index(i), index(i), {MarkedRole});
    }
}

int ThumbnailList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant ThumbnailList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Page &page = rows.at(index.row());
    switch (role) {
    case PictureKeyRole:
        return page.pictureKey;
    case ImageWidthRole:
        return page.image.width();
    case ImageHeightRole:
        return page.image.height();
    case FrameWidthRole:
        return page.frameWidth;
    case MarkedRole:
        return page.marked;
    default:
        return {};
    }
}

QHash<int, QByteArray> ThumbnailList::roleNames() const
{
    return {{PictureKeyRole, "pictureKey"},
            {ImageWidthRole, "imageWidth"},
            {ImageHeightRole, "imageHeight"},
            {FrameWidthRole, "frameWidth"},
            {MarkedRole, "marked"}};
}

void StrokeList::begin(const QColor &color, QPointF start)
{
    add({color, {start}});
}

void StrokeList::extend(QPointF point)
{
    // Without a line begun before, the point is dropped, since last() needs a non-empty list.
    if (rows.isEmpty())
        return;
    rows.last().points.append(point);
    const QModelIndex last = index(int(rows.size()) - 1);
    emit dataChanged(last, last, {PointsRole});
}

void StrokeList::add(Line line)
{
    // Taken before the append, so it is the new line's index: with three lines present, row 3 is
    // announced.
    const int row = int(rows.size());
    beginInsertRows({}, row, row);
    rows.append(std::move(line));
    endInsertRows();
    emit countChanged();
}

void StrokeList::clear()
{
    // Clearing an empty layer sends no reset and no count signal.
    if (rows.isEmpty())
        return;
    beginResetModel();
    rows.clear();
    endResetModel();
    emit countChanged();
}

int StrokeList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows.size());
}

QVariant StrokeList::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line &line = rows.at(index.row());
    if (role == ColorRole)
        return line.color;
    if (role == PointsRole) {
        // Builds a fresh copy on every read, so a view sees later points only by reading again
        // after dataChanged.
        QVariantList points;
        points.reserve(line.points.size());
        for (const QPointF &point : line.points)
            points.append(point);
        return points;
    }
    return {};
}

QHash<int, QByteArray> StrokeList::roleNames() const
{
    return {{ColorRole, "strokeColor"}, {PointsRole, "points"}};
}
