// The document pod and the file browser drawn by their QML files under the offscreen platform,
// at phone and tablet sizes in both orientations, with screenshots.
#include "Conference.h"
#include "Views/components/AfterHostLoginView.h"
#include "Views/components/BrowseFilePopup.h"
#include "Views/components/LoginSelectionView.h"
#include "model/vocs/UtilityClass.h"
#include "platform/PlatformServices.h"
#include "platform/PopupHost.h"
#include "platform/QtFileSystem.h"
#include "platform/ScreenNavigator.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString entry(const QString &name, const QString &type, const QString &size, const QString &user,
              const QString &admin = QString())
{
    return QStringList{name, type, size, user, "2024-05-01 10:00", admin}.join('\n') + '\n';
}

} // namespace

class tst_DocumentCenterUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void podAndBrowser_data();
    void podAndBrowser();

private:
    QQuickItem *find(const char *objectName) const;
    void shoot(const QString &name);

    QTemporaryDir home;
    std::unique_ptr<Conference> conference;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QString shotDir;
};

void tst_DocumentCenterUi::initTestCase()
{
    auto network = std::make_shared<RecordingNetworkInfo>();
    network->add(QStringLiteral("WIFI"), true);
    PlatformServices::setNetworkInfo(network);
    PlatformServices::setLocalStore(std::make_shared<RecordingLocalStore>());
    PlatformServices::setBrowser(std::make_shared<RecordingBrowser>());
    PlatformServices::setDevice(std::make_shared<RecordingDevice>());
    QVERIFY(home.isValid());
    QDir dir(home.path());
    QVERIFY(dir.mkpath("Documents/Reports"));
    QVERIFY(dir.mkpath("Pictures"));
    for (const char *name : {"agenda.pdf", "budget 2024.xlsx", "notes.txt"})
        QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    PlatformServices::setFileSystem(std::make_shared<QtFileSystem>(home.path()));

    shotDir =
        qEnvironmentVariable("CONFERENCE_BINARY_DIR") + QStringLiteral("/screenshots/ui/documents");
    QVERIFY(QDir().mkpath(shotDir));

    conference = std::make_unique<Conference>();
    LoginSelectionView::registerScreens();
    conference->initialize();
    Conference::registerQmlTypes();
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->load(QUrl(QStringLiteral("qrc:/app/Conference.qml")));
    QCOMPARE(engine->rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    conference->applicationComplete();
    QTRY_VERIFY_WITH_TIMEOUT(!conference->splashVisible(), 20000);
}

void tst_DocumentCenterUi::cleanupTestCase()
{
    PopupHost::instance()->closeAll();
    ScreenNavigator::instance()->clear();
    engine.reset();
    conference.reset();
    PlatformServices::reset();
}

QQuickItem *tst_DocumentCenterUi::find(const char *objectName) const
{
    return window->contentItem()->findChild<QQuickItem *>(QString::fromLatin1(objectName));
}

void tst_DocumentCenterUi::shoot(const QString &name)
{
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(shotDir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void tst_DocumentCenterUi::podAndBrowser_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("phone-portrait") << QSize(360, 640);
    QTest::newRow("phone-landscape") << QSize(640, 360);
    QTest::newRow("tablet-landscape") << QSize(1280, 800);
    QTest::newRow("tablet-portrait") << QSize(800, 1280);
}

void tst_DocumentCenterUi::podAndBrowser()
{
    QFETCH(QSize, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    window->resize(size);
    QTRY_COMPARE(ScreenNavigator::instance()->viewSize(), QSizeF(size));
    UtilityClass::getInstance()->setIsHost(true);
    UtilityClass::getInstance()->setCurrentFolder(QStringLiteral("Project"));
    ScreenNavigator::instance()->resetTo([] { return new LoginSelectionView; });
    ScreenNavigator::instance()->pushView([] { return new AfterHostLoginView; });
    auto *meeting = qobject_cast<AfterHostLoginView *>(ScreenNavigator::instance()->activeView());
    QVERIFY(meeting);
    meeting->btn_docCenter_clickHandler();
    DocumentCenter *pod = meeting->documentCenter();
    pod->setDataProvider(
        entry("Minutes", "directory", "0", "Host") + entry("agenda.pdf", "file", "153600", "Host") +
        entry(QString::fromUtf8("Übersicht & Plan.docx"), "file", "1500000000", "Gwen") +
        entry("policy.pdf", "file", "812", "Administrator", "Company"));
    pod->checkBoxTapped(2);
    meeting->setProgress(true, 42);
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = find("documentCenterList")) && list->isVisible() &&
                list->property("count").toInt() == 5);
    QTRY_VERIFY(find("lblFileName") && find("lblFileName")->isVisible());
    shoot(QStringLiteral("documents-") + tag);
    meeting->setProgress(false, 0);

    pod->btn_UploadFile_clickHandler();
    QCOMPARE(PopupHost::instance()->count(), 1);
    auto *browser = qobject_cast<BrowseFilePopup *>(PopupHost::instance()->popups().first());
    QVERIFY(browser);
    browser->entryTapped(0);
    QQuickItem *label = nullptr;
    QTRY_VERIFY((label = find("currentDirLabel")) &&
                label->property("text").toString().endsWith(QStringLiteral("/Documents")));
    QTRY_VERIFY(find("btn_goUp") && find("btn_goUp")->isEnabled());
    browser->btn_goUp_clickHandler();
    QTRY_VERIFY(!find("btn_goUp")->isEnabled());
    QTRY_COMPARE(find("fileListing")->property("count").toInt(), 5);
    shoot(QStringLiteral("browser-") + tag);
    browser->btnClose_clickHandler();
    QTRY_COMPARE(PopupHost::instance()->count(), 0);
}

QTEST_MAIN(tst_DocumentCenterUi)
#include "tst_DocumentCenterUi.moc"
