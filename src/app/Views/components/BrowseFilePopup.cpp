/*
 * Lets the user pick one local file by walking the folders under a start folder that is fixed each
 * time the popup opens. show() sets that folder and passes it to enter(), which lists a folder,
 * filters the entries against the start folder and refills the list model that QML draws. Taps and
 * the go-up button lead back into enter(), or, for a file, hand its path on and close the popup.
 * The start folder must be set before enter() runs, because the filter measures against it.
 */
#include "Views/components/BrowseFilePopup.h"

#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/ScreenNavigator.h"

#include <QUrl>

FileListing::FileListing(QObject *parent) : QAbstractListModel(parent)
{
    setObjectName(QStringLiteral("fileListing"));
}

const FileSystem::Entry *FileListing::entry(int index) const
{
    if (index < 0 || index >= entries.size())
        return nullptr;
    return &entries.at(index);
}

void FileListing::replaceAll(const QList<FileSystem::Entry> &list)
{
    // The old size is kept so that countChanged goes out only on a real change; swapping three
    // entries for three others resets the model without it.
    const int before = count();
    beginResetModel();
    entries = list;
    endResetModel();
    if (before != count())
        emit countChanged();
}

int FileListing::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant FileListing::data(const QModelIndex &index, int role) const
{
    const FileSystem::Entry *e = index.isValid() ? entry(index.row()) : nullptr;
    if (!e)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return e->directory ? e->name + QLatin1Char('/') : e->name;
    case NameRole:
        return e->name;
    case IsDirectoryRole:
        return e->directory;
    default:
        return {};
    }
}

QHash<int, QByteArray> FileListing::roleNames() const
{
    return {{LabelRole, "label"}, {NameRole, "name"}, {IsDirectoryRole, "isDirectory"}};
}

BrowseFilePopup::BrowseFilePopup(QObject *parent) : QObject(parent)
{
    // As a member, the list is destroyed before the QObject base, so it has left the child list by
    // the time the base deletes its children.
    listing.setParent(this);
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this, [this] {
        if (open)
            place();
    });
}

void BrowseFilePopup::registerQml()
{
    PopupHost::registerPopupQml(
        QStringLiteral("BrowseFilePopup"),
        QUrl(QStringLiteral("qrc:/app/Views/components/BrowseFilePopup.qml")));
}

QString BrowseFilePopup::heading() const
{
    return tr("Select a file to upload");
}

QString BrowseFilePopup::closeLabel() const
{
    return tr("Close");
}

void BrowseFilePopup::show()
{
    FileSystem *files = PlatformServices::fileSystem();
    const QString home = files->homeFolder();
    const QString canonical = files->canonicalFolder(home);
    // Falls back to the unresolved home path when it cannot be resolved, so that enter() still has
    // a folder to measure against.
    start = canonical.isEmpty() ? home : canonical;
    enter(start);
    PopupHost::instance()->open(this);
    if (!open) {
        open = true;
        emit openChanged();
    }
    // Needed on every show, since size changes are ignored while the popup is closed.
    place();
}

void BrowseFilePopup::enter(const QString &folder)
{
    FileSystem *files = PlatformServices::fileSystem();
    current = folder;
    QList<FileSystem::Entry> shown;
    // Only what really lies inside the start folder is shown, so a link cannot lead out.
    if (const auto entries = files->list(folder)) {
        for (const FileSystem::Entry &entry : *entries) {
            if (FileSystem::isWithin(entry.canonicalPath, start))
                shown.append(entry);
        }
    }
    listing.replaceAll(shown);
    // The old index belongs to the rows just replaced, so it must not carry over to the new
    // folder.
    setSelected(-1);
    emit folderChanged();
}

QString BrowseFilePopup::currentDirLabel() const
{
    // Not the system's spelling of the path: where the browser stands, from the home folder
    // down, is all a person needs, and all the browser lets them reach.
    return tr("Browsing: ") + readablePath();
}

QString BrowseFilePopup::readablePath() const
{
    QString path = tr("Home");
    if (current.isEmpty() || !FileSystem::isWithin(current, start) || current == start)
        return path;
    // With start "/home/ann" and current "/home/ann/Docs/Old" this leaves "/Docs/Old"; the empty
    // part before the first slash is skipped, giving "Home › Docs › Old".
    const QString below = current.mid(start.size());
    const QStringList folders = below.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &folder : folders)
        path += QStringLiteral(" \u203a ") + folder;
    return path;
}

bool BrowseFilePopup::btnGoUpEnabled() const
{
    return current != start && FileSystem::isWithin(current, start);
}

void BrowseFilePopup::entryTapped(int index)
{
    const FileSystem::Entry *entry = listing.entry(index);
    if (!entry || !open)
        return;
    if (entry->directory) {
        // Resolved again at the tap, because the folder on disk can change after it was listed.
        const QString folder =
            PlatformServices::fileSystem()->canonicalFolder(entry->canonicalPath);
        if (FileSystem::isWithin(folder, start))
            enter(folder);
        return;
    }
    // Copied first, because a receiver that calls show() would replace the list that the entry
    // pointer points into.
    const QString path = entry->canonicalPath;
    setSelected(index);
    UtilityClass::getInstance()->setFilePathForSelecteFile(path);
    emit uploadselectedFile(path);
    close();
}

void BrowseFilePopup::btn_goUp_clickHandler()
{
    if (!btnGoUpEnabled())
        return;
    const qsizetype cut = current.lastIndexOf(QLatin1Char('/'));
    // "/home/ann/Docs" is cut at 9 to "/home/ann"; for "/data" the cut is 0 and would leave an
    // empty string, so the root is used.
    QString parent = cut <= 0 ? QStringLiteral("/") : current.left(cut);
    if (!FileSystem::isWithin(parent, start))
        parent = start;
    enter(parent);
}

void BrowseFilePopup::btnClose_clickHandler()
{
    close();
}

void BrowseFilePopup::setSelected(int index)
{
    if (index == selected)
        return;
    selected = index;
    emit selectedIndexChanged();
}

void BrowseFilePopup::place()
{
    const QSizeF screen = ScreenNavigator::instance()->viewSize();
    // A finger needs more than two fifths of a phone's width; a tablet gets the share.
    const qreal width = qMin(screen.width(), qMax<qreal>(300, screen.width() * 0.4));
    const qreal height = screen.height() * 0.7;
    // Centres the box: a 360 by 800 screen gives a width of 300 and a height of 560, placed at x
    // 30, y 120.
    box = QRectF((screen.width() - width) / 2, (screen.height() - height) / 2, width, height);
    emit geometryChanged();
}

void BrowseFilePopup::close()
{
    if (!open)
        return;
    // Cleared before the signals, so that a close() called by a receiver returns at the check
    // above.
    open = false;
    emit openChanged();
    emit closed();
    PopupHost::instance()->close(this);
}
