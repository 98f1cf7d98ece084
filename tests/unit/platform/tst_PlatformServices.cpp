/*
 * Tests the registry through which the program reaches its platform layers. With nothing
 * installed, the accessors give Qt-based defaults that are made once and kept; a setter puts
 * another object in place, and reset() or a null argument brings the default back. The registry is
 * static and shared by the tests, so it is reset after each of them.
 */
#include "platform/PlatformServices.h"
#include "platform/QtBrowser.h"
#include "platform/QtLocalStore.h"
#include "platform/doubles/RecordingBrowser.h"
#include "platform/doubles/RecordingClipboard.h"
#include "platform/doubles/RecordingDevice.h"
#include "platform/doubles/RecordingLocalStore.h"
#include "platform/doubles/RecordingNetworkInfo.h"
#include "platform/doubles/RecordingTimers.h"

#include <QTest>

class tst_PlatformServices : public QObject
{
    Q_OBJECT

private slots:
    // Otherwise a double installed by one test would still be in place for the next, and the check
    // of the defaults would depend on the order of the tests.
    void cleanup() { PlatformServices::reset(); }

    void defaultsAreTheQtLayers()
    {
        // dynamic_cast gives null for another class, so these two lines check the type. The four
        // below only check that something is there.
        QVERIFY(dynamic_cast<QtBrowser *>(PlatformServices::browser()));
        QVERIFY(dynamic_cast<QtLocalStore *>(PlatformServices::localStore()));
        QVERIFY(PlatformServices::clipboard());
        QVERIFY(PlatformServices::networkInfo());
        QVERIFY(PlatformServices::device());
        QVERIFY(PlatformServices::timers());
        // Made once, then kept.
        QCOMPARE(PlatformServices::device(), PlatformServices::device());
    }

    void installedDoublesAreUsedUntilReset()
    {
        auto browser = std::make_shared<RecordingBrowser>();
        auto clipboard = std::make_shared<RecordingClipboard>();
        auto store = std::make_shared<RecordingLocalStore>();
        auto network = std::make_shared<RecordingNetworkInfo>();
        auto device = std::make_shared<RecordingDevice>();
        auto timers = std::make_shared<RecordingTimers>();
        PlatformServices::setBrowser(browser);
        PlatformServices::setClipboard(clipboard);
        PlatformServices::setLocalStore(store);
        PlatformServices::setNetworkInfo(network);
        PlatformServices::setDevice(device);
        PlatformServices::setTimers(timers);
        // Addresses are compared, so the accessor must return the installed object itself.
        QCOMPARE(PlatformServices::browser(), browser.get());
        QCOMPARE(PlatformServices::clipboard(), clipboard.get());
        QCOMPARE(PlatformServices::localStore(), store.get());
        QCOMPARE(PlatformServices::networkInfo(), network.get());
        QCOMPARE(PlatformServices::device(), device.get());
        QCOMPARE(PlatformServices::timers(), timers.get());

        // Written through the accessor and read from the double, which shows that a caller's work
        // reaches the installed object.
        PlatformServices::clipboard()->setText("https://www.tivora.example/g?x=1");
        QCOMPARE(clipboard->written.size(), 1);

        PlatformServices::setBrowser(nullptr);
        QVERIFY(dynamic_cast<QtBrowser *>(PlatformServices::browser()));
        PlatformServices::reset();
        // The local shared pointer still holds the double, so a newly made device cannot reuse its
        // address and the comparison is meaningful.
        QVERIFY(PlatformServices::device() != device.get());
    }
};

QTEST_MAIN(tst_PlatformServices)
#include "tst_PlatformServices.moc"
