#pragma once

#include "platform/FileSystem.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

// The entries of the folder that the file browser shows: a folder's name followed by "/",
// a file's name alone.
class FileListing : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { LabelRole = Qt::UserRole + 1, NameRole, IsDirectoryRole };

    explicit FileListing(QObject *parent = nullptr);

    int count() const { return int(entries.size()); }
    const FileSystem::Entry *entry(int index) const;
    void replaceAll(const QList<FileSystem::Entry> &entries);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<FileSystem::Entry> entries;
};

// The device's file browser for an upload: a modal popup that starts in the user's home
// folder and never shows anything outside it, neither above it nor behind a symbolic link
// that points out of it. Picking a file stores its path in the session state
// (filePathForSelecteFile), sends uploadselectedFile and closes the browser.
class BrowseFilePopup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)
    Q_PROPERTY(QString currentDirLabel READ currentDirLabel NOTIFY folderChanged)
    // The folder as a person names it: "Home", then the folders below it ("Home › Documents").
    Q_PROPERTY(QString readablePath READ readablePath NOTIFY folderChanged)
    // The folder holds nothing the browser may show.
    Q_PROPERTY(bool folderEmpty READ folderEmpty NOTIFY folderChanged)
    Q_PROPERTY(FileListing *fileListing READ fileListing CONSTANT)
    Q_PROPERTY(bool btnGoUpEnabled READ btnGoUpEnabled NOTIFY folderChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(qreal x READ x NOTIFY geometryChanged)
    Q_PROPERTY(qreal y READ y NOTIFY geometryChanged)
    Q_PROPERTY(qreal width READ width NOTIFY geometryChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY geometryChanged)
    Q_PROPERTY(qreal boxHeight READ boxHeight NOTIFY geometryChanged)

public:
    explicit BrowseFilePopup(QObject *parent = nullptr);

    static void registerQml();

    // Opens the browser in the home folder.
    Q_INVOKABLE void show();
    // A tap on an entry: a folder is entered, a file is picked.
    Q_INVOKABLE void entryTapped(int index);
    Q_INVOKABLE void btn_goUp_clickHandler();
    Q_INVOKABLE void btnClose_clickHandler();

    QString heading() const;
    QString closeLabel() const;
    QString currentDirLabel() const;
    QString readablePath() const;
    bool folderEmpty() const { return listing.count() == 0; }
    FileListing *fileListing() { return &listing; }
    bool btnGoUpEnabled() const;
    int selectedIndex() const { return selected; }
    bool isOpen() const { return open; }
    QString startFolder() const { return start; }
    QString currentFolder() const { return current; }
    qreal x() const { return box.x(); }
    qreal y() const { return box.y(); }
    qreal width() const { return box.width(); }
    qreal height() const { return box.height(); }
    // The loader reports what the drawing needs; the box keeps its share of the screen.
    void setHeight(qreal) {}
    qreal boxHeight() const { return box.height(); }

signals:
    void uploadselectedFile(const QString &filePath);
    void closed();
    void folderChanged();
    void selectedIndexChanged();
    void openChanged();
    void geometryChanged();

private:
    void enter(const QString &folder);
    void place();
    void close();
    void setSelected(int index);

    FileListing listing;
    QString start;
    QString current;
    int selected = -1;
    bool open = false;
    QRectF box;
};
