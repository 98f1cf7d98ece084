/*
 * Runs the meeting's document pod: it turns listing answers into rows, moves between folders,
 * opens downloads and gathers the ticked names for deletion. The current folder and the
 * administrator folder are held in UtilityClass, not here, so navigation writes them there and
 * then asks DocumentCenterProxy for a listing. setDataProvider() reads the same two values when it
 * builds the rows, so they must be up to date before an answer is handed to it. Guest rights show
 * or hide the upload and download buttons, and the download right is also checked before a link is
 * opened.
 */
#include "Views/components/DocumentCenter.h"

#include "ApplicationFacade.h"
#include "model/proxys/DocumentCenterProxy.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/ScreenNavigator.h"

#include <QUrl>

namespace {

// Compares text exactly, so a missing field, "TRUE" or "1" counts as not granted.
bool granted(const QVariantMap &record, const char *right)
{
    return record.value(QLatin1String(right)).toString() == QLatin1String("true");
}

// The messages are marked for translation within DocumentCenter, so they must be looked up through
// its tr() to be found.
void readOnlyAlert(const char *message)
{
    UtilityClass::getInstance()->showAlert(DocumentCenter::tr(DocumentCenter::READ_ONLY_TITLE),
                                           DocumentCenter::tr(message),
                                           DocumentCenter::tr(DocumentCenter::ALERT_CLOSE));
}

} // namespace

DocumentCenter::DocumentCenter(QObject *parent)
    : MeetingPod(QStringLiteral("documentCenter"), parent),
      upload(new ScreenButton(QStringLiteral("btn_UploadFile"), this)),
      download(new ScreenButton(QStringLiteral("btn_downloadFile"), this)),
      remove(new ScreenButton(QStringLiteral("btn_deleteFile"), this))
{
    list.setParent(this);
    for (ScreenButton *button : {upload, download, remove}) {
        connect(button, &ScreenButton::changed, this, [this] {
            // The last reported state is remembered, so hiding one button while another stays
            // visible sends nothing; only the first button to appear or the last to go does.
            if (rowShown != hbBtnsVisible()) {
                rowShown = hbBtnsVisible();
                emit hbBtnsVisibleChanged();
            }
        });
    }
    // The scale is computed on each read and never stored, so this signal is what makes QML read
    // it again.
    connect(ScreenNavigator::instance(), &ScreenNavigator::viewSizeChanged, this,
            &DocumentCenter::checkBoxScaleChanged);
    UtilityClass *state = UtilityClass::getInstance();
    connect(state, &UtilityClass::currentFolderChanged, this,
            &DocumentCenter::currentFolderChanged);
    // The meeting-wide record reaches a guest's pod as it arrives; per-guest records come
    // through setGuestRights.
    connect(state, &UtilityClass::guestRightsChanged, this, [this] {
        if (!UtilityClass::getInstance()->isHost())
            setGuestRights(UtilityClass::getInstance()->guestRights());
    });
    // Comes after the connections, so that a button hidden here also updates the visibility of the
    // button row.
    applyOwnRights();
}

void DocumentCenter::applyOwnRights()
{
    UtilityClass *state = UtilityClass::getInstance();
    if (state->isHost())
        return;
    // Until the first record arrives a guest holds no document rights.
    setGuestRights(state->guestRights());
}

QString DocumentCenter::currentFolder() const
{
    return UtilityClass::getInstance()->currentFolder();
}

void DocumentCenter::setDataProvider(const QString &listing)
{
    UtilityClass *state = UtilityClass::getInstance();
    QList<DocumentRow> rows;
    // An empty current folder means the top, which has nothing above it. The parent row carries
    // the present administrator folder, which actOn() uses when going up.
    if (!state->currentFolder().isEmpty())
        rows.append(DocumentRow::parent(state->adminFolder()));
    rows.append(DocumentRow::fromListing(listing));
    list.replaceAll(rows);
}

void DocumentCenter::setGuestRights(const QVariantMap &record)
{
    // The delete button is left as it is, whatever the record says.
    upload->setVisible(granted(record, "UPLOAD_FILES"));
    download->setVisible(granted(record, "DOWNLOAD_FILES"));
}

bool DocumentCenter::hbBtnsVisible() const
{
    return upload->visible() || download->visible() || remove->visible();
}

qreal DocumentCenter::checkBoxScale() const
{
    // A height of 599 gives 0.6, while exactly 600 already gives 0.9.
    return ScreenNavigator::instance()->viewSize().height() < 600 ? 0.6 : 0.9;
}

