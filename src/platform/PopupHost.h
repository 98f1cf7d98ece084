#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>

// Keeps the popups that are open over the active screen, topmost last, as a list model that
// the shell's QML draws (roles "popup" and "source"). An open popup blocks input to the
// screens below it. The host owns every popup it holds and deletes it (deleteLater) when
// it is closed.
class PopupHost : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { PopupRole = Qt::UserRole + 1, SourceRole };

    static PopupHost *instance();

    // QML file that draws popups of the given class (metaObject()->className()).
    static void registerPopupQml(const QString &className, const QUrl &qml);
    static QUrl popupQml(const QObject *popup);

    // Opens `popup` on top of the others and takes ownership. Opening one already open
    // brings it to the top.
    void open(QObject *popup);
    // Closes `popup`; it is deleted later. Unknown popups are ignored.
    void close(QObject *popup);
    // Closes `popup` but keeps it, for popups that are made once and shown again; it stays a
    // child of the host. Unknown popups are ignored.
    void dismiss(QObject *popup);
    // Closes every popup (shut-down and tests).
    void closeAll();

    bool isOpen(const QObject *popup) const;
    int count() const;
    QList<QObject *> popups() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();
    void opened(QObject *popup);
    void closed(QObject *popup);

private:
    explicit PopupHost(QObject *parent = nullptr);
    void takeOff(QObject *popup, bool destroy);

    QList<QPointer<QObject>> openPopups;
};
