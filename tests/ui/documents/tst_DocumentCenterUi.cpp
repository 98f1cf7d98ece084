// The document pod as a host and a guest see it, with the upload progress group standing, and
// the file browser, at phone and tablet sizes in both orientations. Besides the screenshots the
// test checks what a finger needs: every button and row of the pod and the browser lies inside
// the window and is at least 40 pixels tall, and the row labels are not cut to nothing. Rows
// are ticked, folders entered and the browser's folders walked with taps through the scene.
#include "ReadmeShots.h"
#include "SessionFixture.h"

#include "Conference.h"
#include "UiChecks.h"
#include "UiFixture.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/BrowseFilePopup.h"
#include "Views/components/DocumentList.h"
#include "Views/components/LoginSelectionView.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/QtFileSystem.h"
#include "platform/ScreenNavigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace {

// Builds one record of the listing: six fields, each on a line of its own, with a fixed date so
// that the shots stay the same. A missing admin still leaves its empty line; entry("agenda.pdf",
// "file", "153600", "Hanna Host") therefore ends in the date, an empty line and nothing more, and
// each record keeps its six lines.
QString entry(const QString &name, const QString &type, const QString &size, const QString &user,
              const QString &admin = QString())
{
    return QStringList{name, type, size, user, QStringLiteral("2024-05-01 10:00"), admin}.join(
               QLatin1Char('\n')) +
           QLatin1Char('\n');
}

// Five records with the awkward cases among them: a long name with an umlaut and an ampersand, a
// percent sign, a size above a billion, and one entry with the admin field filled.
const QString LISTING = entry("Minutes", "directory", "0", "Hanna Host") +
                        entry("agenda.pdf", "file", "153600", "Hanna Host") +
                        entry(QString::fromUtf8("Übersicht & Plan für das zweite Quartal.docx"),
                              "file", "1500000000", "Gustav Guest") +
                        entry("policy.pdf", "file", "812", "Administrator", "Company") +
                        entry("budget 100%.xlsx", "file", "2048", "Ola");

// Every visible item below `root` in the item tree with that object name: list delegates are
// children of the list's content item there, not QObject children.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    // isVisible() is false as well when a parent is hidden, so nothing below a hidden item could
    // match and the whole branch is left out.
    if (!item->isVisible())
        return;
    // An item without width is not counted, yet its children are still searched.
    if (item->objectName() == name && item->width() > 0)
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, out);
}

// Gives the matches in tree order, parents before their children. The list may be empty, so a
// caller that takes first() has to make sure of a match before.
QList<QQuickItem *> shown(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> items;
    collect(root, name, items);
    return items;
}

} // namespace

class tst_DocumentCenterUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void documents_data();
    void documents();
    void rowsKeepTheirPartsApart_data();
    void rowsKeepTheirPartsApart();

private:
    void addSizes();
    QQuickItem *screenItem() const;
    AfterHostLoginView *openPod(bool host, const QSize &size);
    void checkTouchable(QQuickItem *root, const QStringList &names);

    SessionFixture fixture;
    // A home folder whose name has the same width on every run: the browser wraps its path, so
    // a random name of letters would move the rows below it from run to run.
    struct Home
    {
        // The process id is padded to eight digits, so 4321 gives a folder ending in "-00004321".
        // A folder of that name left by an earlier process is removed first, as stray files would
        // change the number of rows in the browser.
        Home()
            : dir(QDir::tempPath() + QStringLiteral("/tst_DocumentCenterUi-") +
                  QString::number(QCoreApplication::applicationPid())
                      .rightJustified(8, QLatin1Char('0')))
        {
            QDir(dir).removeRecursively();
            valid = QDir().mkpath(dir);
        }
        ~Home() { QDir(dir).removeRecursively(); }
        bool isValid() const { return valid; }
        QString path() const { return dir; }
        QString dir;
        bool valid = false;
    } home;
    UiFixture ui;
    // Belongs to the engine as its root object: it is not deleted here and must not be used once
    // the engine is reset.
    QQuickWindow *window = nullptr;
};

