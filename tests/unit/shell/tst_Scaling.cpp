/*
 * Checks how Scaling maps a dpi to a factor, multiplies sizes by that factor and signals its
 * changes. The factor outlives a test, so init() puts it back to 1 each time. The dpi matters
 * twice: initialise() derives the factor from it, and rescale() depends on it again when its flag
 * is set.
 */
#include "platform/PlatformServices.h"
#include "platform/doubles/RecordingDevice.h"
#include "util/layout/Scaling.h"

#include <QSignalSpy>
#include <QTest>

class tst_Scaling : public QObject
{
    Q_OBJECT

private:
    // One device serves all tests and keeps its last dpi, so a test that depends on the dpi sets
    // it first.
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();

private slots:
    void init()
    {
        PlatformServices::setDevice(device);
        Scaling::setScalingFactor(1);
    }
    void cleanupTestCase() { PlatformServices::reset(); }

    // Below 200 the factor is 1, from 200 to 280 inclusive it is 1.5, and above that 2. 326 is an
    // exception with 1.5, although 320 and 480 give 2.
    void factorForDpi_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("factor");
        QTest::newRow("160") << 160.0 << 1.0;
        QTest::newRow("just below 200") << 199.9 << 1.0;
        QTest::newRow("200") << 200.0 << 1.5;
        QTest::newRow("240") << 240.0 << 1.5;
        QTest::newRow("280") << 280.0 << 1.5;
        QTest::newRow("just above 280") << 280.5 << 2.0;
        QTest::newRow("320") << 320.0 << 2.0;
        QTest::newRow("326 iPhone") << 326.0 << 1.5;
        QTest::newRow("480") << 480.0 << 2.0;
    }
    void factorForDpi()
    {
        QFETCH(double, dpi);
        QFETCH(double, factor);
        QCOMPARE(Scaling::factorForDpi(dpi), factor);
        device->dpi = dpi;
        Scaling::initialise();
        QCOMPARE(Scaling::scalingFactor(), factor);
    }

    // From 240 dpi on the flag doubles the result: 60 * 1.5 * 2 = 180 at 240 dpi, but 60 * 1.5 =
    // 90 at 239.
    void rescale_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<double>("expected");
        QTest::newRow("51 by 2") << 2.0 << 320.0 << 51.0 << false << 102.0;
        QTest::newRow("51 by 2, flag on 320 dpi") << 2.0 << 320.0 << 51.0 << true << 204.0;
        QTest::newRow("flag on 240 dpi doubles") << 1.5 << 240.0 << 60.0 << true << 180.0;
        QTest::newRow("flag below 240 dpi does not") << 1.5 << 239.0 << 60.0 << true << 90.0;
        QTest::newRow("zero stays zero") << 2.0 << 320.0 << 0.0 << true << 0.0;
        QTest::newRow("factor 1") << 1.0 << 160.0 << 320.0 << false << 320.0;
    }
    void rescale()
    {
        QFETCH(double, factor);
        QFETCH(double, dpi);
        QFETCH(double, size);
        QFETCH(bool, flag);
        QFETCH(double, expected);
        Scaling::setScalingFactor(factor);
        device->dpi = dpi;
        QCOMPARE(Scaling::rescale(size, flag), expected);
        QCOMPARE(Scaling::instance()->scaled(size, flag), expected);
    }

    void observersAreToldOfChanges()
    {
        // Created after init() has set the factor to 1, so only the step from 1 to 2 counts;
        // setting 2 again is silent.
        QSignalSpy changed(Scaling::instance(), &Scaling::scalingFactorChanged);
        Scaling::setScalingFactor(2);
        Scaling::setScalingFactor(2);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(Scaling::instance()->property("SCALING_FACTOR").toDouble(), 2.0);
    }
};

QTEST_GUILESS_MAIN(tst_Scaling)
#include "tst_Scaling.moc"
