/*
 * Checks how Platform turns the device's os, architecture and runtime strings into a client type,
 * an OS type and a set of yes/no queries, and how it picks a locale from the device's languages.
 * Tests write plain fields on a recording device and then ask Platform's static functions, which
 * read that device through PlatformServices. A determined answer is kept between calls, so init()
 * installs a new device and resets Platform before each test function and data row; otherwise one
 * row's answer would be carried into the next.
 */
#include "platform/PlatformServices.h"
#include "platform/doubles/RecordingDevice.h"
#include "util/Platform.h"

#include <QTest>

class tst_Platform : public QObject
{
    Q_OBJECT

private:
    // Shared with PlatformServices, so facts written here after installation are what the next
    // detection reads.
    std::shared_ptr<RecordingDevice> device;

private slots:
    void init()
    {
        device = std::make_shared<RecordingDevice>();
        PlatformServices::setDevice(device);
        Platform::reset();
    }
    void cleanupTestCase() { PlatformServices::reset(); }

    // An empty client type means that nothing was determined; detection() then expects every
    // yes/no query to be false.
    void detection_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("architecture");
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("clientType");
        QTest::addColumn<QString>("osType");
        QTest::newRow("iPhone") << "iPhone OS 16.1 iPhone14,2"
                                << "ARM"
                                << "Desktop"
                                << "ios"
                                << "";
        // Linux counts as Android when the architecture is ARM; the x86_64 Linux row below stays
        // undetermined.
        QTest::newRow("Android") << "Linux 5.10.43-android12"
                                 << "ARM"
                                 << "Desktop"
                                 << "android"
                                 << "";
        QTest::newRow("Windows desktop") << "Windows 10"
                                         << "x86_64"
                                         << "Desktop"
                                         << "desktop"
                                         << "win";
        QTest::newRow("Mac desktop") << "Mac OS 13.2"
                                     << "x86_64"
                                     << "Desktop"
                                     << "desktop"
                                     << "mac";
        // ARM does not turn a Mac into a mobile client: the os name decides, as in the x86_64 row.
        QTest::newRow("Mac on ARM") << "Mac OS 14.0"
                                    << "ARM"
                                    << "Desktop"
                                    << "desktop"
                                    << "mac";
        // The PlugIn runtime outweighs the os name. The client type becomes web and the OS type
        // stays empty, so isWin() is false although the os says Windows.
        QTest::newRow("browser-hosted Windows") << "Windows 10"
                                                << "x86"
                                                << "PlugIn"
                                                << "web"
                                                << "";
        QTest::newRow("Linux desktop") << "Linux 6.1.0"
                                       << "x86_64"
                                       << "Desktop"
                                       << ""
                                       << "";
        // An iPhone needs both the os name and ARM; the name alone leaves the client undetermined.
        QTest::newRow("iPhone OS on Intel (simulator)") << "iPhone OS 16.0"
                                                        << "x86_64"
                                                        << "Desktop"
                                                        << ""
                                                        << "";
        // The os name is matched with regard to case.
        QTest::newRow("lower-case iphone") << "iphone os 16"
                                           << "ARM"
                                           << "Desktop"
                                           << ""
                                           << "";
    }
    void detection()
    {
        QFETCH(QString, os);
        QFETCH(QString, architecture);
        QFETCH(QString, runtime);
        QFETCH(QString, clientType);
        QFETCH(QString, osType);
        // All three facts must be in place before the first query, because that query may fix the
        // answer for the rest of the row.
        device->os = os;
        device->architecture = architecture;
        device->runtime = runtime;
        QCOMPARE(Platform::clientType(), clientType);
        QCOMPARE(Platform::osType(), osType);
        QCOMPARE(Platform::isIos(), clientType == "ios");
        QCOMPARE(Platform::isAndroid(), clientType == "android");
        QCOMPARE(Platform::isDesktop(), clientType == "desktop");
        QCOMPARE(Platform::isWin(), osType == "win");
        QCOMPARE(Platform::isMac(), osType == "mac");
    }

    // en_GB wins wherever it stands in the list, so de_DE followed by en_GB gives en_GB. Anything
    // else, an empty list included, falls back to en_US.
    void locale_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("locale");
        QTest::newRow("British first") << QStringList{"en_GB", "en_US"} << "en_GB";
        QTest::newRow("British later") << QStringList{"de_DE", "en_GB"} << "en_GB";
        QTest::newRow("American") << QStringList{"en_US"} << "en_US";
        QTest::newRow("other") << QStringList{"fr_FR"} << "en_US";
        QTest::newRow("none") << QStringList{} << "en_US";
    }
    void locale()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, locale);
        device->languages = languages;
        QCOMPARE(Platform::locale(), locale);
    }

    void undeterminedDetectsAgainDeterminedDoesNot()
    {
        device->os = "Linux 6.1.0";
        device->architecture = "x86_64";
        QCOMPARE(Platform::clientType(), QString());
        // Still undetermined, so the next query looks again.
        device->architecture = "ARM";
        QVERIFY(Platform::isAndroid());
        // Determined now: a later change of the device's facts is not looked at.
        device->os = "iPhone OS 16";
        // A new look would find an iPhone here, since the architecture is still ARM, so this tells
        // a kept answer from a fresh one.
        QVERIFY(Platform::isAndroid());
        QVERIFY(!Platform::isIos());
    }
};

QTEST_GUILESS_MAIN(tst_Platform)
#include "tst_Platform.moc"