void tst_DocumentCenterUi::initTestCase()
{
    fixture.setUp(true);
    fixture.network->add(QStringLiteral("WIFI"), true);
    QVERIFY(home.isValid());
    QDir dir(home.path());
    QVERIFY(dir.mkpath(QStringLiteral("Documents/Reports")));
    QVERIFY(dir.mkpath(QStringLiteral("Pictures")));
    for (const char *name : {"agenda.pdf", "budget 2024.xlsx", "notes.txt",
                             "a rather long file name that a phone cannot show whole.pdf"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    PlatformServices::setFileSystem(std::make_shared<QtFileSystem>(home.path()));
    QVERIFY2(ui.start([this] { fixture.timers->advance(5000); }), qPrintable(ui.error()));
    window = ui.window();
}

void tst_DocumentCenterUi::cleanupTestCase()
{
    ui.stop();
    fixture.tearDown();
}

void tst_DocumentCenterUi::cleanup()
{
    ui.reset();
}

void tst_DocumentCenterUi::addSizes()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
}

QQuickItem *tst_DocumentCenterUi::screenItem() const
{
    return ui.screen();
}

AfterHostLoginView *tst_DocumentCenterUi::openPod(bool host, const QSize &size)
{
    if (!ui.resize(size))
        return nullptr;
    UtilityClass *state = UtilityClass::getInstance();
    state->setIsHost(host);
    state->setUserName(host ? QStringLiteral("Hanna Host") : QStringLiteral("Gustav Guest"));
    state->setCurrentFolder(QStringLiteral("Project/Quarterly reports"));
    state->setAdminFolder(QString());
    state->setConnectionPhase(QStringLiteral("connected"));
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    if (!meeting)
        return nullptr;
    meeting->initialize();
    meeting->btn_docCenter_clickHandler();
    return meeting;
}

// A failing QVERIFY2 leaves only this helper, not the test that called it; a caller with further
// steps has to ask currentTestFailed() afterwards.
void tst_DocumentCenterUi::checkTouchable(QQuickItem *root, const QStringList &names)
{
    const QRectF view(QPointF(0, 0), QSizeF(window->size()));
    for (const QString &name : names) {
        const QList<QQuickItem *> items = shown(root, name);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        // Each match has to be tall enough, but a single one inside the window satisfies the place
        // check. The box is shrunk by a pixel on each side there, so an edge may stand out by up
        // to one pixel.
        int inView = 0;
        for (QQuickItem *item : items) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            QVERIFY2(box.height() >= (name == QLatin1String("progress") ? 28 : 40),
                     qPrintable(name + QStringLiteral(" too small")));
            // Rows that the list made beyond its edges are scrolled out of sight, not clipped.
            if (view.contains(box.adjusted(1, 1, -1, -1)))
                ++inView;
        }
        QVERIFY2(inView > 0, qPrintable(name + QStringLiteral(" outside the window")));
    }
}

void tst_DocumentCenterUi::documents_data()
{
    addSizes();
}