// Administrator files count too, so true does not promise that getSelectedFilesForDelete() returns
// a name.
bool DocumentCenter::hasSelection() const
{
    for (const DocumentRow &row : list.rows()) {
        if (row.selected)
            return true;
    }
    return false;
}

QStringList DocumentCenter::getSelectedFilesForDelete() const
{
    // Inside an administrator's folder everything is refused at once, whatever is ticked.
    if (!UtilityClass::getInstance()->adminFolder().isEmpty()) {
        readOnlyAlert(READ_ONLY_MESSAGE);
        return {};
    }
    QStringList names;
    bool adminLeftOut = false;
    for (const DocumentRow &row : list.rows()) {
        if (!row.selected || row.isParent())
            continue;
        if (row.isAdmin) {
            // Only noted here, so that several refused files lead to a single alert after the
            // loop. With a.txt and an administrator's b.txt ticked, the result is a.txt plus that
            // alert.
            adminLeftOut = true;
            continue;
        }
        names.append(row.ActualFileName);
    }
    if (adminLeftOut)
        readOnlyAlert(ADMIN_FILES_MESSAGE);
    return names;
}

void DocumentCenter::nameTapped(int index)
{
    const DocumentRow *row = list.row(index);
    if (row)
        actOn(*row);
}

void DocumentCenter::checkBoxTapped(int index)
{
    if (const DocumentRow *row = list.row(index))
        list.setSelected(index, !row->selected);
}

QString DocumentCenter::parentPath(const QString &folder)
{
    // "a/b/c" gives "a/b", while both "a" and "/a" give an empty string, which stands for the top.
    const qsizetype cut = folder.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : folder.left(cut);
}

void DocumentCenter::actOn(const DocumentRow &row)
{
    UtilityClass *state = UtilityClass::getInstance();
    const QString folder = state->currentFolder();
    if (row.isParent()) {
        const QString up = parentPath(folder);
        // Reaching the top clears the administrator folder. From "Docs/Old" the step leads to
        // "Docs" and keeps the parent row's value; from "Docs" it leads to the top and drops it.
        const bool top = up.isEmpty() || up == QLatin1String("/");
        enterFolder(up, top ? QString() : row.AdminFolder);
    } else if (row.isDirectory()) {
        // Names directly below the top get no leading slash: "Docs" from the top, then "Docs/Old"
        // from within "Docs".
        enterFolder(folder.isEmpty() ? row.ActualFileName
                                     : folder + QLatin1Char('/') + row.ActualFileName,
                    row.AdminFolder);
    } else if (download->visible()) {
        PlatformServices::browser()->openUrl(QUrl(downloadLinkOf(row)));
    }
}

void DocumentCenter::enterFolder(const QString &folder, const QString &adminFolder)
{
    UtilityClass *state = UtilityClass::getInstance();
    // Both folders are set before the request, because setDataProvider() builds the parent row
    // from them. Without a registered proxy the folders still change, but no listing is requested.
    state->setCurrentFolder(folder);
    state->setAdminFolder(adminFolder);
    if (auto *proxy = ApplicationFacade::getInstance().retrieveProxy<DocumentCenterProxy>(
            DocumentCenterProxy::NAME))
        proxy->getUploadedDocuments();
}

QString DocumentCenter::downloadLinkOf(const DocumentRow &row)
{
    return DocumentCenterProxy::downloadLink(row.ActualFileName, row.AdminFolder);
}

void DocumentCenter::btn_downloadFile_clickHandler()
{
    // Without the right the button is hidden; its handler then opens nothing either.
    if (!download->visible())
        return;
    QStringList links;
    for (const DocumentRow &row : list.rows()) {
        // Ticked rows that are not files are skipped without a message.
        if (row.selected && row.isFile())
            links.append(downloadLinkOf(row));
    }
    openLinks(links);
}

// Opens the first link now and hands the rest to a later call of itself, one link per call, until
// the list is empty. The list is taken by value, so removing the first link leaves the caller's
// copy untouched.
void DocumentCenter::openLinks(QStringList links)
{
    if (links.isEmpty())
        return;
    PlatformServices::browser()->openUrl(QUrl(links.takeFirst()));
    // A browser handed several pages in one frame keeps only the last.
    if (!links.isEmpty())
        PlatformServices::timers()->callLater(this, [this, links] { openLinks(links); });
}

void DocumentCenter::btn_deleteFile_clickHandler()
{
    // Deletes nothing itself; the names to delete come from getSelectedFilesForDelete().
    emit deleteFileRequested();
}

void DocumentCenter::btn_UploadFile_clickHandler()
{
    emit uploadFileRequested();
}
