/*
 * Tests how QtNetworkInfo lists the machine's interfaces, names the Wi-Fi ones and judges whether
 * an address is in use, followed by a short check of its recording double. The tests lean on the
 * loopback interface as one that most machines have, and skip when there is none. A temporary
 * folder passed to the constructor takes the place of sysfs, so a test decides for itself which
 * interface looks wireless.
 */
#include "platform/QtNetworkInfo.h"
#include "platform/doubles/RecordingNetworkInfo.h"

#include <QDir>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTest>

class tst_NetworkInfo : public QObject
{
    Q_OBJECT

private:
    static QNetworkInterface loopback()
    {
        for (const QNetworkInterface &ni : QNetworkInterface::allInterfaces()) {
            if (ni.flags().testFlag(QNetworkInterface::IsLoopBack)) {
                return ni;
            }
        }
        // A default-made interface is invalid; callers test isValid() and skip.
        return {};
    }

private slots:
    void listsTheMachinesInterfaces()
    {
        // Left empty, so no interface has a "wireless" entry here and the loopback keeps its own
        // name.
        QTemporaryDir sys;
        QtNetworkInfo info(sys.path());
        QVERIFY(info.isSupported());
        const auto list = info.interfaces();
        QCOMPARE(list.size(), QNetworkInterface::allInterfaces().size());
        const QNetworkInterface lo = loopback();
        if (!lo.isValid()) {
            QSKIP("no loopback interface");
        }
        // Without this flag the test would pass when the loopback is absent from the list, because
        // the comparisons inside the loop would never run.
        bool found = false;
        for (const auto &entry : list) {
            if (entry.systemName == lo.name()) {
                found = true;
                QCOMPARE(entry.name, lo.name()); // not Wi-Fi: keeps its own name
                QCOMPARE(entry.active, lo.flags().testFlag(QNetworkInterface::IsUp) &&
                                           lo.flags().testFlag(QNetworkInterface::IsRunning));
            }
        }
        QVERIFY(found);
    }

    void wirelessEntryMakesItWifi()
    {
        const QNetworkInterface lo = loopback();
        if (!lo.isValid()) {
            QSKIP("no loopback interface");
        }
        // A Linux Wi-Fi card is typed Ethernet; its sysfs folder has "wireless".
        QTemporaryDir sys;
        // For an interface called "lo" this makes lo/wireless under the temporary folder. The
        // folder is what turns the loopback into Wi-Fi, whatever the interface really is.
        QVERIFY(QDir(sys.path()).mkpath(lo.name() + "/wireless"));
        QtNetworkInfo info(sys.path());
        QVERIFY(info.isWifi(lo));
        bool reported = false;
        for (const auto &entry : info.interfaces()) {
            // Matched by systemName, which stays the system's own; name is the field replaced by
            // the WIFI constant.
            if (entry.systemName == lo.name()) {
                reported = entry.name == QLatin1String(NetworkInfo::WIFI);
            }
        }
        QVERIFY(reported);
    }

    void noSysfsFolderMeansNoGuessing()
    {
        const QNetworkInterface lo = loopback();
        if (!lo.isValid()) {
            QSKIP("no loopback interface");
        }
        // A null path switches the folder lookup off. The braces matter: with QString() the line
        // would declare a function instead of an object.
        QtNetworkInfo info(QString{});
        QVERIFY(!info.isWifi(lo));
    }

    void activeAddressesAreTheLiveInterfaces_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("active");
        // A socket's local address is judged by these (a change of network).
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << true;
        // This block is reserved for examples in documents, so no live interface should carry the
        // address.
        QTest::newRow("a documentation address") << QStringLiteral("203.0.113.9") << false;
        QTest::newRow("none") << QString() << false;
    }
    void activeAddressesAreTheLiveInterfaces()
    {
        QFETCH(QString, address);
        QFETCH(bool, active);
        const QNetworkInterface lo = loopback();
        // An interface that is down would make the expected true of the first row wrong, so the
        // rows are skipped in that case.
        if (!lo.isValid() || !lo.flags().testFlag(QNetworkInterface::IsRunning)) {
            QSKIP("no running loopback interface");
        }
        QtNetworkInfo info;
        QCOMPARE(info.isActiveAddress(address), active);
    }

    void recordingDouble()
    {
        RecordingNetworkInfo info;
        info.add("WIFI", true);
        info.add("mobile", false);
        QCOMPARE(info.interfaces().size(), 2);
        info.supported = false;
        QVERIFY(info.interfaces().isEmpty());
        // Both calls to interfaces() count, even the one that came back empty because support was
        // switched off. The two entries added earlier are hidden by that switch.
        QCOMPARE(info.queries, 2);
    }
};

QTEST_GUILESS_MAIN(tst_NetworkInfo)
#include "tst_NetworkInfo.moc"