void tst_DocumentCenterUi::documents()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    AfterHostLoginView *meeting = openPod(true, size);
    QVERIFY(meeting);
    DocumentCenter *pod = meeting->documentCenter();
    pod->setDataProvider(LISTING);
    meeting->setProgress(true, 42);
    QQuickItem *screen = nullptr;
    QTRY_VERIFY((screen = screenItem()));
    QTRY_COMPARE(shown(screen, QStringLiteral("lblFileName")).size(), 6);
    // A tick with a finger on the second file's box, and one on and off the first's.
    auto boxOf = [&](const QString &name) -> QQuickItem * {
        for (QQuickItem *area : shown(screen, QStringLiteral("checkboxArea"))) {
            // The area stands in the row's check-box cell.
            if (area->parentItem()->parentItem()->property("fileName").toString() == name)
                return area;
        }
        return nullptr;
    };
    const QString overview = QString::fromUtf8("Übersicht & Plan für das zweite Quartal.docx");
    UI_TAP(ui, boxOf(QStringLiteral("agenda.pdf")));
    UI_TAP(ui, boxOf(overview));
    UI_TAP(ui, boxOf(QStringLiteral("agenda.pdf")));
    auto ticked = [&] {
        QStringList out;
        for (const DocumentRow &row : pod->documentCenterList()->rows()) {
            if (row.selected)
                out << row.ActualFileName;
        }
        return out;
    };
    QTRY_COMPARE(ticked(), QStringList{overview});
    QTRY_VERIFY(boxOf(overview)
                    ->parentItem()
                    ->findChild<QQuickItem *>(QStringLiteral("checkbox"))
                    ->property("checked")
                    .toBool());
    UI_SETTLE(window);
    UI_VERIFY_SHOT(window, "documents", QStringLiteral("host-") + tag);
    ReadmeShots::keep(window, QStringLiteral("documents"));
    for (QQuickItem *label : shown(screen, QStringLiteral("lblFileName")))
        QVERIFY2(label->width() >= 0.3 * size.width(),
                 qPrintable(label->property("text").toString()));
    checkTouchable(screen, {QStringLiteral("btn_UploadFile"), QStringLiteral("btn_downloadFile"),
                            QStringLiteral("btn_deleteFile"), QStringLiteral("progress"),
                            QStringLiteral("nameArea"), QStringLiteral("checkboxArea")});
    if (QTest::currentTestFailed())
        return;
    // The progress group has a band of its own: it covers none of the pod's buttons.
    const QQuickItem *bar = shown(screen, QStringLiteral("progress")).first();
    const QRectF barBox = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    for (const char *name : {"btn_UploadFile", "btn_downloadFile", "btn_deleteFile"}) {
        const QQuickItem *button = shown(screen, QString::fromLatin1(name)).first();
        QVERIFY2(!barBox.intersects(
                     button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))),
                 name);
    }
    meeting->setProgress(false, 0);

    // The folder's name enters it.
    QQuickItem *minutes = nullptr;
    for (QQuickItem *area : shown(screen, QStringLiteral("nameArea"))) {
        if (area->parentItem()->property("fileName").toString() == QLatin1String("Minutes"))
            minutes = area;
    }
    UI_TAP(ui, minutes);
    QTRY_COMPARE(UtilityClass::getInstance()->currentFolder(),
                 QStringLiteral("Project/Quarterly reports/Minutes"));
    UtilityClass::getInstance()->setCurrentFolder(QStringLiteral("Project/Quarterly reports"));

    UI_TAP(ui, QStringLiteral("btn_UploadFile"));
    QTRY_COMPARE(PopupHost::instance()->count(), 1);
    auto *browser = qobject_cast<BrowseFilePopup *>(PopupHost::instance()->popups().first());
    QVERIFY(browser);
    QQuickItem *popupRoot = window->contentItem();
    QTRY_VERIFY(!shown(popupRoot, QStringLiteral("fileListing")).isEmpty());
    QTRY_COMPARE(shown(popupRoot, QStringLiteral("fileListing")).first()->property("count").toInt(),
                 6);
    // The frame fades in; the shot waits for it.
    QQuickItem *skin = shown(popupRoot, QStringLiteral("fileListing")).first();
    while (skin && !skin->property("chrome").isValid())
        skin = skin->parentItem();
    QVERIFY(skin);
    QTRY_COMPARE(skin->property("chrome").value<QQuickItem *>()->opacity(), 1.0);
    // The folder is named as a person names it, and what lies below is darkened.
    QCOMPARE(browser->currentDirLabel(), QStringLiteral("Browsing: Home"));
    QVERIFY(ui.find(QStringLiteral("popupBackdrop")));
    UI_SETTLE(window);
    UI_VERIFY_SHOT(window, "documents", QStringLiteral("browser-") + tag);
    checkTouchable(popupRoot, {QStringLiteral("btn_goUp"), QStringLiteral("btnClose"),
                               QStringLiteral("fileEntry")});
    if (QTest::currentTestFailed())
        return;
    // Into Documents, then Reports, which is empty and says so; up twice to Home.
    auto entryNamed = [this](const QString &label) -> QQuickItem * {
        for (QQuickItem *entry : ui.findAll(QStringLiteral("fileEntry"))) {
            if (entry->property("text").toString() == label)
                return entry;
        }
        return nullptr;
    };
    UI_TAP(ui, entryNamed(QStringLiteral("Documents/")));
    QTRY_COMPARE(browser->readablePath(), QString::fromUtf8("Home \u203a Documents"));
    QTRY_VERIFY(entryNamed(QStringLiteral("Reports/")));
    UI_TAP(ui, entryNamed(QStringLiteral("Reports/")));
    QTRY_VERIFY(browser->folderEmpty());
    QCOMPARE(browser->currentDirLabel(),
             QString::fromUtf8("Browsing: Home \u203a Documents \u203a Reports"));
    QVERIFY(ui.waitFor(QStringLiteral("folderEmpty")));
    UI_SHOOT(ui, "documents", QStringLiteral("browser-empty-") + tag);
    UI_TAP(ui, QStringLiteral("btn_goUp"));
    QTRY_COMPARE(browser->readablePath(), QString::fromUtf8("Home \u203a Documents"));
    UI_TAP(ui, QStringLiteral("btn_goUp"));
    QTRY_COMPARE(browser->readablePath(), QStringLiteral("Home"));
    QTRY_VERIFY(!ui.find(QStringLiteral("btn_goUp"))->isEnabled());
    UI_TAP(ui, QStringLiteral("btnClose"));
    QTRY_COMPARE(PopupHost::instance()->count(), 0);

    // A guest who may download but not upload, after a listing hid the delete button.
    meeting = openPod(false, size);
    QVERIFY(meeting);
    meeting->setDocumentCenterRights({{QStringLiteral("DOWNLOAD_FILES"), QStringLiteral("true")},
                                      {QStringLiteral("UPLOAD_FILES"), QStringLiteral("false")}});
    SessionFixture::send("populateUploadedFiles", LISTING);
    QTRY_VERIFY((screen = screenItem()));
    QTRY_COMPARE(shown(screen, QStringLiteral("lblFileName")).size(), 6);
    QVERIFY(shown(screen, QStringLiteral("btn_deleteFile")).isEmpty());
    QVERIFY(shown(screen, QStringLiteral("btn_UploadFile")).isEmpty());
    UI_SETTLE(window);
    UI_VERIFY_SHOT(window, "documents", QStringLiteral("guest-") + tag);
    checkTouchable(screen, {QStringLiteral("btn_downloadFile")});
}

