// The rules the skins follow without drawing: the guest login picture by density, the toggle
// label size by layout factor, and the states a skin shows for its button.
#include "Views/Skins/SkinRules.h"
#include "platform/PlatformServices.h"
#include "platform/doubles/RecordingDevice.h"
#include "util/layout/Scaling.h"

#include <QTest>

// The two picture and label tests check a rule twice: the static method gets its numbers as
// arguments, then an instance gets the same answer from the device or the scaling factor set just
// before. The state tests need no surroundings and call the static methods directly.
class tst_SkinRules : public QObject
{
    Q_OBJECT

private slots:
    // The tests leave their last device and factor behind in shared state, so both are put back
    // once at the end.
    void cleanupTestCase()
    {
        PlatformServices::reset();
        Scaling::setScalingFactor(1);
    }

    void guestLoginPictureByDensity_data()
    {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("picture");
        const QString p160 = QString::fromLatin1(SkinRules::GUEST_LOGIN_160);
        const QString p240 = QString::fromLatin1(SkinRules::GUEST_LOGIN_240);
        const QString p320 = QString::fromLatin1(SkinRules::GUEST_LOGIN_320);
        // The lower limit is exclusive: 240.0 still gives the 160 picture, while 240.5 further
        // down gives the 240 one.
        QTest::newRow("exactly 240 dpi is a medium screen") << 240.0 << 1280 << p160;
        // From 320 dpi the height decides as well: 800 stays with the 240 picture and 801 moves to
        // the 320 one. Below that density height does not help, as 319.9 dpi at 1920 tall shows.
        QTest::newRow("320 dpi, 800 tall") << 320.0 << 800 << p240;
        QTest::newRow("320 dpi, 801 tall") << 320.0 << 801 << p320;
        QTest::newRow("480 dpi, short") << 480.0 << 640 << p240;
        QTest::newRow("300 dpi") << 300.0 << 1920 << p240;
        QTest::newRow("just above 240") << 240.5 << 640 << p240;
        QTest::newRow("just below 320, tall") << 319.9 << 1920 << p240;
        QTest::newRow("100 dpi") << 100.0 << 1080 << p160;
    }
    void guestLoginPictureByDensity()
    {
        QFETCH(double, dpi);
        QFETCH(int, height);
        QFETCH(QString, picture);
        QCOMPARE(SkinRules::guestLoginPicture(dpi, height), picture);

        // The device's screen is what the skin asks about.
        auto device = std::make_shared<RecordingDevice>();
        device->dpi = dpi;
        // The width is the same in each row, so a row differs in density and height alone.
        device->size = QSize(600, height);
        PlatformServices::setDevice(device);
        QCOMPARE(SkinRules().guestLoginPictureForScreen(), picture);
    }

    void toggleLabelSize_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("size");
        QTest::newRow("2") << 2.0 << 20;
        QTest::newRow("1.5") << 1.5 << 16;
        QTest::newRow("1") << 1.0 << 12;
        // The sizes are a fixed table and not a multiplication: a factor of 3 falls back to 12 and
        // does not grow past the 20 of factor 2.
        QTest::newRow("another factor") << 3.0 << 12;
    }
    void toggleLabelSize()
    {
        QFETCH(double, factor);
        QFETCH(int, size);
        QCOMPARE(SkinRules::toggleLabelSize(factor), size);
        // The instance method takes no argument, so the factor has to be set before it is asked.
        Scaling::setScalingFactor(factor);
        QCOMPARE(SkinRules().toggleLabelSizeNow(), size);
    }

    void states_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("selectedToggle");
        QTest::newRow("resting") << true << false << false << "up"
                                 << "up"
                                 << "upAndSelected";
        QTest::newRow("hovered") << true << false << true << "over"
                                 << "over"
                                 << "overAndSelected";
        // Both down and hovered are true here and the answer is "down", so a press outranks the
        // pointer resting on the button.
        QTest::newRow("pressed under the pointer") << true << true << true << "down"
                                                   << "down"
                                                   << "downAndSelected";
        QTest::newRow("disabled wins over a press") << false << true << true << "disabled"
                                                    << "disabled"
                                                    << "disabledAndSelected";
    }
    void states()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, down);
        QFETCH(bool, hovered);
        QFETCH(QString, button);
        QFETCH(QString, toggle);
        QFETCH(QString, selectedToggle);
        QCOMPARE(SkinRules::buttonState(enabled, down, hovered), button);
        // The last argument is the selection. It leaves the choice among the four base states
        // alone and adds "AndSelected" to the result.
        QCOMPARE(SkinRules::toggleState(enabled, down, hovered, false), toggle);
        QCOMPARE(SkinRules::toggleState(enabled, down, hovered, true), selectedToggle);
    }
};

// No fonts or items are drawn here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_SkinRules)
#include "tst_SkinRules.moc"
