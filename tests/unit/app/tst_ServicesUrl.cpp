/*
 * Checks how service addresses are built and which settings they come from. Settings supplies the
 * build's defaults or the values of an ini file, and ServicesUrl keeps static copies that reset()
 * fills from it. Several tests change those statics or load a file, so cleanup() puts both back
 * after each test function and each data row.
 */
#include "model/vocs/ServicesUrl.h"
#include "platform/Settings.h"

#include "BuildSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_ServicesUrl : public QObject
{
    Q_OBJECT

private slots:
    // Settings goes first because reset() reads from it. In the other order ServicesUrl would keep
    // the values of a file that a test had loaded.
    void cleanup()
    {
        Settings::instance().loadFrom(QString());
        ServicesUrl::reset();
    }

    void documentFolderSuffixHasTheSharedForm()
    {
        // The service names each meeting's folder by the digest of the conference ID and this
        // suffix, so both sides use one of this form.
        const QString suffix = QString::fromUtf8(buildsettings::docFolderSuffix);
        // Only the form is checked, so a build may carry its own letters: _XY passes, while _xy
        // and _XYZ fail.
        QVERIFY2(QRegularExpression(QStringLiteral("^_[A-Z]{2}$")).match(suffix).hasMatch(),
                 qPrintable(suffix));
        QCOMPARE(Settings::instance().docFolderSuffix(), suffix);
    }

    // The stage address, not the main one, is the base at the start. The end page is the base with
    // a file name put straight after it, so a base has to end in a slash.
    void startValuesFollowSettings()
    {
        QCOMPARE(ServicesUrl::BASE_URL_MAIN, QString::fromUtf8(buildsettings::baseUrlMain));
        QCOMPARE(ServicesUrl::BASE_URL_STAGE1, QString::fromUtf8(buildsettings::baseUrlStage1));
        QCOMPARE(ServicesUrl::BASE_URL, ServicesUrl::BASE_URL_STAGE1);
        QCOMPARE(ServicesUrl::endMeetingURL, ServicesUrl::BASE_URL + "endmeeting.html");
    }

    void joining_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain path")
            << ServicesUrl::CHECK_USER_LOGIN << "https://svc.example/cp/users/checkMobile.php";
        // The second slash after the host is part of the expected address, so joining must not
        // tidy it away.
        QTest::newRow("add video keeps both slashes")
            << ServicesUrl::ADD_VIDEO_PATH << "https://svc.example//cp/presentvideo/url/addurl.php";
        QTest::newRow("remove video keeps both slashes")
            << ServicesUrl::REMOVE_VIDEO_PATH
            << "https://svc.example//cp/presentvideo/url/delurl.php";
        QTest::newRow("config file")
            << ServicesUrl::GET_URL_FILE_PATH << "https://svc.example/swf/ip.txt";
    }
    void joining()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        // Sets the static directly, without setBaseUrl(), so the expected addresses do not depend
        // on the build. cleanup() restores it after each row.
        ServicesUrl::BASE_URL = "https://svc.example/";
        QCOMPARE(ServicesUrl::url(path), url);
        // The same path once more as a const char *, which must give the same address as the
        // QString.
        QCOMPARE(ServicesUrl::url(path.toUtf8().constData()), url);
    }

    // The end page follows the base only while it is still the default one. The first switch moves
    // it to the main address; after a meeting has set its own page, switching back to the stage
    // address leaves that page in place.
    void switchingTheBaseMovesTheDefaultEndPage()
    {
        ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_MAIN);
        QCOMPARE(ServicesUrl::BASE_URL, ServicesUrl::BASE_URL_MAIN);
        QCOMPARE(ServicesUrl::endMeetingURL, ServicesUrl::BASE_URL_MAIN + "endmeeting.html");
        QCOMPARE(ServicesUrl::url(ServicesUrl::LOGOUT_URL),
                 ServicesUrl::BASE_URL_MAIN + "logout.html");
        // A meeting's own end page is left alone.
        ServicesUrl::endMeetingURL = "https://svc.example/own-end.html";
        ServicesUrl::setBaseUrl(ServicesUrl::BASE_URL_STAGE1);
        QCOMPARE(ServicesUrl::endMeetingURL, QStringLiteral("https://svc.example/own-end.html"));
    }

    void baseUrlRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://www.example.com/" << true;
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080/" << true;
        QTest::newRow("http loopback 127/8") << "http://127.3.4.5/" << true;
        QTest::newRow("http localhost") << "http://localhost:1234/" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/" << true;
        QTest::newRow("http elsewhere") << "http://www.example.com/" << false;
        QTest::newRow("http private net") << "http://192.168.1.2/" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("garbage") << "not a url" << false;
    }
    void baseUrlRule()
    {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QCOMPARE(Settings::isAcceptableBaseUrl(url), accepted);
    }

    // Keys in the file replace the defaults one by one: a refused or absent key keeps its default
    // and does not stop the others from loading.
    void iniFileOverridesDefaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.ini");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[service]\n"
                "baseUrlMain=http://127.0.0.1:8123\n"
                "baseUrlStage1=http://www.example.com/\n"
                "videoHosts=a.example, b.example\n"
                "hashPrefix=pre\n"
                "hashSuffix=suf\n"
                "docFolderSuffix=_XY\n"
                "[app]\nversion=9.9\n"
                "[media]\nsyntheticCamera=true\n");
        // Closing writes out what QFile still buffers, so loadFrom() finds the whole text.
        f.close();
        Settings &s = Settings::instance();
        s.loadFrom(path);
        // The file gives this address without a final slash and the setting adds it, since paths
        // are joined directly to the base.
        QCOMPARE(s.baseUrlMain(), QStringLiteral("http://127.0.0.1:8123/"));
        QCOMPARE(s.baseUrlStage1(), QString::fromUtf8(buildsettings::baseUrlStage1)); // refused
        // The list is split at the comma and the blank after it is dropped.
        QCOMPARE(s.videoHosts(), (QStringList{"a.example", "b.example"}));
        QCOMPARE(s.hashPrefix(), QStringLiteral("pre"));
        QCOMPARE(s.hashSuffix(), QStringLiteral("suf"));
        QCOMPARE(s.docFolderSuffix(), QStringLiteral("_XY"));
        QCOMPARE(s.appVersion(), QStringLiteral("9.9"));
        QCOMPARE(s.syntheticCamera(), true);
        // Neither this key nor playerUrl is in the file, so both show their defaults.
        QCOMPARE(s.syntheticMicrophone(), false);
        QCOMPARE(s.playerUrl(), QString::fromUtf8(buildsettings::playerUrl));
        // Loading a file changes Settings; reset() then brings the new address into ServicesUrl.
        ServicesUrl::reset();
        QCOMPARE(ServicesUrl::BASE_URL_MAIN, QStringLiteral("http://127.0.0.1:8123/"));
    }
};

QTEST_GUILESS_MAIN(tst_ServicesUrl)
#include "tst_ServicesUrl.moc"