void tst_DocumentCenterUi::rowsKeepTheirPartsApart_data()
{
    addSizes();
}

// Name, uploader, size and date of a row never run into each other or under the check box,
// and a long name gives way at its end.
void tst_DocumentCenterUi::rowsKeepTheirPartsApart()
{
    QFETCH(QSize, size);
    AfterHostLoginView *meeting = openPod(true, size);
    QVERIFY(meeting);
    meeting->documentCenter()->setDataProvider(LISTING);
    QQuickItem *screen = nullptr;
    QTRY_VERIFY((screen = screenItem()));
    QTRY_COMPARE(shown(screen, QStringLiteral("lblFileName")).size(), 6);
    UI_SETTLE(window);
    const QList<QQuickItem *> boxes = shown(screen, QStringLiteral("checkbox"));
    auto rect = [](QQuickItem *item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    };
    for (const char *part : {"lblFileName", "lblUserName", "lblFileSize", "lblDate"}) {
        for (QQuickItem *label : shown(screen, QString::fromLatin1(part))) {
            if (label->property("text").toString().isEmpty())
                continue;
            const QRectF box = rect(label);
            for (QQuickItem *check : boxes)
                QVERIFY2(
                    !rect(check).intersects(box),
                    qPrintable(QStringLiteral("%1 \"%2\" under a check box")
                                   .arg(QLatin1String(part), label->property("text").toString())));
            if (QLatin1String(part) == QLatin1String("lblFileName"))
                QCOMPARE(label->property("elide").toInt(), int(Qt::ElideRight));
        }
    }
    const QStringList overlaps = UiChecks::overlappingTexts(screen);
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QLatin1Char('\n'))));
}

QTEST_MAIN(tst_DocumentCenterUi)
#include "tst_DocumentCenterUi.moc"
