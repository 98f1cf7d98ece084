#pragma once

#include "Views/components/DocumentList.h"
#include "Views/components/MeetingPod.h"
#include "Views/components/ScreenButton.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The document-centre pod: the current folder of the meeting's documents, folder navigation,
// opening and downloading files in the system browser, and the selection that the meeting
// screen deletes. The current and administrator folders live in the session state, so they
// outlast the pod and the sign-in.
class DocumentCenter : public MeetingPod
{
    Q_OBJECT
    Q_PROPERTY(DocumentList *documentCenterList READ documentCenterList CONSTANT)
    Q_PROPERTY(ScreenButton *btn_UploadFile READ btnUploadFile CONSTANT)
    Q_PROPERTY(ScreenButton *btn_downloadFile READ btnDownloadFile CONSTANT)
    Q_PROPERTY(ScreenButton *btn_deleteFile READ btnDeleteFile CONSTANT)
    Q_PROPERTY(bool hbBtnsVisible READ hbBtnsVisible NOTIFY hbBtnsVisibleChanged)
    Q_PROPERTY(qreal checkBoxScale READ checkBoxScale NOTIFY checkBoxScaleChanged)
    Q_PROPERTY(QString currentFolder READ currentFolder NOTIFY currentFolderChanged)

public:
    static constexpr const char *READ_ONLY_TITLE = QT_TR_NOOP("Warning");
    static constexpr const char *READ_ONLY_MESSAGE =
        QT_TR_NOOP("This folder has been created by an administrator and is read-only.");
    static constexpr const char *ADMIN_FILES_MESSAGE = QT_TR_NOOP(
        "One or more documents have been uploaded by an administrator and cannot be deleted!");
    static constexpr const char *ALERT_CLOSE = QT_TR_NOOP("OK");

    explicit DocumentCenter(QObject *parent = nullptr);

    // Rebuilds the rows from a listing answer: the parent row first below the top folder.
    void setDataProvider(const QString &listing);
    // Upload and download buttons from UPLOAD_FILES and DOWNLOAD_FILES.
    void setGuestRights(const QVariantMap &record);
    // The ticked names that may be deleted; says with an alert what is refused.
    QStringList getSelectedFilesForDelete() const;
    bool hasSelection() const;

    // Input from the list: a tap on a row's name, on its check box.
    Q_INVOKABLE void nameTapped(int row);
    Q_INVOKABLE void checkBoxTapped(int row);
    Q_INVOKABLE void btn_downloadFile_clickHandler();
    Q_INVOKABLE void btn_deleteFile_clickHandler();
    Q_INVOKABLE void btn_UploadFile_clickHandler();

    // The download link of a row of the current folder.
    static QString downloadLinkOf(const DocumentRow &row);
    // All names but the last, joined by "/"; "" when the path holds no "/".
    static QString parentPath(const QString &folder);

    DocumentList *documentCenterList() { return &list; }
    ScreenButton *btnUploadFile() const { return upload; }
    ScreenButton *btnDownloadFile() const { return download; }
    ScreenButton *btnDeleteFile() const { return remove; }
    bool hbBtnsVisible() const;
    qreal checkBoxScale() const;
    QString currentFolder() const;

signals:
    void hbBtnsVisibleChanged();
    void checkBoxScaleChanged();
    void currentFolderChanged();
    // The meeting screen runs the delete and upload flows.
    void deleteFileRequested();
    void uploadFileRequested();

private:
    void actOn(const DocumentRow &row);
    void enterFolder(const QString &folder, const QString &adminFolder);
    void openLinks(QStringList links);
    void applyOwnRights();

    DocumentList list;
    ScreenButton *upload;
    ScreenButton *download;
    ScreenButton *remove;
    bool rowShown = true;
};
